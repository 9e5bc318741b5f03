#include "services/auth.h"

#include "db/client.h"
#include "db/repository.h"
#include "prefs.h"
#include "services/geo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>

namespace auth {

namespace {

// Set while the session in the client is the one the file should hold: from a
// sign-in, a sign-up with a session or a restore, until sign-out.
std::atomic<bool> persisting{false};
std::atomic<bool> restore_attempted{false};
std::mutex file_mutex; // serialises writes and deletions of the session file

// The file is born owner-only (QTemporaryFile creates 0600) and then renamed over the
// old one, so no reader ever sees a half-written or world-readable token file.
void write_tokens(const QString &access_token, const QString &refresh_token)
{
    std::lock_guard lock(file_mutex);
    const QString path = session_file_path();
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QJsonObject orders keys alphabetically: access_token comes before refresh_token.
    const QJsonObject tokens{{QStringLiteral("access_token"), access_token},
                             {QStringLiteral("refresh_token"), refresh_token}};
    const QByteArray text = QJsonDocument(tokens).toJson(QJsonDocument::Compact);
    if (file.write(text) != text.size() || !file.flush())
        return;
    file.close();
    std::error_code error;
    std::filesystem::rename(file.fileName().toStdString(), path.toStdString(), error);
    if (!error)
        file.setAutoRemove(false);
}

void delete_session_file()
{
    std::lock_guard lock(file_mutex);
    QFile::remove(session_file_path());
}

void on_session_change(SessionEvent event, const std::optional<AuthSession> &session)
{
    if (event == SessionEvent::SignedOut) {
        persisting = false;
        return;
    }
    if (event == SessionEvent::TokenRefreshed && session && persisting)
        write_tokens(session->access_token, session->refresh_token);
}

SupabaseClient &client_with_listener()
{
    SupabaseClient &client = client::get_client();
    static std::once_flag once;
    std::call_once(once, [&client] { client.add_session_listener(on_session_change); });
    return client;
}

// The users row of the account, created when missing.
User ensure_user_row(const AuthUser &account, const QString &given_email, const QString &name)
{
    if (std::optional<User> row = repository::get_user(account.id))
        return *row;
    const QString email = account.email.isEmpty() ? given_email : account.email;
    if (std::optional<User> row = repository::upsert_user(account.id, email, name))
        return *row;
    throw BackendError(QStringLiteral("The account's profile could not be created."));
}

// Steps shared by sign-in and sign-up once the backend accepted the account.
User complete_sign_in(const AuthUser &account, const QString &given_email, const QString &name)
{
    const User user = ensure_user_row(account, given_email, name);
    persist_session();
    capture_device_country(user.id);
    record_sync(user.id);
    return user;
}

// A session file is unusable when it can't be read or the backend refuses its tokens
// (a 4xx answer). An unreachable or failing backend says nothing about the tokens: the
// file is kept for the next start.
bool is_refusal(const std::exception &error)
{
    if (const auto *backend = dynamic_cast<const BackendError *>(&error))
        return backend->status() >= 400 && backend->status() < 500;
    return true;
}

} // namespace

QString session_file_path()
{
    QDir().mkpath(prefs::config_dir());
    return prefs::config_dir() + QStringLiteral("/session.json");
}

void persist_session()
{
    try {
        const std::optional<AuthSession> session = client::get_client().get_session();
        if (!session)
            return;
        write_tokens(session->access_token, session->refresh_token);
        persisting = true;
    } catch (...) {
        // The login then lasts only until the process ends.
    }
}

void restore_session_once()
{
    if (restore_attempted.exchange(true))
        return;
    const QString path = session_file_path();
    if (!QFile::exists(path))
        return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable session file");
        QJsonParseError parse_error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse_error);
        const QJsonObject tokens = doc.object();
        const QJsonValue access = tokens.value(QLatin1String("access_token"));
        const QJsonValue refresh = tokens.value(QLatin1String("refresh_token"));
        if (parse_error.error != QJsonParseError::NoError || !doc.isObject() || !access.isString()
            || !refresh.isString())
            throw std::runtime_error("malformed session file");
        SupabaseClient &client = client_with_listener();
        client.set_session(access.toString(), refresh.toString());
        // The adopted session may carry renewed tokens: the old refresh token is dead now.
        persist_session();
    } catch (const std::exception &error) {
        if (is_refusal(error))
            delete_session_file();
    } catch (...) {
        delete_session_file();
    }
}

std::optional<User> current_user_or_throw()
{
    restore_session_once();
    SupabaseClient &client = client_with_listener();
    const std::optional<AuthUser> account = client.get_user();
    if (!account)
        return std::nullopt;
    return repository::get_user(account->id);
}

std::optional<User> current_user()
{
    try {
        return current_user_or_throw();
    } catch (...) {
        return std::nullopt;
    }
}

User sign_in(const QString &email, const QString &password)
{
    SupabaseClient &client = client_with_listener();
    restore_attempted = true; // the new login supersedes whatever the file holds
    persisting = false;
    const AuthSession session = client.sign_in_with_password(email, password);
    return complete_sign_in(session.user, email, QString());
}

std::optional<User> sign_up(const QString &email, const QString &password, const QString &name)
{
    SupabaseClient &client = client_with_listener();
    const SignUpResult result =
        client.sign_up(email, password, QJsonObject{{QStringLiteral("name"), name}});
    if (!result.session)
        return std::nullopt; // the address must be confirmed first
    restore_attempted = true;
    persisting = false;
    return complete_sign_in(result.user, email, name);
}

void sign_out()
{
    persisting = false;
    std::exception_ptr failure;
    try {
        client::get_client().sign_out();
    } catch (...) {
        failure = std::current_exception();
    }
    delete_session_file();
    if (failure)
        std::rethrow_exception(failure);
}

void capture_device_country(const QString &user_id)
{
    try {
        if (const std::optional<QString> country = geo::detect_device_country())
            repository::update_user_country(user_id, *country);
    } catch (...) {
        // best effort
    }
}

void record_sync(const QString &user_id)
{
    try {
        repository::record_sync_event(user_id, QString::fromLatin1(repository::DEVICE_DESKTOP),
                                      QString::fromLatin1(repository::TRIGGER_SIGN_IN));
    } catch (...) {
        // best effort: never fails the sign-in
    }
}

void reset_restore_flag()
{
    restore_attempted = false;
}

} // namespace auth
