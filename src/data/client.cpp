/*
 * Turns calls for sign-in, account and data into HTTP requests to one Supabase project and keeps
 * the resulting session in memory. Data requests run through rest_path, which takes a token from
 * bearer_token, while authentication requests go straight to send; both end in http::send. Session
 * changes happen under m_notify_mutex, then m_state_mutex, and advance m_generation, so a renewal
 * still under way can tell that its result is out of date. Where m_refresh_mutex is needed as
 * well, it is taken first, and this order has to stay the same everywhere to avoid a deadlock.
 */
#include "client.h"

#include "config.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Goes out as X-Supabase-Api-Version on the /auth/v1 requests only. The shape of an error answer
// depends on it, so a change here has to be matched by the names error_from looks for.
const QByteArray AUTH_API_VERSION = "2024-01-01";

// Returns the first name that holds a non-empty string, so the order of the names is their
// priority. Numbers are passed over: with {"code": 400, "msg": "Bad"}, asking for "code" finds
// nothing.
QString text_field(const QJsonObject &object, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

// An empty body is a parse error too, so it throws like malformed JSON. The exception has no HTTP
// status, which keeps refresh_if_current from taking it for a refusal.
QJsonDocument parse_answer(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw BackendError(QStringLiteral("The server sent an answer that could not be read."));
    return doc;
}

QJsonObject parse_object(const QByteArray &body)
{
    const QJsonDocument doc = parse_answer(body);
    if (!doc.isObject())
        throw BackendError(QStringLiteral("The server sent an answer that could not be read."));
    return doc.object();
}

// The claims of a JWT, read without checking the signature (the server does that).
std::optional<QJsonObject> jwt_claims(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // The middle part of header.payload.signature holds the claims in the URL alphabet of Base64.
    // A stray character makes the whole token count as unreadable instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Gives seconds since the epoch, with a fraction cut off. Nothing is returned for a token that is
// no JWT or has no numeric "exp"; set_session then renews, and session_from_json falls back to the
// answer's own fields.
std::optional<qint64> jwt_expiry(const QString &token)
{
    const std::optional<QJsonObject> claims = jwt_claims(token);
    const QJsonValue exp = claims ? claims->value(QLatin1String("exp")) : QJsonValue();
    if (!exp.isDouble())
        return std::nullopt;
    return static_cast<qint64>(exp.toDouble());
}

// For the authentication API, where either status means the token was not accepted. rest_path
// tests 401 alone, since a 403 from the data API is about permissions, which a new token would not
// change.
bool is_auth_refusal(int status)
{
    return status == 401 || status == 403;
}

BackendError not_signed_in()
{
    return BackendError(QStringLiteral("Not signed in."));
}

} // namespace

// Data API errors are {code, message, details, hint}; the authentication API answers
// {code, message}, {code, error_code, msg} or {error, error_description} by version.
BackendError SupabaseClient::error_from(const http::Response &response)
{
    // A body that is not a JSON object, such as a proxy's HTML page, becomes an empty object, so
    // the message is then built from the status alone.
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    const QJsonObject body = doc.isObject() ? doc.object() : QJsonObject{};
    QString message = text_field(body, {"msg", "message", "error_description", "error"});
    // The text code comes first because "code" can be a number in the same answer. In the {error,
    // error_description} form, "error" serves as the code, and as the message only when there is
    // no description.
    const QString code = text_field(body, {"error_code", "code", "error"});
    if (message.isEmpty()) {
        if (response.status == 401 || response.status == 403)
            message = QStringLiteral("The server refused the request (status %1). Please sign in again.")
                          .arg(response.status);
        else
            message = QStringLiteral("The server answered with an error (status %1).").arg(response.status);
    }
    return BackendError(message, response.status, code);
}

AuthUser AuthUser::from_json(const QJsonObject &object)
{
    AuthUser user;
    user.id = object.value(QLatin1String("id")).toString();
    user.email = object.value(QLatin1String("email")).toString();
    user.user_metadata = object.value(QLatin1String("user_metadata")).toObject();
    return user;
}

SupabaseClient::SupabaseClient(const QString &url, const QString &key)
    : m_url([&] {
          QString trimmed = url.trimmed();
          while (trimmed.endsWith(QLatin1Char('/')))
              trimmed.chop(1);
          return trimmed;
      }()),
      m_key(key.trimmed().toUtf8())
{
    if (m_url.isEmpty())
        throw BackendError(QStringLiteral("SUPABASE_URL not set"), 0, QLatin1String(BackendError::NOT_CONFIGURED));
    if (m_key.isEmpty())
        throw BackendError(QStringLiteral("SUPABASE_KEY not set"), 0, QLatin1String(BackendError::NOT_CONFIGURED));
}

// ---------------------------------------------------------------- transport

http::Response SupabaseClient::send(const QByteArray &method, const QString &path, const QByteArray &token,
                                    const http::Headers &extra_headers, const QByteArray &body)
{
    // Sends exactly one request with the given token and hands back any HTTP status, errors
    // included, for the caller to judge. It throws only when no answer arrived.
    http::Request request;
    request.method = method;
    request.url = m_url + path;
    request.connect_timeout = std::chrono::milliseconds(m_connect_timeout_ms.load());
    request.total_timeout = std::chrono::milliseconds(m_total_timeout_ms.load());
    request.headers = {{"apikey", m_key}, {"Authorization", "Bearer " + token}};
    // A request other than GET is labelled as JSON even with an empty body, as the logout POST is.
    if (!body.isEmpty() || method != "GET")
        request.headers.emplace_back("Content-Type", "application/json");
    request.headers.append(extra_headers);
    request.body = body;
    // Counted before sending, so failed attempts are included and a request repeated after a
    // renewal counts twice.
    ++m_requests;
    http::Response response;
    try {
        response = http::send(request);
    } catch (const http::Error &error) {
        // Status 0 marks a failure without an answer. refresh_if_current depends on it: only 4xx
        // ends the session, so being offline does not sign the user out.
        throw BackendError(QString::fromStdString(error.what()), 0, QLatin1String(BackendError::NO_CONNECTION));
    }
    // RFC 9110's date form; a missing or unreadable header leaves the offset as it was.
    const QDateTime server_time = QDateTime::fromString(
        QString::fromLatin1(response.header("date")).replace(QLatin1String(" GMT"), QLatin1String(" +0000")),
        Qt::RFC2822Date);
    if (server_time.isValid()) {
        // A server date of 12:00:05 heard at 12:00:03.400 local time gives 1600. The offset is
        // stored before the flag, so a thread that sees the flag set also finds an offset.
        m_clock_offset_ms = server_time.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
        m_clock_heard = true;
    }
    return response;
}

bool SupabaseClient::answers()
{
    try {
        // Uses the project key instead of the session's token, so the probe neither needs a
        // session nor sets off a renewal.
        send("GET", QStringLiteral("/auth/v1/settings"), m_key, {{"X-Supabase-Api-Version", AUTH_API_VERSION}}, {});
        return true;
    } catch (const BackendError &) {
        return false; // no answer: the caller says so (send raises nothing else)
    }
}

// The bearer is the project key, so this works with no session. It also must not call
// bearer_token: call_refresh comes through here with m_refresh_mutex held, and a due token would
// make the thread wait for itself.
http::Response SupabaseClient::auth_post(const QString &path, const QJsonObject &body)
{
    return send("POST", path, m_key, {{"X-Supabase-Api-Version", AUTH_API_VERSION}},
                QJsonDocument(body).toJson(QJsonDocument::Compact));
}

http::Response SupabaseClient::rest(const QByteArray &method, const QString &table, const QByteArray &query,
                                    const http::Headers &extra_headers, const QByteArray &body)
{
    // Only the table name is encoded here; the query is appended as it is and has to arrive
    // already percent-encoded.
    const QString path = QStringLiteral("/rest/v1/") + QString::fromUtf8(http::encode(table)) +
                         (query.isEmpty() ? QString() : QLatin1Char('?') + QString::fromUtf8(query));
    return rest_path(method, path, extra_headers, body);
}

http::Response SupabaseClient::rest_path(const QByteArray &method, const QString &path,
                                         const http::Headers &extra_headers, const QByteArray &body)
{
    const QByteArray token = bearer_token();
    http::Response response = send(method, path, token, extra_headers, body);
    // When the key itself was the bearer there is no session to renew, so the 401 goes back to the
    // caller.
    if (response.status == 401 && token != m_key) {
        // The access token expired or was revoked under us: renew once and try again.
        const AuthSession renewed = refresh_if_current(QString::fromUtf8(token));
        // Sent again once at most: a second 401 is returned like any other answer. If the renewal
        // fails, its exception replaces the first 401.
        response = send(method, path, renewed.access_token.toUtf8(), extra_headers, body);
    }
    return response;
}

// ---------------------------------------------------------------- session state

qint64 SupabaseClient::now() const
{
    std::lock_guard lock(m_state_mutex);
    // The clock runs with m_state_mutex held, so it must not call into this client, and no caller
    // of now() may hold that mutex.
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void SupabaseClient::set_clock(Clock clock)
{
    std::lock_guard lock(m_state_mutex);
    m_clock = std::move(clock);
}

void SupabaseClient::set_timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    m_connect_timeout_ms = connect.count();
    m_total_timeout_ms = total.count();
}

bool SupabaseClient::is_due(qint64 expires_at) const
{
    // With a margin of 10, a token that expires at 1000 is still used at 989 and is due from 990
    // on.
    return expires_at <= now() + EXPIRY_MARGIN_SECONDS;
}

AuthSession SupabaseClient::session_from_json(const QJsonObject &object) const
{
    const QString access = object.value(QLatin1String("access_token")).toString();
    const QString refresh = object.value(QLatin1String("refresh_token")).toString();
    const QJsonValue expires_in = object.value(QLatin1String("expires_in"));
    // expires_in has to be present even though it is the last choice for the expiry below. Both
    // tokens are required, because a session without a refresh token could not be renewed.
    if (access.isEmpty() || refresh.isEmpty() || expires_in.isUndefined() || expires_in.isNull())
        throw BackendError(QStringLiteral("The server sent an incomplete session."));
    AuthSession session;
    session.access_token = access;
    session.refresh_token = refresh;
    // The token's own claim wins, then the answer's absolute time. The last resort adds the
    // lifetime to the local clock: 3600 received at 1000 gives 4600.
    if (const std::optional<qint64> exp = jwt_expiry(access))
        session.expires_at = *exp;
    else if (object.value(QLatin1String("expires_at")).isDouble())
        session.expires_at = static_cast<qint64>(object.value(QLatin1String("expires_at")).toDouble());
    else
        session.expires_at = now() + static_cast<qint64>(expires_in.toDouble());
    session.user = AuthUser::from_json(object.value(QLatin1String("user")).toObject());
    if (session.user.id.isEmpty()) {
        // The account is the token's subject, for servers that answer without the user.
        if (const std::optional<QString> subject = client::token_subject(access))
            session.user.id = *subject;
    }
    return session;
}

std::optional<AuthSession> SupabaseClient::get_session() const
{
    std::lock_guard lock(m_state_mutex);
    return m_session;
}

int SupabaseClient::add_session_listener(SessionListener listener)
{
    std::lock_guard lock(m_state_mutex);
    // Ids count up from 1 and are not reused, so a late removal cannot hit another listener;
    // removing an unknown id does nothing.
    const int id = m_next_listener++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void SupabaseClient::remove_session_listener(int id)
{
    std::lock_guard lock(m_state_mutex);
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

void SupabaseClient::notify(SessionEvent event, const std::optional<AuthSession> &session)
{
    // Callers hold m_notify_mutex, which keeps events in order. The list is copied so that
    // listeners run without m_state_mutex; one removed during the loop may therefore still get
    // this event.
    std::vector<std::pair<int, SessionListener>> listeners;
    {
        std::lock_guard lock(m_state_mutex);
        listeners = m_listeners;
    }
    for (const auto &entry : listeners)
        entry.second(event, session);
}

void SupabaseClient::adopt(const AuthSession &session, SessionEvent event)
{
    // Held until the listeners return, so another thread cannot change the session and report it
    // in between. A session already held is replaced without a SignedOut event.
    std::lock_guard order(m_notify_mutex);
    {
        std::lock_guard lock(m_state_mutex);
        m_session = session;
        ++m_generation;
    }
    notify(event, session);
}

// Gives the project key when nobody is signed in, which callers recognise by comparing with m_key.
// Otherwise the result is the session's token, renewed first if due, so this can block on a
// request or throw.
QByteArray SupabaseClient::bearer_token()
{
    QString stale;
    {
        std::unique_lock lock(m_state_mutex);
        if (!m_session)
            return m_key;
        const qint64 expires_at = m_session->expires_at;
        stale = m_session->access_token;
        // is_due reads the clock through now(), which locks the same non-recursive mutex; still
        // holding it here would deadlock.
        lock.unlock();
        if (!is_due(expires_at))
            return stale.toUtf8();
    }
    return refresh_if_current(stale).access_token.toUtf8();
}

// Only talks to the server and leaves m_session alone. Callers hold m_refresh_mutex and decide
// what to do with the result.
AuthSession SupabaseClient::call_refresh(const QString &refresh_token)
{
    const http::Response response = auth_post(QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                              QJsonObject{{QStringLiteral("refresh_token"), refresh_token}});
    if (!response.ok())
        throw error_from(response);
    return session_from_json(parse_object(response.body));
}

// The caller passes the token it found stale, which shows whether there is still anything to
// renew. If two threads get a 401 with token A, the first renews to B; the second then finds B
// instead of A and returns it without a request.
AuthSession SupabaseClient::refresh_if_current(const QString &stale_access_token)
{
    // Held across the renewal: refresh tokens are single-use, so a second concurrent
    // renewal with the same token would be refused (and could revoke the whole family).
    std::lock_guard refresh_lock(m_refresh_mutex);
    QString refresh_token;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_state_mutex);
        if (!m_session)
            throw not_signed_in();
        if (m_session->access_token != stale_access_token)
            return *m_session; // another thread renewed while we waited
        refresh_token = m_session->refresh_token;
        // Noted so that a change during the request shows. If it is 7 here and a sign-out makes it
        // 8, the renewed tokens are dropped below and the sign-out stands.
        generation = m_generation;
    }

    AuthSession fresh;
    try {
        fresh = call_refresh(refresh_token);
    } catch (const BackendError &error) {
        // Other failures, such as no connection or a 5xx, say nothing about the refresh token, so
        // the session stays and a later call can try again.
        if (error.status() >= 400 && error.status() < 500) {
            // The refresh token is dead: the session cannot be used any more.
            std::lock_guard order(m_notify_mutex);
            bool forgot = false;
            {
                std::lock_guard lock(m_state_mutex);
                // A refusal of the old refresh token must not remove a session that was signed in
                // meanwhile.
                if (m_generation == generation) {
                    m_session.reset();
                    ++m_generation;
                    forgot = true;
                }
            }
            if (forgot)
                notify(SessionEvent::SignedOut, std::nullopt);
        }
        throw;
    }

    std::lock_guard order(m_notify_mutex);
    {
        std::lock_guard lock(m_state_mutex);
        if (m_generation != generation) {
            // Signed out or in elsewhere meanwhile: that newer state wins.
            if (m_session)
                return *m_session;
            throw not_signed_in();
        }
        m_session = fresh;
        ++m_generation;
    }
    notify(SessionEvent::TokenRefreshed, fresh);
    return fresh;
}

// ---------------------------------------------------------------- authentication

SignUpResult SupabaseClient::sign_up(const QString &email, const QString &password, const QJsonObject &data)
{
    const http::Response response =
        auth_post(QStringLiteral("/auth/v1/signup"), QJsonObject{{QStringLiteral("email"), email},
                                                                 {QStringLiteral("password"), password},
                                                                 {QStringLiteral("data"), data}});
    if (!response.ok())
        throw error_from(response);
    const QJsonObject answer = parse_object(response.body);
    SignUpResult result;
    if (answer.contains(QLatin1String("access_token"))) {
        result.session = session_from_json(answer);
        result.user = result.session->user;
        adopt(*result.session, SessionEvent::SignedIn);
    } else {
        // Confirmation required: a bare user object (older servers wrap it in "user").
        const QJsonValue wrapped = answer.value(QLatin1String("user"));
        // No session is adopted and no event is sent in this case; result.session stays empty,
        // which tells the caller that the address is still to be confirmed.
        result.user = AuthUser::from_json(wrapped.isObject() ? wrapped.toObject() : answer);
    }
    return result;
}

AuthSession SupabaseClient::sign_in_with_password(const QString &email, const QString &password)
{
    const http::Response response =
        auth_post(QStringLiteral("/auth/v1/token?grant_type=password"),
                  QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    if (!response.ok())
        throw error_from(response);
    // Adopted only once the answer has been read in full, so a failed sign-in leaves the session
    // held before untouched.
    const AuthSession session = session_from_json(parse_object(response.body));
    adopt(session, SessionEvent::SignedIn);
    return session;
}

std::optional<AuthUser> SupabaseClient::get_user()
{
    if (!get_session())
        return std::nullopt;
    QByteArray token = bearer_token();
    // A sign-out between the check above and bearer_token leaves only the key, which belongs to no
    // account.
    if (token == m_key)
        return std::nullopt; // signed out meanwhile
    const http::Headers headers{{"X-Supabase-Api-Version", AUTH_API_VERSION}};
    http::Response response = send("GET", QStringLiteral("/auth/v1/user"), token, headers, {});
    if (is_auth_refusal(response.status)) {
        // Renews once if this token is still the current one, then asks again; a second refusal is
        // thrown as an error. The account returned is not written back into the stored session.
        token = refresh_if_current(QString::fromUtf8(token)).access_token.toUtf8();
        response = send("GET", QStringLiteral("/auth/v1/user"), token, headers, {});
    }
    if (!response.ok())
        throw error_from(response);
    AuthUser user = AuthUser::from_json(parse_object(response.body));
    if (user.id.isEmpty())
        throw BackendError(QStringLiteral("The server sent an answer that could not be read."));
    return user;
}

AuthSession SupabaseClient::set_session(const QString &access_token, const QString &refresh_token)
{
    if (access_token.isEmpty() || refresh_token.isEmpty())
        throw BackendError(QStringLiteral("The stored session is incomplete."));

    // Works with the refresh token passed in, not through refresh_if_current, which renews only
    // the session already held. The lock keeps it apart from other renewals, and TokenRefreshed
    // lets a listener that stores tokens replace the used ones.
    const auto renew = [&] {
        std::lock_guard refresh_lock(m_refresh_mutex);
        const AuthSession fresh = call_refresh(refresh_token);
        adopt(fresh, SessionEvent::TokenRefreshed);
        return fresh;
    };

    const std::optional<qint64> expires_at = jwt_expiry(access_token);
    // An access token without a readable expiry is treated as expired, so the refresh token alone
    // can restore the session.
    if (!expires_at || is_due(*expires_at))
        return renew();

    // The stored token is tried directly with send, before anything is adopted. A failure thrown
    // from here on leaves the current session as it was.
    const http::Response response = send("GET", QStringLiteral("/auth/v1/user"), access_token.toUtf8(),
                                         {{"X-Supabase-Api-Version", AUTH_API_VERSION}}, {});
    if (is_auth_refusal(response.status))
        return renew(); // our clock may be behind the server's: the refresh token decides
    if (!response.ok())
        throw error_from(response);
    AuthSession session;
    session.access_token = access_token;
    session.refresh_token = refresh_token;
    session.expires_at = *expires_at;
    session.user = AuthUser::from_json(parse_object(response.body));
    if (session.user.id.isEmpty())
        throw BackendError(QStringLiteral("The server sent an answer that could not be read."));
    adopt(session, SessionEvent::SignedIn);
    return session;
}

AuthSession SupabaseClient::refresh_session()
{
    const std::optional<AuthSession> current = get_session();
    if (!current)
        throw not_signed_in();
    // If another thread renews after this snapshot was taken, the tokens differ and its result is
    // returned without a second renewal.
    return refresh_if_current(current->access_token);
}

void SupabaseClient::sign_out()
{
    // Forgetting comes first, so the user is signed out here even if the request then throws. With
    // no session held, nothing is sent.
    if (const std::optional<AuthSession> ended = take_session())
        sign_out_at_server(*ended);
}

std::optional<AuthSession> SupabaseClient::take_session()
{
    std::optional<AuthSession> ended;
    std::lock_guard order(m_notify_mutex);
    {
        std::lock_guard lock(m_state_mutex);
        // Swapping with an empty optional takes the session and clears it in one step, so when
        // several threads sign out together only one of them gets it.
        ended.swap(m_session);
        ++m_generation;
    }
    if (ended)
        notify(SessionEvent::SignedOut, std::nullopt);
    return ended;
}

void SupabaseClient::sign_out_at_server(const AuthSession &ended)
{
    const http::Response response =
        send("POST", QStringLiteral("/auth/v1/logout?scope=global"), ended.access_token.toUtf8(),
             {{"X-Supabase-Api-Version", AUTH_API_VERSION}}, {});
    // A token the server no longer accepts means that session is over already.
    if (!response.ok() && !is_auth_refusal(response.status) && response.status != 404)
        throw error_from(response);
}

void SupabaseClient::discard_session()
{
    std::lock_guard order(m_notify_mutex);
    bool had_session = false;
    {
        std::lock_guard lock(m_state_mutex);
        had_session = m_session.has_value();
        m_session.reset();
        ++m_generation;
    }
    if (had_session)
        notify(SessionEvent::SignedOut, std::nullopt);
}

Query SupabaseClient::from(const QString &table)
{
    // The query keeps a pointer to this client, so the client has to outlive it.
    return Query(this, table);
}

QJsonValue SupabaseClient::rpc(const QString &function, const QJsonObject &arguments)
{
    const http::Response response =
        rest_path("POST", QStringLiteral("/rest/v1/rpc/") + QString::fromUtf8(http::encode(function)), {},
                  QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    if (!response.ok())
        throw error_from(response);
    QJsonParseError parse_error{};
    // A scalar result arrives bare ("4"), which QJsonDocument reads only inside an array.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + response.body + "]", &parse_error);
    if (parse_error.error != QJsonParseError::NoError || doc.array().size() != 1)
        throw BackendError(QStringLiteral("The server sent an answer that could not be read."));
    return doc.array().first();
}

// ---------------------------------------------------------------- the shared client

namespace client {

std::optional<QString> token_subject(const QString &access_token)
{
    const std::optional<QJsonObject> claims = jwt_claims(access_token);
    const QJsonValue subject = claims ? claims->value(QLatin1String("sub")) : QJsonValue();
    if (!subject.isString() || subject.toString().isEmpty())
        return std::nullopt;
    return subject.toString();
}

SupabaseClient &get_client()
{
    static std::mutex mutex;
    static SupabaseClient *instance = nullptr; // lives until the process ends
    // Held during creation as well, so threads arriving together get the same client. If a setting
    // is missing the exception leaves instance null, and the next call tries again.
    std::lock_guard lock(mutex);
    if (!instance) {
        const config::Settings &settings = config::settings();
        if (settings.supabase_url.trimmed().isEmpty())
            throw BackendError(QStringLiteral("SUPABASE_URL not set"), 0, QLatin1String(BackendError::NOT_CONFIGURED));
        if (settings.supabase_key.trimmed().isEmpty())
            throw BackendError(QStringLiteral("SUPABASE_KEY not set"), 0, QLatin1String(BackendError::NOT_CONFIGURED));
        // The settings are read only up to this point; a later change to them does not reach the
        // existing client.
        instance = new SupabaseClient(settings.supabase_url, settings.supabase_key);
    }
    return *instance;
}

} // namespace client
