/*
 * Sends a streamed request and gathers the answer while it arrives. Body bytes go through the SSE
 * parser to take_event, which adds text to a shared state, passes each piece on and notes how the
 * stream ended. Once the transfer is over, that state decides the result: the text is returned
 * only if the server announced the end of the message and sent no error. The callbacks refer to
 * locals of stream_message, so they are valid only during the send.
 */
#include "ai/ai_stream.h"

#include "ai/ai_request.h"
#include "ai/sse_parser.h"

#include <nlohmann/json.hpp>

namespace ai_stream {

namespace {

using json = nlohmann::json;

// An error answer's body is kept to say what went wrong; a stream's body is not.
constexpr qsizetype KEPT_RAW_BYTES = 64 * 1024;
constexpr char INCOMPLETE[] = "the answer stopped before it was complete";

struct StreamState
{
    QString text;
    bool complete = false;
    QString error; // from an "error" event
};

// The result is not empty even for a bare error event, which matters because stream_message reads
// an empty error as "no error".
QString error_event_text(const json &event)
{
    const auto error = event.find("error");
    if (error != event.end() && error->is_object()) {
        const std::string message = error->value("message", std::string());
        if (!message.empty())
            return QString::fromStdString(message);
        const std::string type = error->value("type", std::string());
        if (!type.empty())
            return QString::fromStdString(type);
    }
    return QStringLiteral("the AI service reported an error");
}

void take_event(const SseParser::Event &event, StreamState &state, const TextHandler &on_text)
{
    const json data = json::parse(event.data.toStdString(), nullptr, false);
    // Events whose data is not a JSON object are skipped and do not end the stream. The same goes
    // for event types not handled below.
    if (!data.is_object())
        return;
    const std::string type = data.value("type", std::string());
    if (type == "content_block_delta") {
        const auto delta = data.find("delta");
        // Deltas of other kinds carry no answer text and are passed over.
        if (delta == data.end() || !delta->is_object() || delta->value("type", std::string()) != "text_delta")
            return;
        const QString piece = QString::fromStdString(delta->value("text", std::string()));
        if (piece.isEmpty())
            return;
        state.text += piece;
        if (on_text)
            on_text(piece);
    } else if (type == "message_stop") {
        state.complete = true;
    } else if (type == "error" || event.type == QLatin1String("error")) {
        state.error = error_event_text(data);
    }
}

} // namespace

QString stream_message(const QString &system_prompt, const QString &user_message, int max_tokens,
                       const TextHandler &on_text, const std::atomic_bool *cancelled)
{
    http::Request request = ai_client::message_request(system_prompt, user_message, max_tokens, true);

    StreamState state;
    QByteArray raw;
    SseParser parser([&](const SseParser::Event &event) { take_event(event, state, on_text); });
    const auto is_cancelled = [cancelled] { return cancelled && cancelled->load(); };
    request.on_body_data = [&](const char *data, qsizetype size) {
        if (is_cancelled())
            return false;
        // Keeps the start of the body only: with 65,000 bytes held and 1,000 arriving, 536 are
        // added to reach the limit of 65,536.
        if (raw.size() < KEPT_RAW_BYTES)
            raw.append(data, std::min(size, KEPT_RAW_BYTES - raw.size()));
        // Must run before the return below, which tests the error this data may just have set.
        parser.feed(data, size);
        // An error event ends the exchange; nothing useful follows it.
        return state.error.isEmpty() && !is_cancelled();
    };
    request.on_progress = [&](qint64, qint64) { return !is_cancelled(); };

    http::Response response;
    try {
        response = http::send(request);
    } catch (const http::Error &error) {
        // Our own callbacks can end the transfer and so lead here. A cancel and a reported error
        // are therefore tested before the transport's reason, which would hide them.
        if (is_cancelled())
            throw Cancelled();
        if (!state.error.isEmpty())
            throw StreamBroken(state.error.toStdString());
        // The server dropped the connection part way through the answer.
        if (error.kind() == http::ErrorKind::Transfer && !raw.isEmpty())
            throw StreamBroken(INCOMPLETE);
        if (error.kind() == http::ErrorKind::TimedOut)
            throw TimedOut(error.what());
        throw ai_client::ApiError(error.what());
    }
    // The body was taken by on_body_data, so the error text is read from the kept bytes rather
    // than from the response.
    if (!response.ok())
        throw ai_client::ApiError(ai_client::status_error_text(response.status, raw).toStdString(), response.status);
    if (!state.error.isEmpty())
        throw StreamBroken(state.error.toStdString());
    // A good status and a clean close do not prove a whole answer; only the "message_stop" event
    // does.
    if (!state.complete)
        throw StreamBroken(INCOMPLETE);
    return state.text;
}

} // namespace ai_stream
