#pragma once

#include <functional>
#include <optional>

class QObject;
class QVariant;

// The desktop portal's light or dark preference: org.freedesktop.portal.Settings, namespace
// org.freedesktop.appearance, key color-scheme. GNOME, KDE and other Linux desktops tell
// applications through it which appearance the user chose, and announce each switch.
// The theme asks it on Linux and FreeBSD only. The same portal tells whether the desktop
// wants animations at all.
namespace theme::portal_appearance {

// Whether a color-scheme value means dark. The value is a uint32: 1 = prefer dark,
// 0 = no preference and 2 = prefer light (both light here). Nothing for a value of any
// other type, once the variants around it are unwrapped.
std::optional<bool> scheme_is_dark(const QVariant &value);

// Asks the portal now, waiting at most timeout_ms for its answer; nothing when there is no
// session bus, no portal or no readable answer.
std::optional<bool> read_is_dark(int timeout_ms);

// Calls on_switch(is_dark) on the context object's thread each time the portal announces
// a new colour scheme, for as long as the context lives; other settings and values that
// are no colour scheme are ignored. Subscribing sends the bus one request and waits for
// no answer. False when there is no session bus.
bool watch(QObject *context, std::function<void(bool is_dark)> on_switch);

// Whether an enable-animations value (org.gnome.desktop.interface, a boolean) lets
// animations run; nothing for a value of another type.
std::optional<bool> animations_value(const QVariant &value);

// Asks the portal whether the desktop wants animations, without waiting for the answer,
// and follows each change it announces: on_value(enabled) on the context object's thread,
// for as long as the context lives. False when there is no session bus.
bool follow_animations(QObject *context, std::function<void(bool enabled)> on_value);

} // namespace theme::portal_appearance
