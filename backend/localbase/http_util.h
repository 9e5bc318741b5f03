#pragma once

#include "pg.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace http_util {

// Deepest nesting of arrays and objects a request body may have. Copying and printing a
// value recurse once per level, so a body nested without limit would exhaust the stack.
constexpr int MAX_JSON_DEPTH = 128;

// Parses request JSON: a discarded value (is_discarded()) when the text is not JSON or
// nests deeper than MAX_JSON_DEPTH. The depth is checked before any value is built.
nlohmann::json parse_json(const std::string &text);

// Invalid UTF-8 taken from a request (a path, a column name) is sent as U+FFFD.
void send_json(httplib::Response &res, int status, const nlohmann::json &body);
// Sends a body that is already JSON text (rows rendered by PostgreSQL), moved into the
// answer rather than copied; `content_type` nullptr: JSON.
void send_raw(httplib::Response &res, int status, std::string body, const char *content_type = nullptr);

// Sends one value of a result (rows PostgreSQL rendered as JSON or CSV) as the body,
// straight from the result: an answer of many megabytes is not copied first. A HEAD
// request gets the headers alone.
void send_result(const httplib::Request &req, httplib::Response &res, int status,
                 std::shared_ptr<const pg::Result> result, int row, int col, const char *content_type = nullptr);

// Data API error: {code, message, details, hint}.
void rest_error(httplib::Response &res, int status, const std::string &code, const std::string &message,
                const std::optional<std::string> &details = {}, const std::optional<std::string> &hint = {});

// Auth API error in the shape the client asked for: {code, message} when the request
// names an API version (as official clients do), else the legacy {code, error_code, msg}.
void auth_error(const httplib::Request &req, httplib::Response &res, int status, const std::string &error_code,
                const std::string &message);

// What a 5xx answer says: a fixed text per status, never the database's message.
std::string server_error_message(int status);

// The current time as an HTTP Date header gives it: "Mon, 04 Jan 2027 10:00:00 GMT".
std::string http_date();
// Writes a failed statement's full report (message, detail, hint) to the server log.
void log_pg_error(const httplib::Request &req, const pg::Error &e);

// The token of an "Authorization: Bearer <token>" header, or nothing.
std::optional<std::string> bearer_token(const httplib::Request &req);

std::string lower(std::string text);
std::string trim(const std::string &text);

} // namespace http_util
