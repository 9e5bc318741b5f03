#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

// Checks every request passes before it is routed, so that no handler ever sees them:
// a request whose length is given twice (two Content-Length headers, or one beside
// Transfer-Encoding) could be read one way here and another way by a proxy in front; a
// NUL character in the path, the query string or a header would cut a value short where
// it reaches C strings. Both are answered 400 with a plain message.
namespace request_guard {

// Largest body an auth request may carry: its fields are a few short strings.
inline constexpr std::size_t MAX_AUTH_BODY = 64 * 1024;

// True when the request may go on; otherwise `res` holds the answer (and asks the client
// to close the connection, as the request's body is left unread).
bool admit(const httplib::Request &req, httplib::Response &res);

// Reads a body through a content reader, refusing one longer than `limit`: 413 in `res`
// and false. The string is sized once from Content-Length.
bool read_body(const httplib::Request &req, const httplib::ContentReader &reader, std::size_t limit, std::string &body,
               httplib::Response &res);

} // namespace request_guard
