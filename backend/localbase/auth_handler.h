#pragma once

#include "context.h"

#include <httplib.h>

// The auth API: /auth/v1/signup, /token, /user, /logout.
namespace auth_handler {

void signup(Context &ctx, const httplib::Request &req, httplib::Response &res);
void token(Context &ctx, const httplib::Request &req, httplib::Response &res);
void user(Context &ctx, const httplib::Request &req, httplib::Response &res);
void logout(Context &ctx, const httplib::Request &req, httplib::Response &res);

// Marks an address as confirmed (test mode); false when there is no such account.
bool confirm_email(Context &ctx, const std::string &email);

} // namespace auth_handler
