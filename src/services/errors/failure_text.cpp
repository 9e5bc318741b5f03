/*
 * Turns a caught exception into a translated message, or into a yes or no about its kind. Each
 * public function rethrows the pointer it is given so that the catch clauses can sort it by type.
 * The two that return text write the technical detail to the log and give the user only the
 * translated string, with a general one as the fallback.
 */
#include "errors/failure_text.h"

#include "ai/ai_client.h"
#include "backend_error.h"
#include "locale_service.h"
#include "log.h"
#include "string_keys.h"

namespace failure_text {

namespace {

// The key for a backend failure; nullptr when it means nothing a user can act on.
const char *backend_key(const BackendError &error)
{
    const QString &code = error.code();
    if (code == QLatin1String(BackendError::NOT_CONFIGURED))
        return strings::ERR_NOT_CONFIGURED;
    if (code == QLatin1String(BackendError::NO_CONNECTION))
        return strings::ERR_NO_CONNECTION;
    if (code == QLatin1String("invalid_credentials"))
        return strings::AUTH_ERR_INVALID_CREDENTIALS;
    if (code == QLatin1String("email_not_confirmed"))
        return strings::AUTH_ERR_EMAIL_NOT_CONFIRMED;
    if (code == QLatin1String("user_already_exists") || code == QLatin1String("email_exists"))
        return strings::AUTH_ERR_USER_EXISTS;
    if (code == QLatin1String("weak_password"))
        return strings::AUTH_ERR_PASSWORD_TOO_SHORT;
    if (code == QLatin1String("email_address_invalid"))
        return strings::AUTH_ERR_EMAIL_INVALID;
    if (code == QLatin1String("validation_failed")) {
        // The server words these; older servers give no finer code.
        const QString message = error.message();
        // Tested before the broader "email address" below: "Please provide your email address"
        // contains both phrases and must give the message for a missing address, not an invalid
        // one.
        if (message.contains(QLatin1String("missing email"), Qt::CaseInsensitive) ||
            message.contains(QLatin1String("provide your email"), Qt::CaseInsensitive))
            return strings::AUTH_ERR_EMAIL_REQUIRED;
        if (message.contains(QLatin1String("email address"), Qt::CaseInsensitive))
            return strings::AUTH_ERR_EMAIL_INVALID;
        if (message.contains(QLatin1String("password"), Qt::CaseInsensitive))
            return strings::AUTH_ERR_PASSWORD_TOO_SHORT;
    }
    // Unknown codes end here, and so does a "validation_failed" whose message has none of the
    // phrases above.
    return nullptr;
}

} // namespace

// `error` must hold an exception, since rethrowing a null pointer is undefined; for_ai() needs the
// same.
QString for_auth(const std::exception_ptr &error)
{
    const char *key = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &failure) {
        key = backend_key(failure);
    } catch (...) {
        key = nullptr; // not the backend's: the general text
    }
    qCInfo(lc_auth, "Sign-in or sign-up refused: %s", logging::what(error).constData());
    return locale_service::tr(key ? key : strings::ERR_TRY_LATER);
}

QString for_ai(const std::exception_ptr &error)
{
    // The general text stands unless a clause below finds a better one.
    const char *key = strings::ERR_TRY_LATER;
    try {
        std::rethrow_exception(error);
    } catch (const ai_client::KeyMissing &) {
        key = strings::AI_ERR_NOT_SET_UP;
    } catch (const ai_client::ApiError &failure) {
        // 401 and 403 are the HTTP answers for a key that is not accepted, so they share the text
        // for a missing key. Status 0 is taken as no connection; another status, such as 500,
        // keeps the general text.
        if (failure.status() == 401 || failure.status() == 403)
            key = strings::AI_ERR_NOT_SET_UP;
        else if (failure.status() == 0)
            key = strings::ERR_NO_CONNECTION;
    } catch (const BackendError &failure) {
        if (failure.code() == QLatin1String(BackendError::NO_CONNECTION))
            key = strings::ERR_NO_CONNECTION;
    } catch (...) {
        key = strings::ERR_TRY_LATER;
    }
    qCWarning(lc_ai, "A task could not be generated: %s", logging::what(error).constData());
    return locale_service::tr(key);
}

bool is_no_connection(const std::exception_ptr &error)
{
    try {
        // A null pointer skips the throw and falls through to the last return, so "no error" is
        // answered with false.
        if (error)
            std::rethrow_exception(error);
    } catch (const BackendError &failure) {
        return failure.code() == QLatin1String(BackendError::NO_CONNECTION);
    } catch (...) {
        return false;
    }
    return false;
}

// True for a BackendError of any code, so it also holds whenever is_no_connection() does.
bool is_backend_failure(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const BackendError &) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

} // namespace failure_text
