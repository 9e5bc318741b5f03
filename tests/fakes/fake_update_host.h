#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// An update host on 127.0.0.1 speaking real HTTP: it answers the version request and
// serves packages and their detached signatures from memory. Paths can be made to stall
// (the request hangs until released or the host stops) to exercise time-outs.
class FakeUpdateHost final
{
public:
    // Listening on a free port of `address` once constructed.
    explicit FakeUpdateHost(const QString &address = QStringLiteral("127.0.0.1"));
    ~FakeUpdateHost();
    FakeUpdateHost(const FakeUpdateHost &) = delete;
    FakeUpdateHost &operator=(const FakeUpdateHost &) = delete;

    static constexpr char VERSION_PATH[] = "/api/version";

    bool is_running() const;
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;
    QString version_url() const { return url(QString::fromLatin1(VERSION_PATH)); }

    // The body (and status) of the version answer.
    void set_version_answer(const QByteArray &body, int status = 200);
    // Serves `contents` at `path` (any path, the version path included).
    void set_file(const QString &path, const QByteArray &contents);
    void remove_file(const QString &path);
    void set_stalled(const QString &path, bool stalled);
    // Answers `path` with "302 Found" to `location` (any address, this host's or not).
    void set_redirect(const QString &path, const QString &location);
    // How many requests reached `path`.
    int hits(const QString &path) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
