/*
 * Runs an HTTP server on a loopback port and plays back scripted answers to POST /v1/messages. The
 * push methods queue entries from the test's thread; handle() runs on the HTTP library's threads,
 * records the request, takes the front entry and either sends a whole body or leaves the pieces to
 * stream(). One mutex guards the queue, the record, the count of closed streams and the stopping
 * flag. An answer must be queued before the request meant to get it, since an empty queue gives
 * the default text. The destructor raises the flag first, so scripted waits end before it joins
 * the listening thread.
 */
#include "fakes/fake_ai_server.h"
#include "fakes/kept_connections.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// push_raw() fills this by position, so a field moved or inserted here shifts the values it
// passes.
struct Scripted
{
    int status = 200;
    QByteArray body;
    QByteArray content_type = "application/json";
    std::chrono::milliseconds delay{0};
    QList<QByteArray> pieces; // a streamed answer when not empty
    // Waited before each piece but the first, and once more between the last piece and the end of
    // the stream.
    std::chrono::milliseconds gap{0};
    bool finish = true;
};

QByteArray message_answer(const QString &text)
{
    // ordered_json keeps the members in the order written, where plain json sorts them by name.
    const nlohmann::ordered_json answer = {
        {"id", "msg_fake_0001"},
        {"type", "message"},
        {"role", "assistant"},
        {"model", "claude-haiku-4-5-20251001"},
        {"content", nlohmann::json::array({{{"type", "text"}, {"text", text.toStdString()}}})},
        {"stop_reason", "end_turn"},
        {"stop_sequence", nullptr},
        {"usage", {{"input_tokens", 42}, {"output_tokens", 17}}},
    };
    return QByteArray::fromStdString(answer.dump());
}

} // namespace

struct FakeAiServer::Impl
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopping_cv;
    bool stopping = false;
    std::deque<Scripted> script;
    QList<Recorded> recorded;
    int closed_by_client = 0;

    void stream(const Scripted &answer, httplib::Response &response)
    {
        response.status = answer.status;
        response.set_header("Cache-Control", "no-cache");
        // The library calls the provider again for each piece, after handle() has returned. So the
        // answer is captured by value, and the position lives in a shared counter that outlasts
        // this call and any copy of the lambda.
        auto next = std::make_shared<qsizetype>(0);
        response.set_chunked_content_provider(
            "text/event-stream", [this, answer, next](size_t, httplib::DataSink &sink) {
                // wait_for gives the predicate's value: true means the server is stopping and
                // breaks the stream off, false means the gap has passed. Three pieces 50 ms apart
                // wait before the second, before the third and before the end, 150 ms in all.
                if (*next > 0 && answer.gap.count() > 0) {
                    std::unique_lock lock(mutex);
                    if (stopping_cv.wait_for(lock, answer.gap, [this] { return stopping; }))
                        return false;
                }
                // Returning false without done() leaves out the closing chunk, which is how a
                // client can tell a cut stream from a finished one.
                if (*next >= answer.pieces.size()) {
                    if (!answer.finish)
                        return false;
                    sink.done();
                    return true;
                }
                const QByteArray &piece = answer.pieces.at((*next)++);
                // A client that leaves during a gap is noticed here, when the next piece is due.
                // One that leaves after the last piece is not counted, as nothing more is written
                // to it.
                if (!sink.is_writable() || !sink.write(piece.constData(), size_t(piece.size()))) {
                    std::lock_guard lock(mutex);
                    ++closed_by_client;
                    return false;
                }
                return true;
            });
    }

    void handle(const httplib::Request &request, httplib::Response &response)
    {
        Recorded entry;
        entry.method = QByteArray::fromStdString(request.method);
        entry.path = QByteArray::fromStdString(request.path);
        // Names are lower-cased for header() to compare; values stay as sent, and a repeated
        // header keeps one entry for each time it came.
        for (const auto &[name, value] : request.headers)
            entry.headers.append({QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value)});
        entry.body = QByteArray::fromStdString(request.body);

        Scripted answer;
        {
            // Recording and taking the answer share one lock, so requests arriving together are
            // recorded in the order in which they take their answers. The wait below gives the
            // lock up, so a stalled request holds up neither the others nor requests().
            std::unique_lock lock(mutex);
            recorded.append(entry);
            if (!script.empty()) {
                answer = script.front();
                script.pop_front();
            } else {
                answer.body = message_answer(QStringLiteral("Default fake answer"));
            }
            // A scripted stall; ends early when the server shuts down.
            if (answer.delay.count() > 0)
                stopping_cv.wait_for(lock, answer.delay, [this] { return stopping; });
        }
        if (!answer.pieces.isEmpty()) {
            stream(answer, response);
            return;
        }
        response.status = answer.status;
        response.set_content(answer.body.toStdString(), answer.content_type.toStdString());
    }
};

// The wanted name is lower-cased like the recorded ones, so its case doesn't matter. The first
// match wins; a missing header and an empty one both give an empty array.
QByteArray FakeAiServer::Recorded::header(const QByteArray &name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == wanted)
            return value;
    }
    return {};
}

FakeAiServer::FakeAiServer() : d(std::make_unique<Impl>())
{
    d->server.Post("/v1/messages", [this](const httplib::Request &request, httplib::Response &response) {
        d->handle(request, response);
    });
    // Other paths get the answer the API gives for unknown paths.
    d->server.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        // The library runs this handler for error statuses in general, so the check leaves
        // scripted answers such as a 429 or a 500 with the body they were pushed with.
        if (response.status == 404) {
            response.set_content(R"({"type":"error","error":{"type":"not_found_error","message":"Not found"}})",
                                 "application/json");
        }
    });
    // Binding comes before the thread starts, so the port is known to base_url() and a failure can
    // be thrown from here.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("fake AI server: cannot bind 127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeAiServer::~FakeAiServer()
{
    {
        // The flag changes under the mutex, so a thread between testing it and going to sleep
        // can't miss the notification. Without this step join() would wait for handlers to sleep
        // out their delays.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopping_cv.notify_all();
    fake_http::end_kept_connections(d->port);
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString FakeAiServer::base_url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void FakeAiServer::use_as_endpoint(const QByteArray &key)
{
    // The environment belongs to the whole process and is not put back by the destructor; code
    // that read these variables earlier keeps its old values.
    qputenv("ANTHROPIC_BASE_URL", base_url().toUtf8());
    qputenv("ANTHROPIC_API_KEY", key);
}

void FakeAiServer::push_text(const QString &text, std::chrono::milliseconds delay)
{
    push_raw(200, message_answer(text), "application/json", delay);
}

void FakeAiServer::push_error(int status, const QString &type, const QString &message)
{
    const nlohmann::ordered_json error = {
        {"type", "error"},
        {"error", {{"type", type.toStdString()}, {"message", message.toStdString()}}},
    };
    push_raw(status, QByteArray::fromStdString(error.dump()));
}

void FakeAiServer::push_raw(int status, const QByteArray &body, const QByteArray &content_type,
                            std::chrono::milliseconds delay)
{
    std::lock_guard lock(d->mutex);
    // The empty braces stand for no pieces and no gap; handle() takes an answer without pieces for
    // a plain one.
    d->script.push_back(Scripted{status, body, content_type, delay, {}, {}, true});
}

void FakeAiServer::push_stream(const QList<QByteArray> &pieces, std::chrono::milliseconds gap, bool finish)
{
    std::lock_guard lock(d->mutex);
    Scripted answer;
    // An empty list would make handle() send a plain JSON answer, so it is stored as one empty
    // piece and keeps the event stream's content type.
    answer.pieces = pieces.isEmpty() ? QList<QByteArray>{QByteArray()} : pieces;
    answer.gap = gap;
    answer.finish = finish;
    d->script.push_back(answer);
}

// Returns the whole stream as one array; a test may cut it anywhere for push_stream(), even inside
// an event.
QByteArray FakeAiServer::event_stream(const QString &text, int piece_chars)
{
    using json = nlohmann::ordered_json;
    const auto event = [](const char *type, const json &data) -> QByteArray {
        return QByteArray("event: ") + type + "\ndata: " + QByteArray::fromStdString(data.dump()) + "\n\n";
    };
    QByteArray out = event("message_start", {{"type", "message_start"},
                                             {"message",
                                              {{"id", "msg_fake_0002"},
                                               {"type", "message"},
                                               {"role", "assistant"},
                                               {"content", json::array()},
                                               {"model", "claude-haiku-4-5-20251001"}}}});
    out += event("content_block_start",
                 {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}});
    out += event("ping", {{"type", "ping"}});
    // piece_chars must be above 0 or the loop never advances. A text of 20 characters in pieces of
    // 8 gives deltas of 8, 8 and 4; an empty text gives none.
    for (qsizetype at = 0; at < text.size(); at += piece_chars) {
        out += event("content_block_delta",
                     {{"type", "content_block_delta"},
                      {"index", 0},
                      {"delta", {{"type", "text_delta"}, {"text", text.mid(at, piece_chars).toStdString()}}}});
    }
    out += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
    out += event("message_delta", {{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}});
    out += event("message_stop", {{"type", "message_stop"}});
    return out;
}

int FakeAiServer::streams_closed_by_client() const
{
    std::lock_guard lock(d->mutex);
    return d->closed_by_client;
}

QList<FakeAiServer::Recorded> FakeAiServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->recorded;
}

void FakeAiServer::clear_requests()
{
    std::lock_guard lock(d->mutex);
    // Queued answers and the count of closed streams stay as they are.
    d->recorded.clear();
}
