#include "theme/portal_appearance.h"

#include "log.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QVariant>

namespace theme::portal_appearance {

namespace {

constexpr char SERVICE[] = "org.freedesktop.portal.Desktop";
constexpr char PATH[] = "/org/freedesktop/portal/desktop";
constexpr char INTERFACE[] = "org.freedesktop.portal.Settings";
constexpr char NAMESPACE[] = "org.freedesktop.appearance";
constexpr char KEY[] = "color-scheme";
constexpr char INTERFACE_NAMESPACE[] = "org.gnome.desktop.interface";
constexpr char ANIMATIONS_KEY[] = "enable-animations";

// A value as Read (a variant of a variant) or SettingChanged (a variant) gives it.
QVariant unwrapped(const QVariant &value)
{
    QVariant inner = value;
    for (int depth = 0; depth < 3 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    return inner;
}

} // namespace

std::optional<bool> scheme_is_dark(const QVariant &value)
{
    const QVariant inner = unwrapped(value);
    // Strict on the type: a string "1" or a boolean is no answer of a portal.
    if (inner.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    return inner.toUInt() == 1;
}

std::optional<bool> animations_value(const QVariant &value)
{
    const QVariant inner = unwrapped(value);
    if (inner.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return inner.toBool();
}

namespace {

// The portal's change signal. Its signal is the D-Bus one, name for name. No service name:
// the signal is matched by path and interface alone, so subscribing never waits for the
// bus to name the portal's owner, and a portal started (or restarted) later is heard too.
class SettingsSignals final : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    SettingsSignals(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(QString(), QLatin1String(PATH), INTERFACE, bus, parent)
    {}

Q_SIGNALS:
    void SettingChanged(const QString &name_space, const QString &key, const QDBusVariant &value);
};

} // namespace

std::optional<bool> read_is_dark(int timeout_ms)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(SERVICE), QLatin1String(PATH),
                                                       QLatin1String(INTERFACE), QStringLiteral("Read"));
    call << QLatin1String(NAMESPACE) << QLatin1String(KEY);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeout_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return scheme_is_dark(reply.arguments().constFirst());
}

namespace {

// Calls on_value with each new value of the setting `key` of `name_space` the portal
// announces, while the context lives.
bool watch_setting(QObject *context, const char *name_space, const char *key,
                   std::function<void(const QVariant &value)> on_value)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Qt's D-Bus relay checks the signal's argument types against registered ones; until
    // QDBusVariant is registered, it connects nothing and says nothing.
    qRegisterMetaType<QDBusVariant>();
    auto *settings = new SettingsSignals(bus, context);
    QObject::connect(settings, &SettingsSignals::SettingChanged, context,
                     [name_space, key, on_value = std::move(on_value)](
                         const QString &changed_space, const QString &changed_key, const QDBusVariant &value) {
                         if (changed_space == QLatin1String(name_space) && changed_key == QLatin1String(key))
                             on_value(value.variant());
                     });
    return true;
}

} // namespace

bool watch(QObject *context, std::function<void(bool is_dark)> on_switch)
{
    return watch_setting(context, NAMESPACE, KEY, [on_switch = std::move(on_switch)](const QVariant &value) {
        const std::optional<bool> dark = scheme_is_dark(value);
        if (!dark) {
            qCInfo(lc_ui) << "ignored a desktop colour scheme that is no uint32 but" << value.metaType().name();
            return;
        }
        on_switch(*dark);
    });
}

bool follow_animations(QObject *context, std::function<void(bool enabled)> on_value)
{
    const auto told = [on_value](const QVariant &value) {
        if (const std::optional<bool> enabled = animations_value(value))
            on_value(*enabled);
    };
    if (!watch_setting(context, INTERFACE_NAMESPACE, ANIMATIONS_KEY, told))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(SERVICE), QLatin1String(PATH),
                                                       QLatin1String(INTERFACE), QStringLiteral("Read"));
    call << QLatin1String(INTERFACE_NAMESPACE) << QLatin1String(ANIMATIONS_KEY);
    // Asked without waiting: start-up never stands still for the portal.
    auto *answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), context);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, context, [answer, told] {
        const QDBusMessage reply = answer->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            told(reply.arguments().constFirst());
        answer->deleteLater();
    });
    return true;
}

} // namespace theme::portal_appearance

#include "portal_appearance.moc"
