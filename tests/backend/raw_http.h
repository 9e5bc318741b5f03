#pragma once

#include <string>

// Plain sockets to the local backend on loopback, for requests no HTTP client would send
// (malformed, cut short, held open) and for connections kept waiting on purpose.
namespace raw_http {

struct Reply
{
    int status = 0; // 0: closed or timed out without an answer
    std::string text;
};

// A connected socket to 127.0.0.1:`port`, or -1.
int connect_to(int port);
// Sends all of `bytes`; false when the connection refused some of them.
bool send_all(int fd, const std::string &bytes);
// Reads one answer: until its Content-Length is complete, the server closes, or
// `timeout_ms` have passed.
Reply read_answer(int fd, int timeout_ms);

} // namespace raw_http
