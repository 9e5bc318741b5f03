#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// HS256 JSON Web Tokens: the only algorithm accepted, whatever a token's header says.
namespace jwt {

enum class Failure { None, Malformed, BadSignature, Expired };

struct Verified
{
    Failure failure = Failure::None;
    nlohmann::json claims;     // set when failure == None
    long long expired_for = 0; // seconds past `exp`, when Expired
};

std::string sign(const nlohmann::json &claims, const std::string &secret);

// Checks the structure, the header's algorithm (HS256 only), the signature (constant time)
// and `exp` (required, a number, in the future).
Verified verify(const std::string &token, const std::string &secret);

std::string base64url_encode(const std::string &bytes);
std::optional<std::string> base64url_decode(const std::string &text);

// Random bytes from the OpenSSL generator, encoded base64url.
std::string random_token(std::size_t bytes);
std::string sha256(const std::string &data); // the 32 raw bytes
std::string sha256_hex(const std::string &data);

long long now_seconds();

} // namespace jwt
