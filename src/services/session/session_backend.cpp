/*
 * Answers questions about the backend address and the held session through the shared client.
 * Standard exceptions on the way become a log line and an empty result, so to the caller a failed
 * read looks the same as nobody being signed in.
 */
#include "session/session_backend.h"

#include "backend_error.h"
#include "client.h"
#include "http.h"
#include "log.h"

namespace session_backend {

QString url()
{
    try {
        return client::get_client().url();
    } catch (const std::exception &error) {
        qCWarning(lc_db, "The backend address could not be read: %s", error.what());
        return {};
    }
}

QString user_id()
{
    try {
        const std::optional<AuthSession> session = client::get_client().get_session();
        return session ? session->user.id : QString();
    } catch (const std::exception &error) {
        qCWarning(lc_auth, "The signed-in user's id could not be read: %s", error.what());
        return {};
    }
}

std::optional<User> signed_in_user()
{
    try {
        const std::optional<AuthSession> session = client::get_client().get_session();
        if (!session)
            return std::nullopt;
        User user;
        user.id = session->user.id;
        user.email = session->user.email;
        // An account without a "name" entry gets an empty name, not an error.
        user.name = session->user.user_metadata.value(QStringLiteral("name")).toString();
        return user;
    } catch (const std::exception &error) {
        qCWarning(lc_auth, "The signed-in user could not be read: %s", error.what());
        return std::nullopt;
    }
}

bool is_unreachable(const std::exception_ptr &error)
{
    // Rethrowing lets the handlers below sort the failure by type. `error` must not be null, which
    // std::rethrow_exception does not allow.
    try {
        std::rethrow_exception(error);
    } catch (const http::Error &) {
        return true;
    } catch (const BackendError &failure) {
        // A status of 503 counts as unreachable, 401 as a refusal.
        return failure.status() == 0 || failure.status() >= 500;
    } catch (...) {
        return false;
    }
}

} // namespace session_backend
