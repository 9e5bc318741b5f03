#pragma once

#include "ai/ai_client.h"

#include <QString>

#include <atomic>
#include <functional>

// One streamed call of the Messages API: the answer's text arrives in pieces as the
// server writes it. Same key, address and errors as ai_client::create_message.
namespace ai_stream {

// The caller set `cancelled`; the connection is closed.
class Cancelled : public ai_client::ApiError
{
public:
    Cancelled() : ai_client::ApiError("cancelled") {}
};

// The stream ended before the message was complete: cut off, or an "error" event.
class StreamBroken : public ai_client::ApiError
{
public:
    using ai_client::ApiError::ApiError;
};

// No complete answer arrived within the request's time limit.
class TimedOut : public ai_client::ApiError
{
public:
    using ai_client::ApiError::ApiError;
};

// Called on the calling (worker) thread with each new piece of text, in order.
using TextHandler = std::function<void(const QString &piece)>;

// Sends the request with "stream": true and returns the whole text once the server says
// the message is complete. Throws KeyMissing before the request; ApiError for a refused
// request, a connection failure, a time-out, an "error" event, a stream that ends before
// the message is complete, or Cancelled once `cancelled` is set (checked as every piece arrives and
// about once a second while none does; the connection is closed then).
QString stream_message(const QString &system_prompt, const QString &user_message, int max_tokens,
                       const TextHandler &on_text, const std::atomic_bool *cancelled = nullptr);

} // namespace ai_stream
