/*
 * Builds a Messages API request from the environment and the two prompts, sends it and digs the
 * text out of the JSON answer. The request builder and the reader of error bodies also serve the
 * streamed call, so a change to them affects both. JSON is parsed without exceptions: a body that
 * does not parse simply fails the object checks and ends as a general error text. Transport
 * failures and refused requests leave as ApiError, an answer without usable text as a plain
 * AiError.
 */
#include "ai/ai_client.h"

#include "ai/ai_request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>

namespace ai_client {

namespace {

using json = nlohmann::ordered_json;

// Atomic because the limit can be set on one thread while a worker builds a request on another.
std::atomic<std::chrono::milliseconds::rep> g_timeout_ms{60'000};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString messages_url()
{
    // Blanks alone count as unset. Trailing slashes are all removed, so a base ending in "//"
    // still joins the path with exactly one.
    QString base = qEnvironmentVariable("ANTHROPIC_BASE_URL").trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(DEFAULT_BASE_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/v1/messages");
}

} // namespace

QString status_error_text(int status, const QByteArray &body)
{
    QString detail;
    const json answer = json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (answer.is_object()) {
        const auto error = answer.find("error");
        if (error != answer.end() && error->is_object()) {
            // The message is preferred and the type stands in when there is none: status 529 with
            // only the type "overloaded_error" reads "HTTP 529: overloaded_error".
            const auto message = error->find("message");
            const auto type = error->find("type");
            if (message != error->end() && message->is_string())
                detail = QString::fromStdString(message->get<std::string>());
            else if (type != error->end() && type->is_string())
                detail = QString::fromStdString(type->get<std::string>());
        }
    }
    if (detail.isEmpty())
        detail = QStringLiteral("unexpected answer");
    // The detail goes in last, so that a "%1" inside the service's own text is not taken for a
    // place marker.
    return QStringLiteral("HTTP %1: %2").arg(status).arg(detail);
}

std::chrono::milliseconds request_timeout()
{
    return std::chrono::milliseconds(g_timeout_ms.load());
}

void set_request_timeout(std::chrono::milliseconds timeout)
{
    g_timeout_ms.store(timeout.count());
}

http::Request message_request(const QString &system_prompt, const QString &user_message, int max_tokens, bool stream)
{
    const QByteArray key = qgetenv("ANTHROPIC_API_KEY").trimmed();
    if (key.isEmpty())
        throw KeyMissing("ANTHROPIC_API_KEY not set");
    // A line break inside the value would end the header and start another one.
    if (std::any_of(key.begin(), key.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7F; }))
        throw KeyMissing("ANTHROPIC_API_KEY is not valid");

    json body = {
        {"model", MODEL},
        {"max_tokens", max_tokens},
        {"system", utf8(system_prompt)},
        {"messages", json::array({json{{"role", "user"}, {"content", utf8(user_message)}}})},
    };
    if (stream)
        body["stream"] = true;

    http::Request request;
    request.method = "POST";
    request.url = messages_url();
    request.headers = {
        {"x-api-key", key},
        {"anthropic-version", API_VERSION},
        {"content-type", "application/json"},
        {"accept", stream ? "text/event-stream" : "application/json"},
    };
    request.body = QByteArray::fromStdString(body.dump());
    // Connecting gets at most 15 s of the whole limit: with 60 s it may take 15, with a limit of 2
    // s it may take 2.
    request.connect_timeout = std::min(request_timeout(), std::chrono::milliseconds(15'000));
    request.total_timeout = request_timeout();
    request.max_body_bytes = 4 * 1024 * 1024;
    return request;
}

QString create_message(const QString &system_prompt, const QString &user_message, int max_tokens,
                       const std::atomic_bool *cancelled)
{
    http::Request request = message_request(system_prompt, user_message, max_tokens, false);
    // Returning false asks the transfer to stop. The flag must outlive the call, since only its
    // address is kept.
    if (cancelled)
        request.on_progress = [cancelled](qint64, qint64) { return !cancelled->load(); };

    http::Response response;
    try {
        response = http::send(request);
    } catch (const http::Error &error) {
        // No status is passed, so status() stays 0 and callers can tell this from an answer the
        // API refused.
        throw ApiError(error.what());
    }
    if (!response.ok())
        throw ApiError(status_error_text(response.status, response.body).toStdString(), response.status);

    const json answer =
        json::parse(response.body.constData(), response.body.constData() + response.body.size(), nullptr, false);
    if (answer.is_object()) {
        const auto content = answer.find("content");
        if (content != answer.end() && content->is_array() && !content->empty()) {
            // Only the first block counts: text in a later block is not looked for, and the call
            // then fails as if there were none.
            const json &first = content->front();
            if (first.is_object() && first.value("type", std::string()) == "text") {
                const auto text = first.find("text");
                if (text != first.end() && text->is_string())
                    return QString::fromStdString(text->get<std::string>());
            }
        }
    }
    // Not an ApiError, so handlers that catch that type to add a prefix let this one through
    // unchanged.
    throw AiError("The AI answer holds no text");
}

} // namespace ai_client
