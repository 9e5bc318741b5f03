/*
 * Checks a websocket handshake and passes the socket on to the hub. upgrade() tests the API key,
 * the upgrade headers, the protocol version, the client key and the serializer version in that
 * order, and the first failure answers the request and returns. Once all pass, it writes the 101
 * response as raw text and hands over a callback that gives the hub the socket, that text and the
 * pending bytes.
 */
#include "realtime_endpoint.h"

#include "auth_context.h"
#include "guarded_server.h"
#include "http_util.h"
#include "rest_query.h"
#include "websocket_frame.h"

#include <algorithm>
#include <cctype>

namespace realtime_endpoint {

namespace {

// The header is a comma-separated list compared without regard to case, so "keep-alive, Upgrade"
// contains "upgrade". The token itself must be passed in lower case.
bool has_token(std::string value, const std::string &token)
{
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        if (http_util::trim(value.substr(start, comma - start)) == token)
            return true;
        start = comma + 1;
    }
    return false;
}

void refuse(httplib::Response &res, int status, const std::string &message)
{
    http_util::send_json(res, status, {{"message", message}});
    res.set_header("Connection", "close");
}

} // namespace

void upgrade(const Context &ctx, RealtimeHub &hub, const httplib::Request &req, httplib::Response &res)
{
    if (!auth_context::check_api_key(ctx, req, res))
        return;
    if (!has_token(req.get_header_value("Upgrade"), "websocket") ||
        !has_token(req.get_header_value("Connection"), "upgrade")) {
        refuse(res, 400, "This endpoint only takes websocket connections (Upgrade: websocket)");
        return;
    }
    if (req.get_header_value("Sec-WebSocket-Version") != "13") {
        refuse(res, 426, "Unsupported websocket version: 13 is spoken");
        // Tells the client which version to retry with.
        res.set_header("Sec-WebSocket-Version", "13");
        return;
    }
    const std::string client_key = http_util::trim(req.get_header_value("Sec-WebSocket-Key"));
    // Base64 turns 16 bytes into 24 characters, padding included; only the length is checked.
    if (client_key.size() != 24) {
        refuse(res, 400, "Sec-WebSocket-Key is missing or not 16 bytes in base64");
        return;
    }
    // The JSON serializer of Phoenix channels (1.x); the binary one of 2.0.0 is not spoken.
    const std::string vsn = rest_query::query_param(req, "vsn").value_or("1.0.0");
    // A prefix test: 1.0.0 passes, 2.0.0 does not.
    if (vsn.rfind("1.", 0) != 0) {
        refuse(res, 400, "Unsupported serializer version vsn=" + vsn + ": 1.0.0 is spoken");
        return;
    }
    const std::string api_key = req.has_header("apikey") ? http_util::trim(req.get_header_value("apikey"))
                                                         : rest_query::query_param(req, "apikey").value_or("");
    std::string greeting = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: " +
                           websocket_frame::accept_key(client_key) + "\r\n\r\n";
    // The strings are captured by value, while the hub is captured by reference and must still
    // exist when this runs.
    GuardedServer::hand_over([&hub, greeting = std::move(greeting), api_key](socket_t sock, std::string pending) {
        hub.adopt(sock, greeting, std::move(pending), api_key);
    });
    res.status = 101;
}

} // namespace realtime_endpoint
