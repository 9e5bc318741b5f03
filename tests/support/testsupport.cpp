/*
 * Gives a test process its own home folder and its backend settings. The home path sits in one
 * static string, which isolate_home() fills once; the backend values are read from the env file
 * again on each call.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <filesystem>

namespace testsupport {

namespace {

QString &home_storage()
{
    static QString home;
    return home;
}

void remove_home()
{
    if (!home_storage().isEmpty())
        std::filesystem::remove_all(home_storage().toStdString());
}

QString env_value(const QString &name)
{
    QFile file(qEnvironmentVariable("TW_LOCALBASE_ENV"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The "=" is part of the match, so a longer name that starts with `name` is not taken for
        // it.
        if (line.startsWith(name + QLatin1Char('=')))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

} // namespace

void isolate_home()
{
    if (!home_storage().isEmpty())
        return;
    // mkdtemp() replaces the six X in place, so `made` points into `pattern` and is valid only as
    // long as it.
    QByteArray pattern = QDir::tempPath().toUtf8() + "/tw-home-XXXXXX";
    const char *made = ::mkdtemp(pattern.data());
    if (!made)
        std::abort();
    home_storage() = QString::fromUtf8(made);
    qputenv("HOME", made);
    qputenv("XDG_CONFIG_HOME", QByteArray(made) + "/.config");
    qputenv("XDG_DATA_HOME", QByteArray(made) + "/.local/share");
    qputenv("XDG_CACHE_HOME", QByteArray(made) + "/.cache");
    // Registered after the static string was constructed, so remove_home() runs before that string
    // is destroyed.
    std::atexit(remove_home);
}

QString home_dir()
{
    return home_storage();
}

QString localbase_url()
{
    return env_value(QStringLiteral("SUPABASE_URL"));
}

QString localbase_key()
{
    return env_value(QStringLiteral("SUPABASE_KEY"));
}

QString localbase_admin_token()
{
    return env_value(QStringLiteral("LOCALBASE_ADMIN_TOKEN"));
}

bool load_localbase_env()
{
    const QString url = localbase_url();
    const QString key = localbase_key();
    if (url.isEmpty() || key.isEmpty())
        return false;
    qputenv("SUPABASE_URL", url.toUtf8());
    qputenv("SUPABASE_KEY", key.toUtf8());
    return true;
}

QString source_path(const QString &relative)
{
    return QStringLiteral(TRAILWRIGHT_SOURCE_DIR "/") + relative;
}

} // namespace testsupport
