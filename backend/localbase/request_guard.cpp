/*
 * Screens requests before their handlers run and reads bodies under a size limit. `admit` looks
 * only at the path, headers and query, so it can refuse before the body is read; `read_body` then
 * counts the bytes that really arrive. Both write their refusal through `refuse` and return false,
 * after which the caller must not answer again.
 */
#include "request_guard.h"

#include "http_util.h"
#include "rest_query.h"

#include <charconv>

namespace request_guard {

namespace {

void refuse(const httplib::Request &req, httplib::Response &res, int status, const std::string &message)
{
    if (req.path.rfind("/auth/", 0) == 0)
        http_util::auth_error(req, res, status, status == 413 ? "request_too_large" : "validation_failed", message);
    else
        http_util::rest_error(res, status, status == 413 ? "PGRST413" : "PGRST100", message);
    // Unread body bytes on a kept connection would be taken for the start of the next request.
    res.set_header("Connection", "close");
}

bool has_nul(const std::string &text)
{
    return text.find('\0') != std::string::npos;
}

std::size_t declared_length(const httplib::Request &req)
{
    const std::string value = req.get_header_value("Content-Length");
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // A missing, malformed or overflowing length counts as 0: "12abc" stops before its end and is
    // not taken as 12.
    return error == std::errc() && end == value.data() + value.size() ? length : 0;
}

} // namespace

bool admit(const httplib::Request &req, httplib::Response &res)
{
    // Two Content-Length headers are refused even when their values agree.
    if (req.get_header_value_count("Content-Length") > 1 ||
        (req.has_header("Content-Length") && req.has_header("Transfer-Encoding"))) {
        refuse(req, res, 400, "The length of the request body is given more than once");
        return false;
    }
    bool nul = has_nul(req.path) || has_nul(req.target);
    for (const auto &[name, value] : req.headers)
        nul = nul || has_nul(name) || has_nul(value);
    for (const auto &[name, value] : rest_query::query_params(req))
        nul = nul || has_nul(name) || has_nul(value);
    if (nul) {
        refuse(req, res, 400, "A request may not contain NUL characters (%00)");
        return false;
    }
    if (req.path.rfind("/auth/", 0) == 0 && declared_length(req) > MAX_AUTH_BODY) {
        refuse(req, res, 413, "The request body is too large");
        return false;
    }
    return true;
}

bool read_body(const httplib::Request &req, const httplib::ContentReader &reader, std::size_t limit, std::string &body,
               httplib::Response &res)
{
    const std::size_t declared = declared_length(req);
    if (declared > limit) {
        refuse(req, res, 413, "The request body is too large");
        return false;
    }
    // Reserved only after the check above, so a client's header can't claim more than `limit`
    // bytes of memory.
    body.reserve(declared);
    bool too_large = false;
    reader([&](const char *data, std::size_t length) {
        // Tested before appending, so the body never exceeds the limit: at 90 bytes of 100, a
        // piece of 10 fits and one of 11 stops the reader.
        if (body.size() + length > limit) {
            too_large = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (too_large) {
        body = std::string();
        refuse(req, res, 413, "The request body is too large");
        return false;
    }
    return true;
}

} // namespace request_guard
