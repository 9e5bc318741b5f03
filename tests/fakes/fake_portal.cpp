/*
 * Puts an object that answers Read for the colour scheme on the session bus, under the portal's
 * service name and path. start() opens a named connection, moves the object to a worker thread and
 * claims the name. The scheme and the read count are atomics held by FakePortal and shared by
 * reference, so the worker thread has to end before they go, which the destructor sees to.
 */
#include "fakes/fake_portal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaObject>

namespace {

constexpr char CONNECTION_NAME[] = "tw-fake-portal";
constexpr char SERVICE[] = "org.freedesktop.portal.Desktop";
constexpr char PATH[] = "/org/freedesktop/portal/desktop";
constexpr char INTERFACE[] = "org.freedesktop.portal.Settings";
constexpr char APPEARANCE[] = "org.freedesktop.appearance";
constexpr char COLOR_SCHEME[] = "color-scheme";

class PortalSettings final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    PortalSettings(const std::atomic<uint> &scheme, std::atomic<int> &reads) : m_scheme(scheme), m_reads(reads) {}

public Q_SLOTS:
    // Like the real portal: a variant holding a variant holding the uint32.
    QDBusVariant Read(const QString &name_space, const QString &key)
    {
        if (name_space == QLatin1String(APPEARANCE) && key == QLatin1String(COLOR_SCHEME)) {
            ++m_reads;
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_scheme.load()))));
        }
        // Other settings get an empty string, not a D-Bus error, and are not counted as reads.
        return QDBusVariant(QVariant(QString()));
    }

private:
    const std::atomic<uint> &m_scheme;
    std::atomic<int> &m_reads;
};

} // namespace

FakePortal::FakePortal(uint color_scheme, QObject *parent) : QObject(parent), m_color_scheme(color_scheme) {}

FakePortal::~FakePortal()
{
    if (m_started) {
        QDBusConnection bus{QLatin1String(CONNECTION_NAME)};
        bus.unregisterObject(QLatin1String(PATH));
        bus.unregisterService(QLatin1String(SERVICE));
        // The object lives in the worker thread, so its deletion is queued there; a finishing
        // QThread still carries out pending deferred deletions.
        QMetaObject::invokeMethod(m_service, &QObject::deleteLater);
    }
    m_thread.quit();
    m_thread.wait();
    QDBusConnection::disconnectFromBus(QLatin1String(CONNECTION_NAME));
}

bool FakePortal::start()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QLatin1String(CONNECTION_NAME));
    if (!bus.isConnected())
        return false;
    m_thread.start();
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    auto *service = new PortalSettings(m_color_scheme, m_reads);
    service->moveToThread(&m_thread);
    m_service = service;
    // The object is registered before the name is claimed, so a client that sees the name appear
    // finds the object behind it.
    if (!bus.registerObject(QLatin1String(PATH), service, QDBusConnection::ExportAllSlots))
        return false;
    m_started = bus.registerService(QLatin1String(SERVICE));
    return m_started;
}

void FakePortal::set_color_scheme(uint color_scheme)
{
    // Stored before the signal goes out, so a client that answers the signal with a Read gets the
    // new value.
    m_color_scheme = color_scheme;
    send_setting_changed({QLatin1String(APPEARANCE), QLatin1String(COLOR_SCHEME),
                          QVariant::fromValue(QDBusVariant(QVariant::fromValue(color_scheme)))});
}

void FakePortal::send_setting_changed(const QVariantList &arguments)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(PATH), QLatin1String(INTERFACE), QStringLiteral("SettingChanged"));
    signal.setArguments(arguments);
    QDBusConnection(QLatin1String(CONNECTION_NAME)).send(signal);
}

#include "fake_portal.moc"
