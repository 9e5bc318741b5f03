/*
 * Keeps the replicas' SQLite files in one folder and names them so that the files of one account
 * and backend share a stem. path_of derives that stem, set_aside puts a reason and a time behind
 * it, and set_aside_from finds the files again by it. The file names are the only record of what
 * was set aside, so these functions must agree on their form.
 */
#include "sync/replica_files.h"

#include "log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace replica_files {

namespace {

constexpr char SUFFIX[] = ".sqlite3";
// What SQLite keeps beside a database in WAL mode.
const QStringList JOURNALS = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

QString stem_of(const QString &path)
{
    // Cuts at the first dot: "ab12.sqlite3" and "ab12.damaged-<time>.sqlite3" both give "ab12".
    const QString name = QFileInfo(path).fileName();
    return name.left(name.indexOf(QLatin1Char('.')));
}

} // namespace

QString folder()
{
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/trailwright/replica");
    if (!QFileInfo(dir).isDir()) {
        // mkpath makes the parents only; the folder itself comes from mkdir, which sets its
        // permissions as it creates it. A mkdir that fails because the folder appeared meanwhile
        // is no failure.
        QDir().mkpath(QFileInfo(dir).path());
        if (!QDir().mkdir(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
            !QFileInfo(dir).isDir())
            qCWarning(lc_sync, "The replica folder %s could not be made", qUtf8Printable(dir));
    }
    return dir;
}

QString path_of(const QString &user_id, const QString &backend_url)
{
    // The newline keeps the two parts apart before hashing. Any change to this input or to the 32
    // hex digits kept gives other names, and existing replicas would no longer be found.
    const QByteArray digest =
        QCryptographicHash::hash((user_id + QLatin1Char('\n') + backend_url).toUtf8(), QCryptographicHash::Sha256);
    return folder() + QLatin1Char('/') + QString::fromLatin1(digest.toHex().left(32)) + QLatin1String(SUFFIX);
}

QString set_aside(const QString &path, const QString &reason, const QString &owner_path, const QString &why)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    const QString stem = stem_of(owner_path.isEmpty() ? path : owner_path);
    const QString target = QFileInfo(path).path() + QLatin1Char('/') + stem + QLatin1Char('.') + reason +
                           QLatin1Char('-') + stamp + QLatin1String(SUFFIX);
    if (!QFile::rename(path, target)) {
        qCWarning(lc_sync, "A replica that is %s could not be set aside and is deleted: %s", qUtf8Printable(reason),
                  qUtf8Printable(path));
        remove(path);
        return {};
    }
    // SQLite looks for a journal under the database's own name, and the -wal file can hold commits
    // not yet in the main file, so the journals must follow the rename.
    for (const QString &journal : JOURNALS) {
        if (QFile::exists(path + journal))
            QFile::rename(path + journal, target + journal);
    }
    qCWarning(lc_sync, "A replica that is %s was set aside as %s%s", qUtf8Printable(reason),
              qUtf8Printable(QFileInfo(target).fileName()),
              qUtf8Printable(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
    return target;
}

QStringList set_aside_from(const QString &path)
{
    const QDir dir = QFileInfo(path).dir();
    QStringList found;
    for (const QString &name :
         dir.entryList({stem_of(path) + QStringLiteral(".*") + QLatin1String(SUFFIX)}, QDir::Files, QDir::Name)) {
        if (name != QFileInfo(path).fileName())
            found.append(dir.filePath(name));
    }
    // Names end in their time of setting aside: sort by it, whatever the reason.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        // The part after the last '-' is the time, its digits of fixed width, so text order is
        // time order.
        return QFileInfo(a).fileName().section(QLatin1Char('-'), -1) <
               QFileInfo(b).fileName().section(QLatin1Char('-'), -1);
    });
    return found;
}

void remove(const QString &path)
{
    QFile::remove(path);
    for (const QString &journal : JOURNALS)
        QFile::remove(path + journal);
}

} // namespace replica_files
