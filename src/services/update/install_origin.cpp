/*
 * Decides whether an executable belongs to the Debian package by looking its path up in dpkg's
 * list of installed files. running_from_package picks the executable and the folder, asks
 * from_package once per pair and caches the answer, a negative one included. The folder override
 * and the cache share one mutex.
 */
#include "update/install_origin.h"

#include "update/update_platform.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace install_origin {

namespace {

std::mutex &state_mutex()
{
    static std::mutex mutex;
    return mutex;
}

QString &info_dir_override()
{
    static QString dir;
    return dir;
}

QHash<QString, bool> &answers()
{
    static QHash<QString, bool> cache;
    return cache;
}

} // namespace

bool from_package(const QString &executable, const QString &dpkg_info_dir)
{
    if (executable.isEmpty())
        return false;
    // Empty when the file does not exist, so a deleted or moved executable counts as not packaged.
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    QFile list(dpkg_info_dir + QLatin1Char('/') + QLatin1String(PACKAGE_NAME) + QStringLiteral(".list"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!list.atEnd()) {
        const QString path = QString::fromUtf8(list.readLine()).trimmed();
        // dpkg lists paths as packaged (/usr/bin/...); /bin may be a link to /usr/bin.
        if (!path.isEmpty() && (path == canonical || QFileInfo(path).canonicalFilePath() == canonical))
            return true;
    }
    return false;
}

bool running_from_package()
{
    const QString executable = update_platform::hooks().executable_path;
    std::lock_guard lock(state_mutex());
    const QString dir = info_dir_override().isEmpty() ? QString::fromLatin1(DPKG_INFO_DIR) : info_dir_override();
    const QString key = dir + QLatin1Char('\n') + executable;
    auto found = answers().constFind(key);
    if (found == answers().constEnd())
        found = answers().insert(key, from_package(executable, dir));
    return *found;
}

void set_dpkg_info_dir_for_testing(const QString &dir)
{
    std::lock_guard lock(state_mutex());
    info_dir_override() = dir;
    // The keys already include the folder; clearing also drops answers read from the same folder
    // before its list changed.
    answers().clear();
}

} // namespace install_origin
