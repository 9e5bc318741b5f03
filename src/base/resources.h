#pragma once

#include <QString>

// Where the data files that ship with the application live: the locale catalogues and
// the icons. Installed builds keep them in <prefix>/share/trailwright; a build tree
// finds them in the source tree it was configured from.
namespace resources {

// Folder holding <code>.json catalogues.
QString locales_dir();
// Folder holding the icon files (check.svg, chevron-*.svg, app_icon.png).
QString icons_dir();
// Absolute path of one icon file, written with forward slashes.
QString icon_path(const QString &file_name);
// Folder of the running executable (works before the application object exists).
QString executable_dir();

// The local backend an installation ships: its folder (<prefix>/lib/trailwright, with the
// server `localbase` and its start script `localbase.sh`) and the schema it applies
// (<prefix>/share/trailwright/localbase: bootstrap.sql and migrations/), both found
// relative to the executable. Empty when this is no installation that ships one (a build
// tree: scripts/run.sh starts the backend there).
QString shipped_localbase_dir();
QString shipped_localbase_schema_dir();

} // namespace resources
