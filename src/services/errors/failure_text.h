#pragma once

#include <QString>

#include <exception>

// What a failed backend or AI call tells the user: a translated text in the user's
// words for the failures people can act on (wrong password, no connection, the AI not
// set up), a general one for the rest. The error's own text, meant for a developer,
// goes to the area's log instead.
namespace failure_text {

// Sign-in and sign-up.
QString for_auth(const std::exception_ptr &error);
// Generating a task or an exercise with the AI, and storing it.
QString for_ai(const std::exception_ptr &error);
// Whether the error is the backend's answer (or its absence), as opposed to a fault of
// the caller's input: for the screens, which never see the backend's own types.
bool is_backend_failure(const std::exception_ptr &error);
// Whether the backend did not answer (no connection, a time-out).
bool is_no_connection(const std::exception_ptr &error);

} // namespace failure_text
