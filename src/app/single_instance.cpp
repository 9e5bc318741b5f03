/*
 * Uses a lock file to decide which start is the running program and a local socket to carry
 * requests from the others. The start whose claim() succeeds keeps the lock and the server for the
 * object's lifetime; one that fails uses the same object to send a single line and finish. On the
 * receiving side each connection yields one request, which becomes a signal. Both sides derive the
 * file names from the same folder and user id, so they must be constructed with the same `dir`.
 */
#include "single_instance.h"

#include "log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

constexpr int READ_WAIT_MS = 2000;

QString base_name()
{
    // The user id keeps users apart even when the folder falls back to the shared temporary one.
    return QStringLiteral("trailwright-%1").arg(::getuid());
}

} // namespace

SingleInstance::SingleInstance(const QString &dir, QObject *parent) : QObject(parent), m_dir(dir)
{
    if (m_dir.isEmpty()) // owner-only: $XDG_RUNTIME_DIR, or a private folder Qt makes
        m_dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (m_dir.isEmpty())
        m_dir = QDir::tempPath();
    QDir().mkpath(m_dir);
}

SingleInstance::~SingleInstance()
{
    // The lock member is released after this body, but the server, a child object, is deleted
    // later still. Closing it here stops the listening before another start can take the lock.
    if (m_server)
        m_server->close();
}

QString SingleInstance::lock_path() const
{
    return m_dir + QLatin1Char('/') + base_name() + QStringLiteral(".lock");
}

QString SingleInstance::server_name() const
{
    return m_dir + QLatin1Char('/') + base_name() + QStringLiteral(".socket");
}

bool SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(lock_path());
    // Never stale by age: only a lock whose process is gone is taken over (QLockFile
    // checks the process id and name it recorded).
    m_lock->setStaleLockTime(0);
    // A zero timeout makes this a single attempt, so a later start learns at once that it must
    // hand over.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a crashed run would make listen() fail; the lock says it is ours.
    QLocalServer::removeServer(server_name());
    // A failure to listen still counts as a successful claim: the lock alone decides who runs, and
    // later starts then fail to hand over.
    if (!m_server->listen(server_name()))
        qCWarning(lc_ui, "Later starts cannot reach this one: %s", qUtf8Printable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::on_connection);
    return true;
}

bool SingleInstance::hand_over(const char *request, int wait_ms)
{
    return send(QByteArray(request), wait_ms);
}

bool SingleInstance::hand_over_import(const QStringList &paths, int wait_ms)
{
    // JSON keeps a path's spaces, quotes and line breaks inside the one request line.
    return send(QByteArray(IMPORT) + ' ' +
                    QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact),
                wait_ms);
}

bool SingleInstance::send(const QByteArray &line, int wait_ms)
{
    // One deadline covers connecting and writing: of 5000 ms, a connection made after 3000 leaves
    // 2000 for the write.
    const QDeadlineTimer deadline(wait_ms);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(server_name());
        // The wait is at least 1 ms, and expiry is checked only after an attempt, so even a zero
        // `wait_ms` tries once.
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired()) {
            qCWarning(lc_ui, "Trailwright already runs for this user but does not answer");
            return false;
        }
        QThread::msleep(50); // the running program may not be listening yet
    }
    // The newline ends the request; the receiver does nothing until it has a whole line.
    socket.write(line + '\n');
    // True means the bytes were written to the socket, not that the running program has acted on
    // them.
    const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    socket.disconnectFromServer();
    // The disconnection may already be complete, and waiting on an unconnected socket only
    // produces a warning.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(READ_WAIT_MS);
    return sent;
}

void SingleInstance::on_connection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read_request = [this, socket] {
            // A partial line stays buffered in the socket until a later readyRead completes it.
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine().trimmed();
            // Disconnecting may schedule the socket's deletion, but deleteLater defers that to the
            // event loop, and the request has already been copied out.
            socket->disconnectFromServer();
            on_request(request);
        };
        connect(socket, &QLocalSocket::readyRead, this, read_request);
        read_request(); // what arrived before the connection was taken
    }
}

void SingleInstance::on_request(const QByteArray &request)
{
    // The prefix includes the space, so a bare "import" is not an import request and ends in the
    // branch below, which ignores it.
    const QByteArray import_prefix = QByteArray(IMPORT) + ' ';
    if (!request.startsWith(import_prefix)) {
        qCInfo(lc_ui, "A later start asked for %s", request == RAISE ? "the window" : "nothing");
        if (request == RAISE)
            Q_EMIT raise_requested();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument files = QJsonDocument::fromJson(request.mid(import_prefix.size()), &error);
    QStringList paths;
    // A document that is not an array yields an empty one here, so looping before the error check
    // is harmless. Unusable entries are dropped singly: ["/a.md", 3, ""] still imports /a.md.
    for (const QJsonValue &file : files.array()) {
        if (file.isString() && !file.toString().isEmpty())
            paths << file.toString();
    }
    if (error.error != QJsonParseError::NoError || !files.isArray() || paths.isEmpty()) {
        qCWarning(lc_ui, "A later start asked to import, but named no file readably");
        return;
    }
    qCInfo(lc_ui, "A later start asked to import %lld file(s)", static_cast<long long>(paths.size()));
    Q_EMIT import_requested(paths);
}
