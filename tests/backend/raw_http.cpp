/*
 * Opens a loopback TCP connection, writes raw bytes to it and collects one HTTP answer. The
 * descriptor from connect_to is passed to send_all and read_answer; neither closes it, so that is
 * left to the caller. Nothing is kept between calls, so bytes received beyond the first answer
 * stay in that Reply's text.
 */
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace raw_http {

int connect_to(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string &bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

Reply read_answer(int fd, int timeout_ms)
{
    using Clock = std::chrono::steady_clock;
    Reply reply;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[65536];
    for (;;) {
        const auto end = reply.text.find("\r\n\r\n");
        if (end != std::string::npos) {
            const auto length = reply.text.find("Content-Length: ");
            // With the blank line at 60 and a length of 10, the answer is complete at 60 + 4 + 10
            // = 74 bytes.
            if (length != std::string::npos && length < end &&
                reply.text.size() >= end + 4 + std::stoul(reply.text.substr(length + 16)))
                break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            return reply;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return reply;
        reply.text.append(buffer, static_cast<std::size_t>(n));
    }
    if (reply.text.rfind("HTTP/1.1 ", 0) == 0 && reply.text.size() >= 12)
        reply.status = std::atoi(reply.text.substr(9, 3).c_str());
    return reply;
}

} // namespace raw_http
