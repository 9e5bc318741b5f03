#pragma once

#include <QString>

#include <exception>

// What the window needs to know of the backend the session talks to, without a request.
namespace session_backend {

// The backend's address; empty (and a log line) when it cannot be read.
QString url();
// The signed-in user's id as the held session says it; empty when nobody is signed in.
QString user_id();
// Whether a failure says the backend could not be reached (rather than refused).
bool is_unreachable(const std::exception_ptr &error);

} // namespace session_backend
