/*
 * Serves answers over HTTP from maps keyed by path. Requests run through serve() on the library's
 * threads while the test's thread changes the maps through the setters, with one mutex for both. A
 * stall is looked at first, then a redirect, then a stored answer; a path with none of these gets
 * a 404. The destructor wakes stalled requests before it stops the server and joins the listening
 * thread.
 */
#include "fake_update_host.h"

#include "fakes/kept_connections.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

struct FakeUpdateHost::State
{
    httplib::Server server;
    std::thread thread;
    int port = -1;

    mutable std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    std::map<std::string, std::pair<int, std::string>> answers; // path -> status, body
    std::set<std::string> stalled;
    std::map<std::string, std::string> redirects; // path -> Location
    std::map<std::string, int> hits;

    void serve(const httplib::Request &request, httplib::Response &response)
    {
        std::unique_lock lock(mutex);
        // Counted before the stall and the lookups, so hits() includes requests still hanging and
        // those that end in a 404.
        ++hits[request.path];
        // Holds the connection open without a byte; a client must give up on its own.
        released.wait_for(lock, std::chrono::seconds(60), [&] { return stopping || !stalled.count(request.path); });
        // A path that isn't stalled passes the wait at once. One still stalled after the 60
        // seconds is answered as usual.
        if (stopping)
            return;
        // A redirect hides an answer stored for the same path, and no setter takes it away again.
        if (const auto moved = redirects.find(request.path); moved != redirects.end()) {
            response.status = 302;
            response.set_header("Location", moved->second);
            response.set_content("moved", "text/plain");
            return;
        }
        const auto found = answers.find(request.path);
        if (found == answers.end()) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        response.status = found->second.first;
        response.set_content(found->second.second,
                             request.path == VERSION_PATH ? "application/json" : "application/octet-stream");
    }
};

FakeUpdateHost::FakeUpdateHost(const QString &address) : m_state(std::make_unique<State>())
{
    // The handlers keep this plain pointer; it stays valid because the destructor joins the thread
    // before the state is freed.
    State *state = m_state.get();
    // The pattern takes any path, so unknown ones reach serve() too and are counted there.
    state->server.Get(".*", [state](const httplib::Request &request, httplib::Response &response) {
        state->serve(request, response);
    });
    // A failed bind leaves the port below 1 and no thread running. The constructor doesn't throw,
    // so callers learn of it from is_running().
    state->port = state->server.bind_to_any_port(address.toStdString());
    if (state->port > 0) {
        state->thread = std::thread([state] { state->server.listen_after_bind(); });
        // stop() does nothing until the listening loop runs: a host destroyed before that
        // would leave its thread listening forever and the destructor waiting for it.
        while (!state->server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeUpdateHost::~FakeUpdateHost()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->released.notify_all();
    fake_http::end_kept_connections(m_state->port);
    m_state->server.stop();
    // Not joinable when the bind failed, as no thread was started.
    if (m_state->thread.joinable())
        m_state->thread.join();
}

bool FakeUpdateHost::is_running() const
{
    return m_state->port > 0;
}

QString FakeUpdateHost::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_state->port) + path;
}

void FakeUpdateHost::set_version_answer(const QByteArray &body, int status)
{
    std::lock_guard lock(m_state->mutex);
    // The version answer shares the map with the files, so a later set_file() on that path
    // replaces it.
    m_state->answers[VERSION_PATH] = {status, body.toStdString()};
}

void FakeUpdateHost::set_file(const QString &path, const QByteArray &contents)
{
    std::lock_guard lock(m_state->mutex);
    m_state->answers[path.toStdString()] = {200, contents.toStdString()};
}

void FakeUpdateHost::remove_file(const QString &path)
{
    std::lock_guard lock(m_state->mutex);
    // The path answers 404 from now on, unless it has a redirect; its stall and hit count stay.
    m_state->answers.erase(path.toStdString());
}

void FakeUpdateHost::set_redirect(const QString &path, const QString &location)
{
    std::lock_guard lock(m_state->mutex);
    m_state->redirects[path.toStdString()] = location.toStdString();
}

void FakeUpdateHost::set_stalled(const QString &path, bool stalled)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (stalled)
            m_state->stalled.insert(path.toStdString());
        else
            m_state->stalled.erase(path.toStdString());
    }
    // Wakes all waiting requests; each tests its own path again and goes back to waiting if that
    // is still stalled.
    m_state->released.notify_all();
}

int FakeUpdateHost::hits(const QString &path) const
{
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->hits.find(path.toStdString());
    return found == m_state->hits.end() ? 0 : found->second;
}
