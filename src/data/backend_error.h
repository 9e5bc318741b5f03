#pragma once

#include <QString>

#include <stdexcept>

// Every failure of a backend call: unreachable server, refused request, bad answer,
// nobody signed in, missing settings. what() is a readable text for the user (never
// holding a key, a token or a password); status() and code() tell callers what happened.
class BackendError : public std::runtime_error
{
public:
    explicit BackendError(const QString &message, int status = 0, const QString &code = {})
        : std::runtime_error(message.toStdString()), m_status(status), m_code(code)
    {}

    QString message() const { return QString::fromStdString(what()); }
    // The HTTP status of the answer, or 0 when none arrived (network, settings, sign-in state).
    int status() const { return m_status; }
    // The backend's error code such as "PGRST116" or "invalid_credentials", when it gave one;
    // for failures without an answer NO_CONNECTION or NOT_CONFIGURED.
    const QString &code() const { return m_code; }

    static constexpr char NO_CONNECTION[] = "no_connection";   // the server could not be reached
    static constexpr char NOT_CONFIGURED[] = "not_configured"; // SUPABASE_URL or SUPABASE_KEY missing

private:
    int m_status;
    QString m_code;
};
