#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

// Putting a verified release in place so that a failure at any step leaves the running
// installation as it was.
namespace update_install {

// The mode of an installed AppImage: rwxr-xr-x.
inline constexpr QFileDevice::Permissions EXECUTABLE_PERMISSIONS =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::ExeOther;

// Writes `contents` to a new file beside `target`, flushes it to disk, gives it
// `permissions` and renames it over `target` in one step. On failure `target` is untouched.
bool replace_file(const QString &target, const QByteArray &contents, QFileDevice::Permissions permissions);

// Copies a folder tree, keeping symbolic links as links and permissions. `to` may be
// missing or an empty folder.
bool copy_tree(const QString &from, const QString &to);

// Replaces the application bundle at `bundle` with a copy of `new_bundle`: the copy is
// made beside the bundle, `accept_copy` judges it, then it takes the bundle's place.
// On failure the old bundle stays.
bool replace_bundle(const QString &bundle, const QString &new_bundle,
                    const std::function<bool(const QString &copy)> &accept_copy);

} // namespace update_install
