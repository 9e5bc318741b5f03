/*
 * Exports an object as the desktop notification service over a named bus connection of its own.
 * Its slots run on a worker thread for incoming D-Bus calls, while the test thread reads the
 * records and changes the behaviour directly, both under the object's mutex. Signals to the client
 * are sent straight through the connection and do not involve the object. Construction starts the
 * thread, moves the object there and then registers it; destruction unregisters first and deletes
 * the object once the thread has ended.
 */
#include "fakes/fake_notification_daemon.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace fakes {

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");

// ExportAllSlots makes the slots below the D-Bus interface, so their names, parameter types and
// parameter order are what clients call; changing one changes the protocol. The class info sets
// the interface name, which Qt would otherwise derive from the class name.
class NotificationsObject final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QMutex mutex;
    QList<RecordedNotification> received;
    bool failing = false;
    QStringList capabilities{QStringLiteral("body")};
    QString server_name = QStringLiteral("fake-notification-daemon");
    QList<uint> closed;
    // The last id given out. Ids start at 1, since 0 in replaces_id means that nothing is
    // replaced.
    uint last_id = 0;

public Q_SLOTS:
    // With last_id at 2, replaces_id 1 answers 1 and leaves last_id alone, while 0 or an unknown 9
    // answers 3. A replacement is appended as another record, so the earlier one stays visible to
    // the test.
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout)
    {
        Q_UNUSED(app_icon)
        Q_UNUSED(hints)
        Q_UNUSED(expire_timeout)
        QMutexLocker lock(&mutex);
        // The failed call is recorded with id 0. sendErrorReply() takes the place of the normal
        // reply, so the returned 0 does not reach the client.
        if (failing) {
            received.append(RecordedNotification{app_name, summary, body, actions, replaces_id, 0});
            sendErrorReply(QDBusError::Failed, QStringLiteral("the fake daemon was told to fail"));
            return 0;
        }
        // A replaced notification keeps its id, as real servers do.
        const uint id = replaces_id != 0 && replaces_id <= last_id ? replaces_id : ++last_id;
        received.append(RecordedNotification{app_name, summary, body, actions, replaces_id, id});
        return id;
    }

    // Keeps answering while `failing` is set.
    QStringList GetCapabilities()
    {
        QMutexLocker lock(&mutex);
        return capabilities;
    }

    // Qt sends the return value first and then the reference parameters, so the reply holds name,
    // vendor, version and spec version in that order.
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        QMutexLocker lock(&mutex);
        if (failing)
            sendErrorReply(QDBusError::Failed, QStringLiteral("the fake daemon was told to fail"));
        return server_name;
    }

    // Records the id without checking it and sends no NotificationClosed signal; close_by_user()
    // does that.
    void CloseNotification(uint id)
    {
        QMutexLocker lock(&mutex);
        closed.append(id);
    }
};

// Gives each daemon a new connection name, because connecting under a name in use would return the
// existing connection. Relaxed order is enough, as only uniqueness counts.
QAtomicInt connection_counter;

} // namespace

struct FakeNotificationDaemon::Impl
{
    QThread thread;
    NotificationsObject *object = nullptr;
    QString connection_name;
    bool registered = false;
};

FakeNotificationDaemon::FakeNotificationDaemon() : m_impl(std::make_unique<Impl>())
{
    m_impl->connection_name =
        QStringLiteral("fake-notification-daemon-%1").arg(connection_counter.fetchAndAddRelaxed(1));
    // Its own connection: a call from the client's connection really crosses the bus.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_impl->connection_name);
    // Its own thread: the client may block the test's main thread on a Notify call.
    m_impl->thread.start();
    // Has no parent, because Qt refuses to move an object with a parent to another thread; the
    // destructor deletes it. It exists even without a bus, so the accessors need no null check.
    m_impl->object = new NotificationsObject;
    m_impl->object->moveToThread(&m_impl->thread);
    if (bus.isConnected()) {
        // The object goes first, so a client that sees the service name also finds the object
        // behind it.
        m_impl->registered =
            bus.registerObject(PATH, m_impl->object, QDBusConnection::ExportAllSlots) && bus.registerService(SERVICE);
    }
}

FakeNotificationDaemon::~FakeNotificationDaemon()
{
    {
        // The inner scope drops this handle before disconnectFromBus(), since a connection stays
        // open while handles to it remain.
        QDBusConnection bus(m_impl->connection_name);
        bus.unregisterService(SERVICE);
        bus.unregisterObject(PATH);
    }
    QDBusConnection::disconnectFromBus(m_impl->connection_name);
    m_impl->thread.quit();
    m_impl->thread.wait();
    // Deleted after wait(), when no slot can still be running on it.
    delete m_impl->object;
}

bool FakeNotificationDaemon::is_registered() const
{
    return m_impl->registered;
}

QList<RecordedNotification> FakeNotificationDaemon::notifications() const
{
    QMutexLocker lock(&m_impl->object->mutex);
    return m_impl->object->received;
}

int FakeNotificationDaemon::count() const
{
    QMutexLocker lock(&m_impl->object->mutex);
    return int(m_impl->object->received.size());
}

// Leaves last_id and the closed ids as they are, so numbering goes on after a clear.
void FakeNotificationDaemon::clear()
{
    QMutexLocker lock(&m_impl->object->mutex);
    m_impl->object->received.clear();
}

void FakeNotificationDaemon::set_failing(bool failing)
{
    QMutexLocker lock(&m_impl->object->mutex);
    m_impl->object->failing = failing;
}

void FakeNotificationDaemon::set_capabilities(const QStringList &capabilities)
{
    QMutexLocker lock(&m_impl->object->mutex);
    m_impl->object->capabilities = capabilities;
}

void FakeNotificationDaemon::set_server_name(const QString &name)
{
    QMutexLocker lock(&m_impl->object->mutex);
    m_impl->object->server_name = name;
}

QList<uint> FakeNotificationDaemon::closed() const
{
    QMutexLocker lock(&m_impl->object->mutex);
    return m_impl->object->closed;
}

// SERVICE is passed as the interface name here; the two are the same string. The id is not checked
// against the recorded notifications.
void FakeNotificationDaemon::invoke_action(uint id, const QString &key)
{
    QDBusConnection bus(m_impl->connection_name);
    QDBusMessage invoked = QDBusMessage::createSignal(PATH, SERVICE, QStringLiteral("ActionInvoked"));
    invoked << id << key;
    bus.send(invoked);
}

void FakeNotificationDaemon::close_by_user(uint id)
{
    QDBusConnection bus(m_impl->connection_name);
    QDBusMessage closed = QDBusMessage::createSignal(PATH, SERVICE, QStringLiteral("NotificationClosed"));
    // The explicit uint matters: a plain int would be sent as a signed D-Bus type and change the
    // signal's signature.
    closed << id << uint(2);
    bus.send(closed);
}

} // namespace fakes

#include "fake_notification_daemon.moc"
