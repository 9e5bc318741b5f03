/*
 * Turns logind's PrepareForSleep signal into woke(). The constructor without a bus delegates to
 * the other one with the system bus; when the bus or the signal cannot be had, that is logged and
 * listening() stays false.
 */
#include "sync/sleep_watch.h"

#include "log.h"

#include <QDBusError>

SleepWatch::SleepWatch(QObject *parent)
    : SleepWatch(QDBusConnection::systemBus(), QString::fromLatin1(LOGIND_SERVICE), parent)
{}

SleepWatch::SleepWatch(const QDBusConnection &bus, const QString &service, QObject *parent) : QObject(parent)
{
    if (!bus.isConnected()) {
        qCInfo(lc_sync, "No system bus: a wake from sleep is noticed at the next heartbeat");
        return;
    }
    // connect() is not const, hence the copy, which refers to the same underlying connection.
    QDBusConnection connection(bus);
    m_listening = connection.connect(service, QString::fromLatin1(LOGIND_PATH), QString::fromLatin1(LOGIND_MANAGER),
                                     QStringLiteral("PrepareForSleep"), this, SLOT(_on_prepare_for_sleep(bool)));
    if (!m_listening)
        qCInfo(lc_sync, "logind's sleep signal cannot be listened to: %s",
               qUtf8Printable(connection.lastError().message()));
}

void SleepWatch::_on_prepare_for_sleep(bool sleeping)
{
    if (!sleeping)
        Q_EMIT woke();
}
