#pragma once

#include <QString>

// Backend connection settings and the application's version.
namespace config {

inline constexpr char APP_VERSION[] = "1.0.0";

struct Settings
{
    QString supabase_url;
    QString supabase_key;
};

// The settings of this process: on first use the .env file is loaded (never overriding
// a variable that is already set), then both values are read once and kept.
const Settings &settings();
inline const QString &SUPABASE_URL()
{
    return settings().supabase_url;
}
inline const QString &SUPABASE_KEY()
{
    return settings().supabase_key;
}

// Loads NAME=value lines of a .env file into the environment without overriding set
// variables. Returns false when the file can't be read. `#` starts a comment line;
// values may be wrapped in single or double quotes; `export NAME=value` is accepted.
bool load_dotenv(const QString &path);

// Loads the first .env found (current folder, then beside the executable) and reads
// the two settings from the environment, without caching.
Settings load_settings();

} // namespace config
