#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace http_util {

void send_json(httplib::Response &res, int status, const nlohmann::json &body);
// Sends a body that is already JSON text (rows rendered by PostgreSQL).
void send_raw(httplib::Response &res, int status, const std::string &body,
              const std::string &content_type = "application/json; charset=utf-8");

// Data API error: {code, message, details, hint}.
void rest_error(httplib::Response &res, int status, const std::string &code, const std::string &message,
                const std::optional<std::string> &details = {}, const std::optional<std::string> &hint = {});

// Auth API error in the shape the client asked for: {code, message} when the request
// names an API version (as official clients do), else the legacy {code, error_code, msg}.
void auth_error(const httplib::Request &req, httplib::Response &res, int status, const std::string &error_code,
                const std::string &message);

// The token of an "Authorization: Bearer <token>" header, or nothing.
std::optional<std::string> bearer_token(const httplib::Request &req);

std::string lower(std::string text);
std::string trim(const std::string &text);

} // namespace http_util
