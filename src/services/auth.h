#pragma once

#include "models/user.h"

#include <QString>

#include <optional>

// Sign-up, sign-in, sign-out and "who is signed in", with the login kept across
// restarts in ~/.config/trailwright/session.json (owner-only, one line:
// {"access_token":...,"refresh_token":...}). After every sign-in or sign-up the account
// gets its `users` row, the device's country and a sign-in sync record. The file is
// written again whenever the tokens are renewed while signed in (renewal revokes the
// old refresh token), and never after sign-out. Failures are BackendError.
namespace auth {

// Nothing when the backend wants the address confirmed first (no row, no file).
std::optional<User> sign_up(const QString &email, const QString &password, const QString &name = {});
User sign_in(const QString &email, const QString &password);
// Ends the session; the session file is deleted even when the backend can't be reached,
// and that failure is thrown afterwards.
void sign_out();
// The signed-in user's `users` row, or nothing. Never throws. The first call of the
// process adopts the session file; a file the backend refuses, or that can't be read,
// is deleted then (an unreachable backend keeps it for the next start).
std::optional<User> current_user();
// Like current_user, but a failing backend throws instead of giving nothing; nothing
// still means "nobody signed in". For callers that must not mistake an outage for that.
std::optional<User> current_user_or_throw();

QString session_file_path(); // creates the folder
void restore_session_once();

// Best-effort steps of sign-in, exposed for their callers and tests.
void persist_session();
void capture_device_country(const QString &user_id);
void record_sync(const QString &user_id);

// Tests only: the next current_user adopts the session file again.
void reset_restore_flag();

} // namespace auth
