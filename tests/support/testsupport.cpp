#include "testsupport.h"

#include "cleanup_on_exit.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace testsupport {

namespace {

// The test's own folder: home/ is HOME, tmp/ is TMPDIR.
QByteArray &folder_storage()
{
    static QByteArray folder;
    return folder;
}

QString &home_storage()
{
    static QString home;
    return home;
}

void remove_folder()
{
    if (folder_storage().isEmpty())
        return;
    // A database closing on its own thread at exit may delete its journal while the
    // folder is walked; the walk then starts again instead of ending the process.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(folder_storage().toStdString(), error);
        if (!error)
            return;
    }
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
    if (!folder_storage().isEmpty())
        return;
    QString parent = QDir::tempPath();
    if (parent.isEmpty()) // a TMPDIR that does not exist
        parent = QStringLiteral("/tmp");
    QByteArray pattern = QFile::encodeName(parent) + "/tw-test-XXXXXX";
    const char *made = ::mkdtemp(pattern.data());
    if (!made)
        std::abort();
    const QByteArray folder(made);
    const QByteArray home = folder + "/home";
    const QByteArray temp = folder + "/tmp";
    if (::mkdir(home.constData(), 0700) != 0 || ::mkdir(temp.constData(), 0700) != 0)
        std::abort();
    folder_storage() = folder;
    home_storage() = QFile::decodeName(home);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    // QDir::tempPath() and QTemporaryDir, and the programs the test starts, follow it.
    qputenv("TMPDIR", temp);
    std::atexit(remove_folder);
    watch_test_folder(folder);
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
