#pragma once

#include "context.h"

#include <httplib.h>

// Changes to an account by its signed-in owner, and the request for a new password.
namespace auth_account {

// PUT /auth/v1/user {password?, email?, data?}: a new password (the account's other
// sessions end), a new address (at once, or after its confirmation when sign-up requires
// one), metadata merged into the old (a key set to null is removed). 200 with the user.
void update_user(Context &ctx, const httplib::Request &req, httplib::Response &res);

// POST /auth/v1/recover {email}: accepted whether or not the address has an account (the
// answer must not tell); nothing is mailed locally, the request is written to the log.
void recover(Context &ctx, const httplib::Request &req, httplib::Response &res);

} // namespace auth_account
