#pragma once

#include "jwt.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The Phoenix channel messages the realtime channel sends, shaped as the hosted service
// shapes them: {topic, event, payload, ref[, join_ref]}.
namespace realtime_messages {

// The answer to a push: status "ok" or "error", with its response.
nlohmann::json reply(const std::string &topic, const nlohmann::json &ref, const nlohmann::json &join_ref,
                     const std::string &status, const nlohmann::json &response);
// A `system` message about a channel: extension "postgres_changes" or "system".
nlohmann::json system(const std::string &topic, const std::string &extension, const std::string &status,
                      const std::string &message);
// The server ends a channel.
nlohmann::json close(const std::string &topic, const nlohmann::json &join_ref);
// One row change for the bindings `ids` of a channel.
nlohmann::json change(const std::string &topic, const nlohmann::json &ids, const nlohmann::json &data);

// A token's failure as the hosted service words it, or nothing when it is good.
std::optional<std::string> token_problem(const jwt::Verified &verified);

// A string member's text; empty for anything else.
std::string text_of(const nlohmann::json &value);

} // namespace realtime_messages
