/*
 * Merges two D-Bus signals, sleep and screen lock, into one pair of signals for being away and
 * being back. Each bus that is connected gets a proxy object owned by the watch, whose signal sets
 * or clears one bit. Listeners hear only the change between no bit and some bit.
 */
#include "focus/away_watch.h"

#include <QDBusAbstractInterface>

namespace focus {

namespace {

// Each reason needs a bit of its own, as they are combined in m_reasons.
constexpr int ASLEEP = 1;
constexpr int LOCKED = 2;

class Login1Manager final : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    Login1Manager(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 "org.freedesktop.login1.Manager", bus, parent)
    {}

Q_SIGNALS:
    // QDBusAbstractInterface subscribes to the bus signal by this name and signature, so both must
    // match what the service sends.
    void PrepareForSleep(bool start);
};

class ScreenSaver final : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    ScreenSaver(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
                                 "org.freedesktop.ScreenSaver", bus, parent)
    {}

Q_SIGNALS:
    void ActiveChanged(bool active);
};

} // namespace

AwayWatch::AwayWatch(const QDBusConnection &system_bus, const QDBusConnection &session_bus, QObject *parent)
    : QObject(parent)
{
    if (system_bus.isConnected()) {
        auto *login = new Login1Manager(system_bus, this);
        connect(login, &Login1Manager::PrepareForSleep, this, [this](bool start) { set_reason(ASLEEP, start); });
    }
    if (session_bus.isConnected()) {
        auto *saver = new ScreenSaver(session_bus, this);
        connect(saver, &ScreenSaver::ActiveChanged, this, [this](bool active) { set_reason(LOCKED, active); });
    }
}

AwayWatch::~AwayWatch() = default;

// Locking, sleeping, waking and unlocking take the bits through 2, 3, 2, 0: one away_began at the
// start and one away_ended at the end. A repeated report changes nothing and stays silent.
void AwayWatch::set_reason(int reason, bool on)
{
    const bool was_away = m_reasons != 0;
    m_reasons = on ? (m_reasons | reason) : (m_reasons & ~reason);
    const bool away = m_reasons != 0;
    if (away && !was_away)
        Q_EMIT away_began();
    else if (!away && was_away)
        Q_EMIT away_ended();
}

} // namespace focus

#include "away_watch.moc"
