#pragma once

#include "session_data.h"

#include <QString>

#include <optional>

// The signed-in user's data as last loaded, kept in an owner-only file so that the next
// start can build the window at once and refresh it from the backend afterwards.
//
// There is one snapshot file. load() hands it out only when it is intact, of
// FORMAT_VERSION, and was written for the same backend URL and user id; any other file
// (corrupt, too large, older or newer format, another backend, another user) is deleted
// as it is found, so one account's data never lingers for the next one on the device.
//
// Every function is safe to call from any thread; they are serialised with each other.
// The file is read and written whole (a few MB for 10 000 items), so UI code calls
// save() from a job; load() of a large account takes milliseconds.
namespace session_snapshot {

inline constexpr int FORMAT_VERSION = 2;

// Larger files are never read (and never written): they read as nothing.
inline constexpr qint64 MAX_FILE_BYTES = 64LL * 1024 * 1024;

// <user data folder>/trailwright/snapshot.bin, that is ~/.local/share/trailwright on
// Linux (XDG_DATA_HOME is honoured). The folder is created owner-only (0700).
QString path();

// Writes atomically: a temporary file born 0600 in the same folder, flushed to disk, then
// renamed over the old one. False on failure, when the old file (if any) is unchanged.
bool save(const SessionData &data, const QString &backend_url);

// The stored data when the file is usable for this user on this backend; nothing
// otherwise (missing, or deleted as described above).
std::optional<SessionData> load(const QString &user_id, const QString &backend_url);

// Deletes the file (at sign-out). A save() that starts afterwards writes it again, so
// callers drop the saves of a session that has ended.
void remove();

} // namespace session_snapshot
