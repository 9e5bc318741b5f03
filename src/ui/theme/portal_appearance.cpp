#include "theme/portal_appearance.h"

#include "log.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace theme::portal_appearance {

namespace {

constexpr char SERVICE[] = "org.freedesktop.portal.Desktop";
constexpr char PATH[] = "/org/freedesktop/portal/desktop";
constexpr char INTERFACE[] = "org.freedesktop.portal.Settings";
constexpr char NAMESPACE[] = "org.freedesktop.appearance";
constexpr char KEY[] = "color-scheme";

} // namespace

std::optional<bool> scheme_is_dark(const QVariant &value)
{
    QVariant inner = value;
    // Read wraps the value in a variant of a variant, SettingChanged in one.
    for (int depth = 0; depth < 3 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    // Strict on the type: a string "1" or a boolean is no answer of a portal.
    if (inner.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    return inner.toUInt() == 1;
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

bool watch(QObject *context, std::function<void(bool is_dark)> on_switch)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Qt's D-Bus relay checks the signal's argument types against registered ones; until
    // QDBusVariant is registered, it connects nothing and says nothing.
    qRegisterMetaType<QDBusVariant>();
    auto *settings = new SettingsSignals(bus, context);
    QObject::connect(
        settings, &SettingsSignals::SettingChanged, context,
        [on_switch = std::move(on_switch)](const QString &name_space, const QString &key, const QDBusVariant &value) {
            if (name_space != QLatin1String(NAMESPACE) || key != QLatin1String(KEY))
                return;
            const std::optional<bool> dark = scheme_is_dark(value.variant());
            if (!dark) {
                qCInfo(lc_ui) << "ignored a desktop colour scheme that is no uint32 but"
                              << value.variant().metaType().name();
                return;
            }
            on_switch(*dark);
        });
    return true;
}

} // namespace theme::portal_appearance

#include "portal_appearance.moc"
