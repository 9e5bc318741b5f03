#pragma once

#include <QString>
#include <QStringList>

// Where replicas live: <user data folder>/trailwright/replica/ (~/.local/share on Linux),
// owner-only, one SQLite database per account and backend. A database that cannot be
// used (damaged, of a newer format, or holding another account) is set aside under a
// name of its own, never deleted: its changes are still to be sent.
namespace replica_files {

// The folder, made owner-only (0700) when missing.
QString folder();
// The file of this account on this backend: its name is a digest of both, so the folder
// says nothing of whose data it holds.
QString path_of(const QString &user_id, const QString &backend_url);

// Renames the database (and its journal files) to <name>.<reason>-<time>.sqlite3 beside
// it, where the next opening of that name finds it: <name> is that of `owner_path` when
// given (the file belongs to another account), else its own. One log line says why.
// The new path, or empty when the rename failed (the file is then deleted so that a new
// one can be made). `why` goes into the log line.
QString set_aside(const QString &path, const QString &reason, const QString &owner_path = {}, const QString &why = {});
// The databases set aside from `path`, oldest first.
QStringList set_aside_from(const QString &path);
// Deletes the database and its journal files.
void remove(const QString &path);

} // namespace replica_files
