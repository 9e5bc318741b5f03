/*
 * Builds the JSON messages a realtime channel sends and puts token failures into words. No state
 * is kept and nothing is sent here: the builders return a fresh object for the caller to deliver.
 * Replies echo the push's `ref`, while system and change messages carry null.
 */
#include "realtime_messages.h"

using nlohmann::json;

namespace realtime_messages {

json reply(const std::string &topic, const json &ref, const json &join_ref, const std::string &status,
           const json &response)
{
    return {{"topic", topic},
            {"event", "phx_reply"},
            {"payload", {{"status", status}, {"response", response}}},
            {"ref", ref},
            {"join_ref", join_ref}};
}

json system(const std::string &topic, const std::string &extension, const std::string &status,
            const std::string &message)
{
    // "realtime:" is nine characters, so "realtime:room1" gives "room1"; a topic without the
    // prefix is used whole.
    const std::string sub = topic.rfind("realtime:", 0) == 0 ? topic.substr(9) : topic;
    return {{"topic", topic},
            {"event", "system"},
            {"payload", {{"channel", sub}, {"extension", extension}, {"message", message}, {"status", status}}},
            {"ref", nullptr}};
}

json close(const std::string &topic, const json &join_ref)
{
    return {{"topic", topic},
            {"event", "phx_close"},
            {"payload", json::object()},
            {"ref", join_ref},
            {"join_ref", join_ref}};
}

json change(const std::string &topic, const json &ids, const json &data)
{
    return {
        {"topic", topic}, {"event", "postgres_changes"}, {"payload", {{"ids", ids}, {"data", data}}}, {"ref", nullptr}};
}

std::optional<std::string> token_problem(const jwt::Verified &verified)
{
    switch (verified.failure) {
    case jwt::Failure::None:
        return std::nullopt;
    case jwt::Failure::Expired:
        return "Token has expired " + std::to_string(verified.expired_for) + " seconds ago";
    case jwt::Failure::BadSignature:
        return std::string("Invalid JWT Token: signature does not match");
    case jwt::Failure::Malformed:
        break;
    }
    // Reached from Malformed, and by a failure value the switch doesn't list, so an unknown
    // failure is never reported as a good token.
    return std::string("Invalid JWT Token: malformed");
}

std::string text_of(const json &value)
{
    // get<std::string>() throws on other types, so the type is tested first.
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace realtime_messages
