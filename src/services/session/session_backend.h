#pragma once

#include "user.h"

#include <QString>

#include <optional>

#include <exception>

// What the window needs to know of the backend the session talks to, without a request.
namespace session_backend {

// The backend's address; empty (and a log line) when it cannot be read.
QString url();
// The signed-in user's id as the held session says it; empty when nobody is signed in.
QString user_id();
// The signed-in user (id, address, the name given at sign-up) as the held session says it; nothing when
// nobody is signed in.
std::optional<User> signed_in_user();
// Whether a failure says the backend could not be reached (rather than refused).
bool is_unreachable(const std::exception_ptr &error);

} // namespace session_backend
