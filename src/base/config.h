#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Backend connection settings.
namespace config {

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

// The variables a .env file beside the executable or in the user's config folder may
// set: the application's own settings.
inline const QList<QByteArray> APP_SETTINGS{"SUPABASE_URL",
                                            "SUPABASE_KEY",
                                            "ANTHROPIC_API_KEY",
                                            "ANTHROPIC_BASE_URL",
                                            "TRAILWRIGHT_UPDATE_ENDPOINT",
                                            "TRAILWRIGHT_TERMS_URL",
                                            "TRAILWRIGHT_PRIVACY_URL"};
// What a .env in the folder the app was started from may set. Anyone who can leave a
// file in some folder could otherwise send the user's AI key to another address
// (ANTHROPIC_BASE_URL) or reach the programs the app starts (proxies, LD_PRELOAD).
inline const QList<QByteArray> WORKING_FOLDER_SETTINGS{"SUPABASE_URL", "SUPABASE_KEY", "ANTHROPIC_API_KEY"};

// Loads NAME=value lines of a .env file into the environment without overriding set
// variables; a name outside `allowed` is skipped with a log line (the name only).
// Returns false when the file can't be read. `#` starts a comment line; values may be
// wrapped in single or double quotes; `export NAME=value` is accepted.
bool load_dotenv(const QString &path, const QList<QByteArray> &allowed);

struct DotenvPlace
{
    QString path;
    const QList<QByteArray> *allowed;
};
// Where .env files are read, in order (an earlier file wins): the current folder
// (WORKING_FOLDER_SETTINGS), beside the executable and ~/.config/trailwright
// (APP_SETTINGS). A current folder that is one of the trusted places is trusted as such.
QList<DotenvPlace> dotenv_places();

// Loads every .env of dotenv_places() and reads the two settings from the environment,
// without caching.
Settings load_settings();

} // namespace config
