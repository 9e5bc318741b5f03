#include "http_util.h"

#include <algorithm>
#include <cctype>

namespace http_util {

void send_json(httplib::Response &res, int status, const nlohmann::json &body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void send_raw(httplib::Response &res, int status, const std::string &body, const std::string &content_type)
{
    res.status = status;
    res.set_content(body, content_type.c_str());
}

void rest_error(httplib::Response &res, int status, const std::string &code, const std::string &message,
                const std::optional<std::string> &details, const std::optional<std::string> &hint)
{
    nlohmann::json body = {{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}};
    if (details)
        body["details"] = *details;
    if (hint)
        body["hint"] = *hint;
    send_json(res, status, body);
}

void auth_error(const httplib::Request &req, httplib::Response &res, int status, const std::string &error_code,
                const std::string &message)
{
    if (req.has_header("X-Supabase-Api-Version"))
        send_json(res, status, {{"code", error_code}, {"message", message}});
    else
        send_json(res, status, {{"code", status}, {"error_code", error_code}, {"msg", message}});
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::optional<std::string> bearer_token(const httplib::Request &req)
{
    if (!req.has_header("Authorization"))
        return std::nullopt;
    const std::string value = trim(req.get_header_value("Authorization"));
    if (value.size() < 7 || lower(value.substr(0, 7)) != "bearer ")
        return std::nullopt;
    std::string token = trim(value.substr(7));
    if (token.empty())
        return std::nullopt;
    return token;
}

} // namespace http_util
