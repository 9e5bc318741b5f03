#pragma once

#include <QDBusConnection>
#include <QObject>

namespace focus {

// Tells when the machine goes to sleep or the session is locked, and when it is back, as
// far as the platform says so: logind's PrepareForSleep on the system bus and the
// screen saver's ActiveChanged on the session bus. Where neither is there, it stays
// silent (the focus timer's gap question covers that).
class AwayWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AwayWatch)
public:
    AwayWatch(const QDBusConnection &system_bus, const QDBusConnection &session_bus, QObject *parent = nullptr);
    ~AwayWatch() override;

Q_SIGNALS:
    void away_began();
    void away_ended();

private:
    void set_reason(int reason, bool on);

    int m_reasons = 0; // asleep and locked, as bits: away while any is set
};

} // namespace focus
