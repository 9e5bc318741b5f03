#pragma once

#include "backend_error.h"
#include "http.h"
#include "query.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// An account as the authentication service reports it.
struct AuthUser
{
    QString id; // UUID text
    QString email;
    QJsonObject user_metadata; // {"name": ...} given at sign-up

    static AuthUser from_json(const QJsonObject &object);
};

// A live login: the tokens sent with every request and when the access token expires.
struct AuthSession
{
    QString access_token;
    QString refresh_token;
    qint64 expires_at = 0; // seconds since the epoch
    AuthUser user;
};

struct SignUpResult
{
    AuthUser user;
    // Nothing when the backend wants the address confirmed before the first sign-in.
    std::optional<AuthSession> session;
};

enum class SessionEvent {
    SignedIn,       // sign-in, sign-up with a session, or an adopted stored session
    TokenRefreshed, // the tokens were renewed (the old refresh token is now dead)
    SignedOut,      // the session was ended or found unusable
};

// The Supabase client: authentication (the session lives in memory here) and the data
// API. Safe to use from several threads at once. A token refresh is single-flight: one
// thread renews, the others wait and use its result. A data request answered with 401
// while signed in renews the session once and is sent again.
class SupabaseClient
{
public:
    using SessionListener = std::function<void(SessionEvent, const std::optional<AuthSession> &)>;
    using Clock = std::function<qint64()>; // seconds since the epoch

    // Access tokens this close to their expiry are renewed before use.
    static constexpr qint64 EXPIRY_MARGIN_SECONDS = 10;

    // Throws BackendError "SUPABASE_URL not set" / "SUPABASE_KEY not set" for empty values.
    SupabaseClient(const QString &url, const QString &key);
    SupabaseClient(const SupabaseClient &) = delete;
    SupabaseClient &operator=(const SupabaseClient &) = delete;

    // --- authentication; every failure throws BackendError with the backend's text
    SignUpResult sign_up(const QString &email, const QString &password, const QJsonObject &data = {});
    AuthSession sign_in_with_password(const QString &email, const QString &password);
    // The signed-in account as the server sees it (one request); nothing when no session.
    std::optional<AuthUser> get_user();
    // Whether the backend answers at all (one small request; any HTTP status counts),
    // rather than a failed connect or a time-out.
    bool answers();
    // The session held in memory (no request).
    std::optional<AuthSession> get_session() const;
    // Adopts stored tokens: an expired access token is renewed with the refresh token,
    // a current one is checked with the server. Fails for tokens the server refuses.
    AuthSession set_session(const QString &access_token, const QString &refresh_token);
    // Renews the session now (single-flight).
    AuthSession refresh_session();
    // Ends the session at the server and always forgets it here; a failure to reach the
    // server throws after forgetting.
    void sign_out();
    // The two halves of sign_out, for ending the session at the server later: forgets
    // the session here at once and hands it over (nothing when none was held) ...
    std::optional<AuthSession> take_session();
    // ... and ends a taken session at the server (its refresh tokens stop working).
    void sign_out_at_server(const AuthSession &ended);
    // Forgets the session here only; the server keeps it (its tokens stay valid).
    void discard_session();

    // Called on the thread that caused it whenever the session changes, in the order
    // of the changes (a listener that stores tokens never ends up with older ones).
    // A listener must not call back into the client. Returns an id for
    // remove_session_listener.
    int add_session_listener(SessionListener listener);
    void remove_session_listener(int id);

    // --- data API
    Query from(const QString &table);
    // Calls a SQL function of the data API (POST /rest/v1/rpc/<function>) with these
    // named arguments and answers with its result. Failures throw BackendError with the
    // answer's status and code.
    QJsonValue rpc(const QString &function, const QJsonObject &arguments);

    // How far the server's clock runs ahead of this machine's, in milliseconds, by the
    // Date header of the latest answer (whole seconds); 0 before any answer had one.
    qint64 server_clock_offset_ms() const { return m_clock_offset_ms.load(); }
    // Whether an answer of this run had a Date header (the offset above is known).
    bool server_clock_heard() const { return m_clock_heard.load(); }

    // The readable failure for an error answer of either API.
    static BackendError error_from(const http::Response &response);

    // --- settings and diagnostics
    void set_timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
    void set_clock(Clock clock); // tests move time; the default is the system clock
    // HTTP requests this client has sent (data and authentication).
    quint64 request_count() const { return m_requests.load(); }
    const QString &url() const { return m_url; }
    // The project's public key (the realtime channel sends it as the data API does).
    QString key() const { return QString::fromUtf8(m_key); }

private:
    friend class Query;

    enum class Bearer { Session, KeyOnly };

    // A data request: the session's token, renewed when due or when answered with 401.
    http::Response rest(const QByteArray &method, const QString &table, const QByteArray &query,
                        const http::Headers &extra_headers, const QByteArray &body);
    http::Response rest_path(const QByteArray &method, const QString &path, const http::Headers &extra_headers,
                             const QByteArray &body);
    http::Response send(const QByteArray &method, const QString &path, const QByteArray &token,
                        const http::Headers &extra_headers, const QByteArray &body);
    http::Response auth_post(const QString &path, const QJsonObject &body);

    QByteArray bearer_token(); // renews first when the access token is due
    AuthSession refresh_if_current(const QString &stale_access_token);
    AuthSession call_refresh(const QString &refresh_token);
    void adopt(const AuthSession &session, SessionEvent event);
    void notify(SessionEvent event, const std::optional<AuthSession> &session);
    AuthSession session_from_json(const QJsonObject &object) const;
    bool is_due(qint64 expires_at) const;
    qint64 now() const;

    const QString m_url; // without a trailing slash
    const QByteArray m_key;

    mutable std::mutex m_state_mutex; // guards the fields below
    std::optional<AuthSession> m_session;
    quint64 m_generation = 0; // advances whenever a session is adopted or forgotten
    std::vector<std::pair<int, SessionListener>> m_listeners;
    int m_next_listener = 1;
    Clock m_clock;

    std::mutex m_refresh_mutex; // held for the whole of a renewal: single-flight
    std::mutex m_notify_mutex;  // a session change and its notification happen as one

    std::atomic<qint64> m_connect_timeout_ms{10000};
    std::atomic<qint64> m_total_timeout_ms{30000};
    std::atomic<quint64> m_requests{0};
    std::atomic<qint64> m_clock_offset_ms{0};
    std::atomic_bool m_clock_heard{false};
};

namespace client {

// The process's shared client, created on first use from SUPABASE_URL / SUPABASE_KEY.
// Until both are set every call throws BackendError "SUPABASE_URL not set" or
// "SUPABASE_KEY not set" (the address is checked first) and nothing is created.
SupabaseClient &get_client();

// The account an access token was issued to (its "sub" claim), read locally without
// checking the signature: the backend checks that when the token is used. Nothing for a
// malformed token or one without a subject.
std::optional<QString> token_subject(const QString &access_token);

} // namespace client
