/*
 * Signs and verifies HS256 tokens, and supplies the encoding, hashing and random bytes they need.
 * sign joins the base64url header and payload with a dot and appends the HMAC of that text; verify
 * splits the token at its dots, recomputes the HMAC over the same text and reads the claims only
 * once it matches. The base64url pair must stay exact inverses, since both directions rely on
 * them. Failures of a token are reported in the result, while failures of HMAC or the random
 * generator throw.
 */
#include "jwt.h"

#include "http_util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <chrono>
#include <stdexcept>

namespace jwt {

namespace {

// A character's position is its 6-bit value; decode_char must mirror this order.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hmac_sha256(const std::string &key, const std::string &data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int len = 0;
    // The buffer fits the largest OpenSSL digest, so len tells how much was written: 32 raw bytes
    // for SHA-256.
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(data.data()), data.size(), out.data(), &len))
        throw std::runtime_error("HMAC failed");
    return std::string(reinterpret_cast<const char *>(out.data()), len);
}

int decode_char(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

} // namespace

long long now_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string base64url_encode(const std::string &bytes)
{
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
        out += ALPHABET[v & 63];
    }
    // One leftover byte gives two characters and two leftover bytes give three, with zero bits
    // filling the last one and no padding. "A" becomes "QQ".
    if (i + 1 == bytes.size()) {
        const unsigned v = b[i] << 16;
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (b[i] << 16) | (b[i + 1] << 8);
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> base64url_decode(const std::string &text)
{
    // One spelling per byte string: no padding, no standard-alphabet characters, and the
    // unused low bits of the last character zero.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = decode_char(c);
        if (v < 0)
            return std::nullopt;
        // The buffer is never cleared: old bits shift out of the top of the unsigned value, and at
        // most the low 12 are still needed.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Two or four bits may be left over, and they must be zero. "QQ" decodes to "A", but "QR"
    // leaves 0001 and is refused, so one byte string can't have two spellings.
    if ((buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

std::string sign(const nlohmann::json &claims, const std::string &secret)
{
    const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
    // The claims are signed as given. Nothing adds exp, and without a numeric one verify answers
    // Malformed.
    const std::string payload = base64url_encode(claims.dump());
    const std::string input = header + "." + payload;
    return input + "." + base64url_encode(hmac_sha256(secret, input));
}

Verified verify(const std::string &token, const std::string &secret)
{
    Verified result;
    // Set first, so that each early return below reports Malformed unless it names another
    // failure.
    result.failure = Failure::Malformed;
    const auto first = token.find('.');
    if (first == std::string::npos)
        return result;
    const auto second = token.find('.', first + 1);
    // Exactly two dots are required, hence three parts.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
        return result;

    const auto header_raw = base64url_decode(token.substr(0, first));
    const auto payload_raw = base64url_decode(token.substr(first + 1, second - first - 1));
    const auto signature = base64url_decode(token.substr(second + 1));
    if (!header_raw || !payload_raw || !signature)
        return result;

    const auto header = http_util::parse_json(*header_raw);
    if (!header.is_object() || !header.contains("alg") || header["alg"] != "HS256")
        return result;

    // The HMAC covers the encoded text as received, not re-serialised JSON, whose spacing or key
    // order could differ.
    const std::string expected = hmac_sha256(secret, token.substr(0, second));
    // CRYPTO_memcmp reads the same length from both sides, so the sizes must be compared first.
    if (signature->size() != expected.size() ||
        CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
        result.failure = Failure::BadSignature;
        return result;
    }

    auto claims = http_util::parse_json(*payload_raw);
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number())
        return result;
    const long long exp = claims["exp"].get<long long>();
    const long long now = now_seconds();
    // A token expires at exp itself: with now at 1000, an exp of 1000 is Expired with expired_for
    // 0, and 990 gives 10.
    if (exp <= now) {
        result.failure = Failure::Expired;
        result.expired_for = now - exp;
        return result;
    }
    result.failure = Failure::None;
    result.claims = std::move(claims);
    return result;
}

std::string random_token(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    // Any result but 1 means the bytes can't be relied on, so this throws instead of returning the
    // zero-filled string. On success 32 bytes become 43 characters.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("random generator failed");
    return base64url_encode(raw);
}

std::string sha256(const std::string &data)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest.data());
    return std::string(reinterpret_cast<const char *>(digest.data()), digest.size());
}

std::string sha256_hex(const std::string &data)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : sha256(data)) {
        // High half first, so the byte 0xAF becomes "af". Unsigned char keeps the shift from
        // giving a negative index.
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace jwt
