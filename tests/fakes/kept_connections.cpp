/*
 * Walks the process's own open descriptors in /proc/self/fd and shuts down each socket that has
 * the given local port and also a peer. The client's end of such a connection has that port only
 * as its peer's, so it is not matched.
 */
#include "fakes/kept_connections.h"

#include <cstdlib>
#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>

namespace fake_http {

namespace {

int local_port(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // Fails for a descriptor that is no socket, such as a file; the -1 can't equal the positive
    // port that is asked for.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    return -1;
}

bool connected(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0;
}

} // namespace

void end_kept_connections(int port)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        // The listening socket has the port too, but no peer.
        if (port > 0 && local_port(fd) == port && connected(fd))
            ::shutdown(fd, SHUT_RDWR);
    }
}

} // namespace fake_http
