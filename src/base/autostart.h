#pragma once

#include <QString>

// Starting the program at login: an XDG autostart entry in the user's config folder
// (${XDG_CONFIG_HOME:-~/.config}/autostart) that runs it with --hidden, so reminders keep
// their schedule after a reboot while the window waits in the tray. The entry is the
// setting: there is no other record of it.
namespace autostart {

inline constexpr char HIDDEN_OPTION[] = "--hidden";

QString entry_path();
bool is_enabled();
// Writes or removes the entry; whether the entry now is as asked.
bool set_enabled(bool enabled);

// The entry's text for starting `program` hidden.
QString entry_text(const QString &program);
// `argument` as one argument of an Exec line (quoted and escaped where needed).
QString exec_argument(const QString &argument);
// What to start: the AppImage when running from one, else this executable.
QString program_path();

} // namespace autostart
