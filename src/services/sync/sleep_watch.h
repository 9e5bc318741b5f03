#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Tells when the machine wakes from sleep, from logind's PrepareForSleep(false) on the
// system bus. A socket that slept with the machine looks open until its next heartbeat
// goes unanswered; a wake is the moment to ask the backend what changed meanwhile.
// Where there is no system bus (or no logind), nothing is ever told.
class SleepWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SleepWatch)
public:
    static constexpr char LOGIND_SERVICE[] = "org.freedesktop.login1";
    static constexpr char LOGIND_PATH[] = "/org/freedesktop/login1";
    static constexpr char LOGIND_MANAGER[] = "org.freedesktop.login1.Manager";

    // Listens on the system bus for logind's signal.
    explicit SleepWatch(QObject *parent = nullptr);
    // Listens on `bus` for the signal sent by `service` (any sender when empty).
    SleepWatch(const QDBusConnection &bus, const QString &service, QObject *parent = nullptr);

    // Whether the bus was reached and the signal is listened to.
    bool listening() const { return m_listening; }

Q_SIGNALS:
    void woke();

private Q_SLOTS:
    void _on_prepare_for_sleep(bool sleeping);

private:
    bool m_listening = false;
};
