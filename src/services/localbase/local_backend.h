#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The local backend of an installed program: when no Supabase project is configured, the
// program starts the backend it ships (a PostgreSQL cluster behind the localbase server)
// in the user's data folder, the way scripts/run.sh does from a checkout, and stops it
// when it quits for good. The start logic is the shipped localbase.sh: one script keeps
// the cluster's layout, its permissions and its upgrades for both.
namespace local_backend {

struct Setup
{
    QString script;     // localbase.sh
    QString server;     // the localbase binary
    QString schema_dir; // bootstrap.sql and migrations/
    QString data_dir;   // the cluster's and the server's data folder
    QStringList extra_args;
};

enum class Outcome { Started, PostgresMissing, Failed };

struct StartResult
{
    Outcome outcome = Outcome::Failed;
    QString url;
    QString key;
    // Where the backend writes what went wrong.
    QString log_path;
};

// ${XDG_DATA_HOME:-~/.local/share}/trailwright/localbase, as scripts/run.sh uses.
QString default_data_dir();

// What to start for this user: the installation's shipped backend when there is one and
// no Supabase project is configured (SUPABASE_URL in the environment or a .env file);
// nothing otherwise.
std::optional<Setup> shipped_setup();

// Starts the backend and waits until it answers (initdb on first use takes seconds).
// Blocking: run it on a worker.
StartResult start(const Setup &setup, std::chrono::milliseconds limit = std::chrono::minutes(3));
// Stops the server and the cluster; whether the script said it did. Blocking.
bool stop(const Setup &setup);

} // namespace local_backend
