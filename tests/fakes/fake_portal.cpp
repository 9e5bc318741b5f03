/*
 * Serves a fixed colour scheme over D-Bus so that code reading the desktop setting can be tested.
 * start() connects, starts the thread, moves the settings object there and registers the object
 * before the service name. Read calls then run on that thread with a value set at construction, so
 * they need no lock. The destructor stops the thread and disconnects whether or not start()
 * succeeded.
 */
#include "fakes/fake_portal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusVariant>
#include <QMetaObject>

namespace {

// Fixed for the process, so two portals alive at once would share one connection.
constexpr char CONNECTION_NAME[] = "tw-fake-portal";
constexpr char SERVICE[] = "org.freedesktop.portal.Desktop";

class PortalSettings final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit PortalSettings(uint scheme) : m_scheme(scheme) {}

public Q_SLOTS:
    // Like the real portal: a variant holding a variant holding the uint32.
    QDBusVariant Read(const QString &name_space, const QString &key)
    {
        if (name_space == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_scheme))));
        // Other keys get an empty string in a single variant, not a D-Bus error.
        return QDBusVariant(QVariant(QString()));
    }

private:
    // Unsigned so that it travels as a uint32.
    uint m_scheme;
};

} // namespace

FakePortal::FakePortal(uint color_scheme, QObject *parent) : QObject(parent), m_color_scheme(color_scheme) {}

FakePortal::~FakePortal()
{
    if (m_started) {
        QDBusConnection bus{QLatin1String(CONNECTION_NAME)};
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        bus.unregisterService(QLatin1String(SERVICE));
        // The object lives on m_thread, so its deletion is handed to that thread and cannot
        // overlap a Read there.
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
    auto *service = new PortalSettings(m_color_scheme);
    service->moveToThread(&m_thread);
    m_service = service;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), service,
                            QDBusConnection::ExportAllSlots))
        return false;
    // Fails when another connection already owns the name.
    m_started = bus.registerService(QLatin1String(SERVICE));
    return m_started;
}

#include "fake_portal.moc"
