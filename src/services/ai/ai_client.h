#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <stdexcept>

// One call of the Anthropic Messages API: a fixed model, one system prompt and one user
// message, the answer's first text block back. The key is read from ANTHROPIC_API_KEY at
// every call; ANTHROPIC_BASE_URL replaces the public address (used by the tests).
namespace ai_client {

inline constexpr char MODEL[] = "claude-haiku-4-5-20251001";
inline constexpr char API_VERSION[] = "2023-06-01";
inline constexpr char DEFAULT_BASE_URL[] = "https://api.anthropic.com";

// Any failure of an AI call. what() is readable by a user and never holds the key.
class AiError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// No usable ANTHROPIC_API_KEY: the AI is not set up on this computer.
class KeyMissing : public AiError
{
public:
    using AiError::AiError;
};

// The API refused the request or could not be reached (status error, connection
// failure, time-out). The services prefix its text with what they were doing.
class ApiError : public AiError
{
public:
    explicit ApiError(const std::string &what, int status = 0) : AiError(what), m_status(status) {}
    // The answer's HTTP status; 0 when none arrived (connection failure, time-out).
    int status() const { return m_status; }

private:
    int m_status;
};

// Sends the request and returns the text of the first content block, untrimmed.
// Throws KeyMissing when the key is missing or unusable (before the request), AiError
// when the answer holds no text block, ApiError when the request itself fails. Setting `cancelled` (read
// from another thread) abandons the request within about a second: ApiError again.
QString create_message(const QString &system_prompt, const QString &user_message, int max_tokens,
                       const std::atomic_bool *cancelled = nullptr);

// The whole-request limit; a default of 60 s. Tests shorten it to check stalls.
std::chrono::milliseconds request_timeout();
void set_request_timeout(std::chrono::milliseconds timeout);

} // namespace ai_client
