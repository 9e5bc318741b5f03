/*
 * Data folders are found by looking at the disk relative to the running executable. The locale and
 * icon folders are chosen from a list of candidates by a file they must hold, and the choice is
 * kept for the life of the process. The two local backend folders have a single possible place
 * each, are checked anew on each call and come back empty when incomplete.
 */
#include "resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace resources {

QString executable_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the path comes from Linux's /proc link; where that does not
    // exist, the current folder stands in.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? QFileInfo(self.symLinkTarget()).absolutePath() : QDir::currentPath();
}

namespace {

// The first candidate folder that holds `probe`; the last candidate otherwise.
QString first_holding(const QStringList &candidates, const QString &probe)
{
    // Looks for a file inside, not just the folder, so an existing folder without it is passed
    // over. The list must not be empty, as its last entry is the fallback.
    for (const QString &dir : candidates) {
        if (QFileInfo::exists(dir + QLatin1Char('/') + probe))
            return QDir::cleanPath(dir);
    }
    return QDir::cleanPath(candidates.constLast());
}

} // namespace

QString locales_dir()
{
    // Copies near the executable come before the paths built into the program, so a moved
    // installation finds its own files. For /usr/bin the second candidate becomes
    // /usr/share/trailwright/locales.
    static const QString dir = first_holding({executable_dir() + QStringLiteral("/locales"),
                                              executable_dir() + QStringLiteral("/../share/trailwright/locales"),
                                              QStringLiteral(TRAILWRIGHT_INSTALL_DATA_DIR "/locales"),
                                              QStringLiteral(TRAILWRIGHT_SOURCE_DIR "/src/locales")},
                                             QStringLiteral("en.json"));
    return dir;
}

QString icons_dir()
{
    static const QString dir = first_holding({executable_dir() + QStringLiteral("/assets/icons"),
                                              executable_dir() + QStringLiteral("/../share/trailwright/assets/icons"),
                                              QStringLiteral(TRAILWRIGHT_INSTALL_DATA_DIR "/assets/icons"),
                                              QStringLiteral(TRAILWRIGHT_SOURCE_DIR "/assets/icons")},
                                             QStringLiteral("check.svg"));
    return dir;
}

QString shipped_localbase_dir()
{
    const QString dir = QDir::cleanPath(executable_dir() + QStringLiteral("/../lib/trailwright"));
    // Both the server and its start script must be executable; one without the other counts as not
    // shipped.
    const bool complete = QFileInfo(dir + QStringLiteral("/localbase")).isExecutable() &&
                          QFileInfo(dir + QStringLiteral("/localbase.sh")).isExecutable();
    return complete ? dir : QString();
}

QString shipped_localbase_schema_dir()
{
    const QString dir = QDir::cleanPath(executable_dir() + QStringLiteral("/../share/trailwright/localbase"));
    return QFileInfo::exists(dir + QStringLiteral("/bootstrap.sql")) ? dir : QString();
}

QString icon_path(const QString &file_name)
{
    // Whether the icon exists is not checked.
    return QDir::fromNativeSeparators(icons_dir() + QLatin1Char('/') + file_name);
}

} // namespace resources
