/*
 * Turns WebSocket payloads into unmasked server frames, and a client's byte stream back into
 * messages. Decoder::next parses frames from m_buffer at m_pos, unmasks each payload and either
 * returns a control frame at once or gathers data in m_fragments until a frame with the final bit
 * arrives. One feed can bring several messages, so next is to be called until it returns nothing,
 * and failed then tells a breach from a wait for more bytes.
 */
#include "websocket_frame.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace websocket_frame {

namespace {

// Lengths take the shortest form, big-endian: 5 is one byte, 300 becomes 126, 0x01, 0x2C, and
// anything above 65535 is 127 followed by eight bytes. The length byte stays below 128, which
// leaves its top bit, the mask flag, clear.
void append_length(std::string &out, std::uint8_t first, std::size_t length)
{
    out.push_back(static_cast<char>(first));
    if (length < 126) {
        out.push_back(static_cast<char>(length));
    } else if (length <= 0xFFFF) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>((length >> 8) & 0xFF));
        out.push_back(static_cast<char>(length & 0xFF));
    } else {
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xFF));
    }
}

bool is_control(Opcode op)
{
    // The top bit of the four-bit opcode marks control frames, so the unassigned values 0xB to 0xF
    // count as control too and next has to reject them separately.
    return (static_cast<std::uint8_t>(op) & 0x8) != 0;
}

} // namespace

std::string accept_key(const std::string &client_key)
{
    static const std::string GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const std::string text = client_key + GUID;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest);
    // A 20-byte digest encodes to 28 characters, and the extra byte holds the terminator that
    // EVP_EncodeBlock writes but leaves out of its count.
    unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char *>(encoded), static_cast<std::size_t>(n));
}

std::string encode(Opcode opcode, const std::string &payload)
{
    std::string out;
    // The longest header is 10 bytes: two fixed ones and an eight-byte length.
    out.reserve(payload.size() + 10);
    append_length(out, 0x80 | static_cast<std::uint8_t>(opcode), payload.size());
    out += payload;
    return out;
}

std::string encode_close(std::uint16_t code, const std::string &reason)
{
    std::string payload;
    // The status code goes first, high byte first: 1002 is sent as 0x03, 0xEA.
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xFF));
    // A control frame's payload is at most 125 bytes.
    payload += reason.substr(0, 123);
    return encode(Opcode::Close, payload);
}

// The reason must not be empty, because failed tests only that text.
std::optional<Message> Decoder::fail(std::uint16_t code, std::string why)
{
    m_failure = std::move(why);
    m_close_code = code;
    m_buffer.clear();
    m_pos = 0;
    return std::nullopt;
}

std::optional<Message> Decoder::next()
{
    while (!failed()) {
        const std::size_t available = m_buffer.size() - m_pos;
        if (available < 2)
            break;
        const auto *p = reinterpret_cast<const unsigned char *>(m_buffer.data() + m_pos);
        const bool fin = (p[0] & 0x80) != 0;
        const auto opcode = static_cast<Opcode>(p[0] & 0x0F);
        if ((p[0] & 0x70) != 0)
            return fail(1002, "reserved bits set (no extension was agreed)");
        if ((p[1] & 0x80) == 0)
            return fail(1002, "a client frame is not masked");
        std::uint64_t length = p[1] & 0x7F;
        std::size_t head = 2;
        if (length == 126) {
            // Leaving the loop here consumes nothing, so the next call parses this header again
            // from its first byte.
            if (available < 4)
                break;
            length = (std::uint64_t{p[2]} << 8) | p[3];
            head = 4;
        } else if (length == 127) {
            if (available < 10)
                break;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | p[2 + i];
            head = 10;
        }
        const bool control = is_control(opcode);
        if (control && (!fin || length > 125))
            return fail(1002, "a control frame is fragmented or longer than 125 bytes");
        if (!control && opcode != Opcode::Continuation && opcode != Opcode::Text && opcode != Opcode::Binary)
            return fail(1002, "unknown opcode");
        if (control && opcode != Opcode::Close && opcode != Opcode::Ping && opcode != Opcode::Pong)
            return fail(1002, "unknown opcode");
        if (!control && length + m_fragments.size() > m_max)
            return fail(1009, "message too big");
        if (available < head + 4 + length)
            break;
        const unsigned char *mask = p + head;
        std::string payload(reinterpret_cast<const char *>(p + head + 4), static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        m_pos += head + 4 + static_cast<std::size_t>(length);
        // Consumed bytes are dropped in batches, since erasing after every small frame would shift
        // the rest of the buffer each time. The payload is already a copy; p and mask are invalid
        // after the erase.
        if (m_pos > 64 * 1024 || m_pos == m_buffer.size()) {
            m_buffer.erase(0, m_pos);
            m_pos = 0;
        }

        if (control)
            return Message{opcode, std::move(payload)};
        if (opcode == Opcode::Continuation) {
            if (!m_fragmented)
                return fail(1002, "a continuation frame without a message");
        } else if (m_fragmented) {
            return fail(1002, "a new message before the last one ended");
        } else {
            // Continuation frames carry opcode 0, so the first frame's opcode is kept to label the
            // whole message.
            m_fragmented = opcode;
        }
        m_fragments += payload;
        if (fin) {
            Message message{*m_fragmented, std::move(m_fragments)};
            m_fragments.clear();
            m_fragmented.reset();
            return message;
        }
    }
    return std::nullopt;
}

} // namespace websocket_frame
