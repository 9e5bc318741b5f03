#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// RFC 6455 framing as a server speaks it: frames from clients are masked, frames to them
// are not; a message may come in fragments, with control frames between them.
namespace websocket_frame {

enum class Opcode : std::uint8_t { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
std::string accept_key(const std::string &client_key);

// One unmasked frame holding all of `payload`.
std::string encode(Opcode opcode, const std::string &payload);
// A close frame with its status code (1000 normal, 1002 protocol error, 1008 policy,
// 1009 too big) and a short reason.
std::string encode_close(std::uint16_t code, const std::string &reason = {});

// What one complete message or control frame brought.
struct Message
{
    Opcode opcode = Opcode::Text; // Text or Binary for a data message (reassembled)
    std::string payload;
};

// Takes a client's bytes as they arrive and hands out its messages. A breach of the
// protocol (an unmasked frame, a fragmented control frame, a message beyond the limit)
// ends the stream: `failure` names it and the connection is to be closed with `close_code`.
class Decoder
{
public:
    explicit Decoder(std::size_t max_message_bytes) : m_max(max_message_bytes) {}

    void feed(const char *data, std::size_t size) { m_buffer.append(data, size); }
    // The next message, or nothing until more bytes come (or after a failure).
    std::optional<Message> next();

    bool failed() const { return !m_failure.empty(); }
    const std::string &failure() const { return m_failure; }
    std::uint16_t close_code() const { return m_close_code; }

private:
    std::optional<Message> fail(std::uint16_t code, std::string why);

    std::size_t m_max;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::string m_fragments;            // a data message's payload so far
    std::optional<Opcode> m_fragmented; // the opcode of the message being assembled
    std::string m_failure;
    std::uint16_t m_close_code = 1000;
};

} // namespace websocket_frame
