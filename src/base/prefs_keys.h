#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Every key of the preferences file, each with the type of its value and what it reads as
// when it is missing. The JSON names are the file's format: files written by earlier
// versions must keep reading, so a name never changes once it has shipped.
namespace prefs {

// A value for the whole device.
template <typename T>
struct Key
{
    const char *name;
    T fallback;
};

// A value per account, kept as {"<account id>": value, ...} under the name; an account
// without an entry reads as an empty value.
template <typename T>
struct AccountKey
{
    const char *name;
};

// "light", "dark" or "system"; the theme reads any other text as light.
inline const Key<QString> THEME{"theme", QStringLiteral("light")};
// The catalogue picked in Settings ("de"); nothing: follow the system's language.
inline const Key<std::optional<QString>> LOCALE{"locale", std::nullopt};
// When the update host last answered a check ("2025-03-07 14:03 UTC"); empty: never.
inline const Key<QString> LAST_UPDATE_CHECK{"last_update_check", QString()};
// The accounts that have seen the visible test notification on this device.
inline const Key<QStringList> NOTIFICATION_TEST_SHOWN{"notification_test_shown", QStringList()};
// Where the main window was when it last hid: {"x", "y", "width", "height"}; empty: never.
inline const Key<QJsonObject> WINDOW_PLACE{"window_place", QJsonObject()};
// When the notice that the application keeps running in the tray was given ("2027-01-04T07:18:04Z");
// empty: never (it is given once, the first time the window closes to the tray).
inline const Key<QString> TRAY_NOTICE_SHOWN{"tray_notice_shown", QString()};
// Spaced review on this device: {"retention": 0.70–0.97, "daily_cap": steps}; a missing or
// unreadable value reads as its default.
inline const Key<QJsonObject> REVIEW{"review", QJsonObject()};

// The account's snoozed reminders: {"<item id>": {"until": ISO time, "misses": n}}.
inline constexpr AccountKey<QJsonObject> REMINDER_SNOOZES{"reminder_snoozes"};
// What a failed restore of the account still has to take back: {"topics": [ids], "tips": [ids]}.
inline constexpr AccountKey<QJsonObject> PENDING_CLEANUP{"restore_cleanup"};
// The day each of the account's budgets without a stored start was first seen:
// {"<topic id>": "yyyy-MM-dd"}.
inline constexpr AccountKey<QJsonObject> PACE_FIRST_SEEN{"pace_first_seen"};
// The account's unsent answers to tasks and exercises, as typed: {"<item id>/<task type>": text}.
inline constexpr AccountKey<QJsonObject> ANSWER_DRAFTS{"answer_drafts"};
// The account's running or paused focus timer, as focus::FocusState writes it.
inline constexpr AccountKey<QJsonObject> FOCUS_TIMER{"focus_timer"};
// The focus rhythm: {"on": whether new timers follow it, "focus": minutes, "break": minutes};
// missing: off, 25 and 5.
inline const Key<QJsonObject> POMODORO_RHYTHM{"pomodoro_rhythm", QJsonObject()};

} // namespace prefs
