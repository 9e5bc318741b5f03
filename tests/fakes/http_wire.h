#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HTTP/1.1 messages read from and written to blocking sockets, for the fault proxy. A
// message is kept byte for byte as it arrived, to be passed on unchanged, and with its
// body decoded, to be matched or cut short. Every wait also watches `wake`, a descriptor
// that becomes readable when the proxy stops, so no read or write outlives the proxy.
namespace http_wire {

struct Message
{
    std::string start_line; // "POST /rest/v1/topics?select=* HTTP/1.1" or "HTTP/1.1 201 Created"
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string raw;        // as read: head and framed body (an answer's 1xx answers first)
    std::string body;       // decoded when it came in chunks
    bool keep_alive = true; // false: the sender closes the connection after this message

    // Requests: the method and the target (path and query) of the start line.
    std::string method() const;
    std::string target() const;
    // Answers: the status code of the start line (0 when it has none).
    int status() const;
    // The first value of a header (lower-case name), or empty.
    std::string header(std::string_view name) const;
};

class Reader
{
public:
    Reader(int fd, int wake) : m_fd(fd), m_wake(wake) {}

    // Nothing when the peer closed or reset the connection, sent something that is not
    // HTTP/1.x, or the proxy stops.
    std::optional<Message> read_request();
    std::optional<Message> read_answer(bool to_head_request);

private:
    bool fill();
    std::optional<std::string> read_line();
    bool read_head(Message &message);
    bool read_exactly(size_t count, Message &message);
    bool read_chunked(Message &message);
    bool read_until_close(Message &message);

    int m_fd;
    int m_wake;
    std::string m_buffer; // received, not yet taken
};

// Writes every byte; false when the peer is gone or the proxy stops.
bool write_all(int fd, int wake, std::string_view bytes);
// Waits until `fd` is readable; false when `wake` became readable first.
bool wait_readable(int fd, int wake);

// "HTTP/1.1 <status> <reason>" with the given headers, a Content-Length and the body.
std::string make_answer(int status, const std::vector<std::pair<std::string, std::string>> &headers,
                        std::string_view body);
// `answer`'s status line and headers with a Content-Length of its whole body (at least 2),
// followed by only the first half of that body.
std::string truncated(const Message &answer);

} // namespace http_wire
