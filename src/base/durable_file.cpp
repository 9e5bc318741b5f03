/*
 * Files are replaced by writing a temporary neighbour, forcing it to disk, renaming it over the
 * target and then syncing the folder. write_private() runs these steps in that order and stops at
 * the first failure before the rename, so the target is touched only once the new bytes are on
 * disk.
 */
#include "durable_file.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace durable_file {

bool sync_to_disk(QFileDevice &file)
{
    // Moves Qt's own buffer to the system first; the sync below covers only bytes the system
    // already has.
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

void sync_folder(const QString &dir)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(dir);
#endif
}

bool write_private(const QString &path, const QByteArray &bytes, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // QTemporaryFile creates its file 0600 whatever the umask.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    // The temporary file is in the target's folder because a rename replaces in one step only
    // within one file system.
    if (!file.open())
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !sync_to_disk(file))
        return fail(qt_error_string(errno));
    file.close();
    std::error_code renamed;
    // Replaces the old file in one step (QFile::rename refuses an existing target).
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), renamed);
    if (renamed)
        return fail(QString::fromStdString(renamed.message()));
    // Until the rename, an early return leaves the deletion of the temporary file to its
    // destructor; from here on it has become the target.
    file.setAutoRemove(false);
    sync_folder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace durable_file
