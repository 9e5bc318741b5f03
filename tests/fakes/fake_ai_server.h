#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>

// A stand-in for the Anthropic Messages API on 127.0.0.1: real HTTP, the real request
// and answer shapes. Answers are scripted in order; with none left it answers with a
// default text. Every request received is recorded.
class FakeAiServer
{
public:
    struct Recorded
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
    };

    FakeAiServer();
    ~FakeAiServer();
    FakeAiServer(const FakeAiServer &) = delete;
    FakeAiServer &operator=(const FakeAiServer &) = delete;

    // http://127.0.0.1:<port>, without a trailing slash.
    QString base_url() const;
    // Points ANTHROPIC_BASE_URL at this server and sets ANTHROPIC_API_KEY to `key`.
    void use_as_endpoint(const QByteArray &key = "test-key");

    // A 200 answer whose first content block holds `text`.
    void push_text(const QString &text, std::chrono::milliseconds delay = {});
    // An error answer {"type":"error","error":{"type":..,"message":..}} with `status`.
    void push_error(int status, const QString &type, const QString &message);
    // Any status and body, for malformed answers.
    void push_raw(int status, const QByteArray &body, const QByteArray &content_type = "application/json",
                  std::chrono::milliseconds delay = {});

    // A 200 server-sent event answer written as the given pieces, `gap` apart. With
    // `finish` false the connection is dropped after the last piece (a stream cut short).
    void push_stream(const QList<QByteArray> &pieces, std::chrono::milliseconds gap = {}, bool finish = true);
    // The Messages API's event stream for an answer of `text`: message_start, one
    // content_block_delta per `piece_chars` characters, a ping, message_stop.
    static QByteArray event_stream(const QString &text, int piece_chars = 8);
    // How many streams the client closed before the server had written them whole.
    int streams_closed_by_client() const;

    QList<Recorded> requests() const;
    void clear_requests();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
