/*
 * Turns request text into JSON values and header tokens, and fills in httplib responses. Error
 * answers are built as JSON objects and go out through send_json, while rows already rendered by
 * PostgreSQL bypass the JSON library and are moved or streamed as they are. Request text is
 * scanned for nesting depth first and built into a value only if that scan passes. The functions
 * keep no state between calls.
 */
#include "http_util.h"

#include <ctime>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace http_util {

namespace {

// Walks the text without building anything and stops at the first level too deep.
class DepthCheck final : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    // Returning false makes the parser stop at once. Arrays and objects share one counter, so with
    // a limit of 128 the 128th open level passes and the 129th, of either kind, ends the scan.
    bool start_object(std::size_t) override { return ++m_depth <= MAX_JSON_DEPTH; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return --m_depth >= 0; }
    bool start_array(std::size_t) override { return ++m_depth <= MAX_JSON_DEPTH; }
    bool end_array() override { return --m_depth >= 0; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    int m_depth = 0;
};

} // namespace

nlohmann::json parse_json(const std::string &text)
{
    DepthCheck check;
    // Bad syntax and excess depth both end here, so a caller sees one kind of failure and must
    // test is_discarded() before using the value.
    if (!nlohmann::json::sax_parse(text, &check))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    // The text is read a second time, now building the value; the false argument turns exceptions
    // off.
    return nlohmann::json::parse(text, nullptr, false);
}

void send_json(httplib::Response &res, int status, const nlohmann::json &body)
{
    res.status = status;
    // The replace handler matters: with the library's default strict one, dump throws on invalid
    // UTF-8. The -1 keeps the output on one line.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void send_raw(httplib::Response &res, int status, std::string body, const char *content_type)
{
    res.status = status;
    res.body = std::move(body);
    res.set_header("Content-Type", content_type ? content_type : "application/json; charset=utf-8");
}

void send_result(const httplib::Request &req, httplib::Response &res, int status,
                 std::shared_ptr<const pg::Result> result, int row, int col, const char *content_type)
{
    const char *type = content_type ? content_type : "application/json; charset=utf-8";
    res.status = status;
    // Content-Length is the size the body would have had, read from the result without sending it.
    if (req.method == "HEAD") {
        res.set_header("Content-Type", type);
        res.set_header("Content-Length", std::to_string(result->length(row, col)));
        return;
    }
    const char *data = result->data(row, col);
    const std::size_t length = result->length(row, col);
    // The provider runs after this function has returned. Capturing the shared_ptr by value keeps
    // the result, and so the memory behind data, alive until httplib drops the provider.
    res.set_content_provider(length, type,
                             [result, data](std::size_t offset, std::size_t size, httplib::DataSink &sink) {
                                 return sink.write(data + offset, size);
                             });
}

void rest_error(httplib::Response &res, int status, const std::string &code, const std::string &message,
                const std::optional<std::string> &details, const std::optional<std::string> &hint)
{
    // Both optional fields start as null, so the keys are present even when the caller gives no
    // value.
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
    // The type of `code` depends on the branch: for status 500 and "unexpected_failure" it is that
    // string here, but the number 500 in the legacy shape.
    if (req.has_header("X-Supabase-Api-Version")) {
        // Clients read `code` as the error's name only from a server that says it speaks
        // the version they asked for.
        res.set_header("X-Supabase-Api-Version", "2024-01-01");
        send_json(res, status, {{"code", error_code}, {"message", message}});
    } else
        send_json(res, status, {{"code", status}, {"error_code", error_code}, {"msg", message}});
}

std::string server_error_message(int status)
{
    switch (status) {
    case 503:
        return "Database unavailable";
    case 504:
        return "Database timed out";
    default:
        return "Internal server error";
    }
}

void log_pg_error(const httplib::Request &req, const pg::Error &e)
{
    std::cerr << "localbase: " << req.method << " " << req.path << ": " << e.sqlstate << " " << e.message;
    if (!e.detail.empty())
        std::cerr << " (detail: " << e.detail << ")";
    if (!e.hint.empty())
        std::cerr << " (hint: " << e.hint << ")";
    std::cerr << "\n";
}

std::string lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    // A non-blank character exists by now, so this search succeeds. For " ab\n" begin is 1 and end
    // is 2, giving a length of 2.
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::optional<std::string> bearer_token(const httplib::Request &req)
{
    if (!req.has_header("Authorization"))
        return std::nullopt;
    const std::string value = trim(req.get_header_value("Authorization"));
    // The scheme matches in any case, so "BEARER abc" yields "abc". A bare "Bearer " was trimmed
    // to 6 characters and fails the size test.
    if (value.size() < 7 || lower(value.substr(0, 7)) != "bearer ")
        return std::nullopt;
    std::string token = trim(value.substr(7));
    if (token.empty())
        return std::nullopt;
    return token;
}

std::string http_date()
{
    const std::time_t now = std::time(nullptr);
    // gmtime_r fills this local struct, whereas gmtime's shared buffer could be overwritten by
    // another worker thread.
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

} // namespace http_util
