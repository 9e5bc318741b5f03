#include "update/update_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_MACOS
#include <cstdio>
#endif

namespace fs = std::filesystem;

namespace update_install {

namespace {

fs::path to_path(const QString &path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

// Makes a finished rename survive a power cut: the folder entry itself is flushed.
void sync_folder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

void remove_tree(const QString &path)
{
    std::error_code error;
    fs::remove_all(to_path(path), error);
}

// A fresh, empty folder beside `path` named ".<name>.<tag>-XXXXXX"; empty when it can't
// be made (for example, a read-only installation folder).
QString reserve_sibling(const QString &path, const QString &tag)
{
    const QFileInfo info(path);
    QTemporaryDir reserved(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + tag +
                           QStringLiteral("-XXXXXX"));
    if (!reserved.isValid())
        return {};
    reserved.setAutoRemove(false);
    return reserved.path();
}

} // namespace

bool replace_file(const QString &target, const QByteArray &contents, QFileDevice::Permissions permissions)
{
    // A symbolic link keeps pointing where it did; the file it names is replaced.
    const QFileInfo info(target);
    const QString path = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    if (path.isEmpty())
        return false;

    // QSaveFile writes a temporary file in the same folder, flushes it to disk on commit
    // and renames it over the target; the target is never half-written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Without a commit the temporary file is discarded.
    if (file.write(contents) != contents.size() || !file.setPermissions(permissions))
        return false;
    if (!file.commit())
        return false;
    sync_folder(QFileInfo(path).absolutePath());
    return true;
}

bool copy_tree(const QString &from, const QString &to)
{
    std::error_code error;
    const fs::path source = to_path(from);
    const fs::path destination = to_path(to);
    if (!fs::is_directory(fs::symlink_status(source, error)))
        return false;
    fs::create_directories(destination, error);
    if (error)
        return false;
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        return false;
    fs::permissions(destination, fs::status(source, error).permissions(), error);
    return !error;
}

bool replace_bundle(const QString &bundle, const QString &new_bundle,
                    const std::function<bool(const QString &copy)> &accept_copy)
{
    const QString staging = reserve_sibling(bundle, QStringLiteral("update"));
    if (staging.isEmpty())
        return false;
    if (!copy_tree(new_bundle, staging) || (accept_copy && !accept_copy(staging))) {
        remove_tree(staging);
        return false;
    }

    std::error_code error;
#ifdef Q_OS_MACOS
    // One atomic step where the file system offers it: the two folders trade places.
    if (::renamex_np(QFile::encodeName(staging).constData(), QFile::encodeName(bundle).constData(), RENAME_SWAP) == 0) {
        remove_tree(staging);
        sync_folder(QFileInfo(bundle).absolutePath());
        return true;
    }
#endif
    // Otherwise: move the old bundle aside, move the new one in, and move the old one
    // back if that fails, so there is always a bundle to start.
    const QString backup = reserve_sibling(bundle, QStringLiteral("old"));
    if (backup.isEmpty()) {
        remove_tree(staging);
        return false;
    }
    fs::rename(to_path(bundle), to_path(backup), error);
    if (error) {
        QDir().rmdir(backup);
        remove_tree(staging);
        return false;
    }
    fs::rename(to_path(staging), to_path(bundle), error);
    if (error) {
        std::error_code restore_error;
        fs::rename(to_path(backup), to_path(bundle), restore_error);
        remove_tree(staging);
        return false;
    }
    remove_tree(backup);
    sync_folder(QFileInfo(bundle).absolutePath());
    return true;
}

} // namespace update_install
