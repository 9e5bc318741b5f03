/*
 * Splits a socket's byte stream into HTTP/1.x messages and writes answers back out. Reader takes
 * lines and counted bytes off the front of one buffer, refilled by recv, and read_request and
 * read_answer parse a head first, then pick the body's framing from it. Bytes received beyond one
 * message stay buffered for the next, so a connection needs the same Reader for its whole life.
 * Reads and writes block through one poll loop that also watches the wake descriptor, which ends
 * them early.
 */
#include "fakes/http_wire.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

namespace http_wire {

namespace {

// Far above anything the app sends; a peer that never ends its head is not waited for.
constexpr size_t MAX_HEAD_BYTES = 1024 * 1024;

// The lambda takes unsigned char because tolower is undefined for the negative values a plain char
// can hold.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Compares whole comma-separated entries, so "Keep-Alive, Close" holds "close" but "closed" does
// not. Only the list is lowered; `token` must already be in lower case.
bool has_token(const std::string &list, std::string_view token)
{
    const std::string all = lower(list);
    size_t start = 0;
    while (start <= all.size()) {
        const size_t comma = std::min(all.find(',', start), all.size());
        if (trimmed(std::string_view(all).substr(start, comma - start)) == token)
            return true;
        start = comma + 1;
    }
    return false;
}

// Counts single spaces from 0: for "HTTP/1.1 201 Created" and index 1, start is 9 and the next
// space is at 12, giving "201". With no later space the length is huge and substr clamps it to the
// end of the line.
std::string word(const std::string &line, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = line.find(' ', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    return line.substr(start, line.find(' ', start) - start);
}

const char *reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Waits without a time limit. Poll also reports hang-ups and errors that were not asked for, and
// these count as ready, so the recv or send that follows finds out what happened.
bool wait_for(int fd, short events, int wake)
{
    for (;;) {
        pollfd entries[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // The wake descriptor is tested first, so a stop wins even when the socket is ready too.
        if (ready < 0 || entries[1].revents != 0)
            return false;
        if (entries[0].revents != 0)
            return true;
    }
}

} // namespace

std::string Message::method() const
{
    return word(start_line, 0);
}

std::string Message::target() const
{
    return word(start_line, 1);
}

int Message::status() const
{
    const std::string code = word(start_line, 1);
    int value = 0;
    // from_chars leaves `value` untouched when it fails, which is what makes 0 the result for a
    // missing or non-numeric code.
    std::from_chars(code.data(), code.data() + code.size(), value);
    return value;
}

std::string Message::header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

bool Reader::fill()
{
    if (!wait_readable(m_fd, m_wake))
        return false;
    char chunk[16384];
    ssize_t got = 0;
    do {
        got = ::recv(m_fd, chunk, sizeof chunk, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    m_buffer.append(chunk, static_cast<size_t>(got));
    return true;
}

// The line keeps its CRLF, so callers can append it to `raw` unchanged and recognise the end of a
// head as exactly "\r\n".
std::optional<std::string> Reader::read_line()
{
    size_t end = 0;
    while ((end = m_buffer.find("\r\n")) == std::string::npos) {
        if (m_buffer.size() > MAX_HEAD_BYTES || !fill())
            return std::nullopt;
    }
    std::string line = m_buffer.substr(0, end + 2);
    m_buffer.erase(0, end + 2);
    return line;
}

// Clears the headers but appends to `raw`, so read_answer can reuse one Message for several heads
// in a row. Accepts request and answer start lines alike; the callers reject the wrong kind.
bool Reader::read_head(Message &message)
{
    message.headers.clear();
    size_t head_bytes = 0;
    auto start = read_line();
    if (!start || (!start->starts_with("HTTP/") && start->find(" HTTP/1.") == std::string::npos))
        return false;
    message.raw += *start;
    message.start_line = trimmed(*start);
    for (;;) {
        const auto line = read_line();
        if (!line)
            return false;
        message.raw += *line;
        head_bytes += line->size();
        if (*line == "\r\n")
            break;
        if (head_bytes > MAX_HEAD_BYTES)
            return false;
        const size_t colon = line->find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        message.headers.emplace_back(lower(line->substr(0, colon)), trimmed(std::string_view(*line).substr(colon + 1)));
    }
    // An answer starts with its version and a request ends with it. HTTP/1.0 closes unless
    // keep-alive is asked for, HTTP/1.1 stays open unless close is.
    const bool old_version = message.start_line.starts_with("HTTP/1.0") || message.start_line.ends_with("HTTP/1.0");
    const std::string connection = message.header("connection");
    message.keep_alive = old_version ? has_token(connection, "keep-alive") : !has_token(connection, "close");
    return true;
}

bool Reader::read_exactly(size_t count, Message &message)
{
    while (m_buffer.size() < count) {
        if (!fill())
            return false;
    }
    message.raw.append(m_buffer, 0, count);
    message.body.append(m_buffer, 0, count);
    m_buffer.erase(0, count);
    return true;
}

// `raw` gets the framing and the data, `body` only the data: "5\r\nhello\r\n0\r\n\r\n" adds 15
// bytes to `raw` and 5 to `body`.
bool Reader::read_chunked(Message &message)
{
    for (;;) {
        const auto size_line = read_line();
        if (!size_line)
            return false;
        message.raw += *size_line;
        size_t size = 0;
        // Parsing stops at the first character that is not a hex digit, so a chunk extension is
        // skipped: "1a;x=1" gives 26.
        const auto parsed = std::from_chars(size_line->data(), size_line->data() + size_line->size(), size, 16);
        if (parsed.ec != std::errc() || parsed.ptr == size_line->data())
            return false;
        if (size == 0)
            break;
        if (!read_exactly(size, message))
            return false;
        const auto end = read_line(); // the CRLF after the data
        if (!end || *end != "\r\n")
            return false;
        message.raw += *end;
    }
    for (;;) { // trailers, up to the empty line
        const auto trailer = read_line();
        if (!trailer)
            return false;
        message.raw += *trailer;
        if (*trailer == "\r\n")
            return true;
    }
}

// Part of the body may have arrived with the head, so the buffer is moved over whole once fill
// gives up. The close is what marks the body's end, hence keep_alive is false.
bool Reader::read_until_close(Message &message)
{
    while (fill()) {
    }
    message.raw += m_buffer;
    message.body += m_buffer;
    m_buffer.clear();
    message.keep_alive = false;
    return true;
}

std::optional<Message> Reader::read_request()
{
    Message request;
    if (!read_head(request) || request.start_line.starts_with("HTTP/"))
        return std::nullopt;
    if (has_token(request.header("transfer-encoding"), "chunked"))
        return read_chunked(request) ? std::optional(request) : std::nullopt;
    const std::string length = request.header("content-length");
    size_t size = 0;
    if (!length.empty() && std::from_chars(length.data(), length.data() + length.size(), size).ec != std::errc())
        return std::nullopt;
    // Without a Content-Length `size` is still 0, so a GET returns at once with an empty body
    // instead of waiting for more bytes.
    return read_exactly(size, request) ? std::optional(request) : std::nullopt;
}

std::optional<Message> Reader::read_answer(bool to_head_request)
{
    Message answer;
    std::string interim;
    for (;;) {
        if (!read_head(answer) || !answer.start_line.starts_with("HTTP/"))
            return std::nullopt;
        const int status = answer.status();
        // 101 is final although it is a 1xx: no further HTTP answer follows it.
        if (status < 100 || status >= 200 || status == 101)
            break;
        interim += answer.raw; // "100 Continue" and the like go out before the answer
        answer.raw.clear();
    }
    answer.raw.insert(0, interim);
    const int status = answer.status();
    // These answers have no body even if a Content-Length is present; waiting for one would hang
    // on a kept-alive connection. A HEAD answer can't be told from its own bytes, so the caller
    // has to say so.
    if (to_head_request || status == 204 || status == 304)
        return answer;
    if (has_token(answer.header("transfer-encoding"), "chunked"))
        return read_chunked(answer) ? std::optional(answer) : std::nullopt;
    const std::string length = answer.header("content-length");
    if (length.empty())
        return read_until_close(answer) ? std::optional(answer) : std::nullopt;
    size_t size = 0;
    if (std::from_chars(length.data(), length.data() + length.size(), size).ec != std::errc())
        return std::nullopt;
    return read_exactly(size, answer) ? std::optional(answer) : std::nullopt;
}

// False may come after part of the bytes went out, so the connection can't be used for another
// message then.
bool write_all(int fd, int wake, std::string_view bytes)
{
    while (!bytes.empty()) {
        if (!wait_for(fd, POLLOUT, wake))
            return false;
        // POLLOUT promises only some room, so MSG_DONTWAIT keeps a large send from blocking where
        // `wake` is not watched. MSG_NOSIGNAL turns a closed peer into an error instead of a
        // SIGPIPE that would end the process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool wait_readable(int fd, int wake)
{
    return wait_for(fd, POLLIN, wake);
}

// Adds the Content-Length itself, so `headers` must not contain one. Names and values are written
// as given.
std::string make_answer(int status, const std::vector<std::pair<std::string, std::string>> &headers,
                        std::string_view body)
{
    std::string answer = "HTTP/1.1 " + std::to_string(status) + ' ' + reason(status) + "\r\n";
    for (const auto &[name, value] : headers)
        answer += name + ": " + value + "\r\n";
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    answer += body;
    return answer;
}

std::string truncated(const Message &answer)
{
    std::string head = answer.start_line + "\r\n";
    for (const auto &[name, value] : answer.headers) {
        // The body is already decoded, so the old framing headers would contradict the new length.
        if (name != "content-length" && name != "transfer-encoding" && name != "connection")
            head += name + ": " + value + "\r\n";
    }
    // A 10-byte body claims 10 and sends 5. An empty one claims 2 and sends none; without the
    // minimum it would claim 0 and look complete.
    const size_t claimed = std::max<size_t>(answer.body.size(), 2);
    head += "Content-Length: " + std::to_string(claimed) + "\r\n\r\n";
    return head + answer.body.substr(0, answer.body.size() / 2);
}

} // namespace http_wire
