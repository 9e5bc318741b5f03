#pragma once

#include "user.h"

#include <QString>

#include <optional>

// Sign-up, sign-in, sign-out and "who is signed in", with the login kept across
// restarts in ~/.config/trailwright/session.json (owner-only, one line:
// {"access_token":...,"refresh_token":...}). After every sign-in or sign-up the account
// gets its `users` row, the device's country and a sign-in sync record, sent side by side.
// The file is written again whenever the tokens are renewed while signed in (renewal
// revokes the old refresh token), and never after sign-out. The signed-in user's `users`
// row is read at most once per session and kept (writes of it through the repository
// keep it current). Failures are BackendError.
namespace auth {

enum class RestoreResult {
    NoSession,   // no session file
    Restored,    // the file's session is the client's now (or one was held already)
    Refused,     // the backend refused the tokens, or the file was unreadable: it is deleted
    Unreachable, // the backend could not be asked: the file is kept for a later try
};

// Nothing when the backend wants the address confirmed first (no row, no file).
std::optional<User> sign_up(const QString &email, const QString &password, const QString &name = {});
User sign_in(const QString &email, const QString &password);
// Whether the backend can be reached now (one small request), for the sign-in gate.
bool backend_answers();
// Whether the session began with a sign-up (the account holds nothing yet); true once.
bool take_new_account();
// Ends the session; the session file is deleted even when the backend can't be reached,
// and that failure is thrown afterwards.
void sign_out();
// Ends the session here at once (the client forgets it, the file is deleted) and tells
// the backend on the worker pool; a failure there only leaves a line in the log.
void sign_out_in_background();
// The signed-in user's `users` row, or nothing. Never throws. The first call of the
// process adopts the session file (see restore_session_once).
std::optional<User> current_user();
// Like current_user, but a failing backend throws instead of giving nothing; nothing
// still means "nobody signed in". For callers that must not mistake an outage for that.
std::optional<User> current_user_or_throw();

// Adopts the session file with one request (the user for a current access token, a
// renewal for an expired one) and writes renewed tokens back. May be called again after
// Unreachable. A session the client holds already is kept, without a request.
RestoreResult restore_stored_session();
// The account the session file belongs to (the access token's subject), read locally
// without a request or a signature check: only for choosing which user's saved data may
// be shown before the backend confirms the session. Nothing without a readable file.
std::optional<QString> stored_session_user_id();

QString session_file_path(); // creates the folder
// restore_stored_session, once per process (sign-in and sign-up count as the once).
void restore_session_once();

// Best-effort steps of every sign-in and sign-up (sign_in and sign_up send them beside
// the account's users row): a failure leaves a line in the log and never fails the
// sign-in.
void persist_session();
// The device's country, when the device tells one, written on the user's row (one
// request): the row as written; nothing when no country was detected (the stored one
// stays) or the write failed.
std::optional<User> capture_device_country(const QString &user_id);
// The sign-in as a sync of this device: a "sign_in" line in the sync history and the
// row's last sync time and device ("Desktop"), side by side (one request each): the row
// as stamped, or nothing when the stamp failed.
std::optional<User> record_sync(const QString &user_id);

// Tests only: the next current_user adopts the session file again.
void reset_restore_flag();

} // namespace auth
