#include "auth/auth.h"

#include "async/async_task.h"
#include "auth/geo.h"
#include "client.h"
#include "durable_file.h"
#include "log.h"
#include "prefs.h"
#include "repository.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace auth {

namespace {

// Set while the session in the client is the one the file should hold: from a
// sign-in, a sign-up with a session or a restore, until sign-out.
std::atomic<bool> persisting{false};
// Set by a sign-up with a session until the first load takes it: that account has nothing yet.
std::atomic<bool> fresh_account{false};
std::atomic<bool> restore_attempted{false};
std::mutex file_mutex;    // serialises writes and deletions of the session file
std::mutex restore_mutex; // one restore at a time: refresh tokens are single-use

// ---------------------------------------------------------------- the signed-in user's row

// The `users` row of the signed-in account, read once per session. The generation
// advances whenever the row is replaced or dropped, so a read that raced with a sign-out,
// a sign-in or a write is not kept.
struct Profile
{
    std::mutex mutex;
    std::optional<User> row;
    quint64 generation = 0;
};

Profile &profile()
{
    static Profile instance;
    return instance;
}

std::mutex profile_read_mutex; // the first read of a session is single-flight

std::optional<User> kept_profile(const QString &user_id, quint64 *generation = nullptr)
{
    Profile &kept = profile();
    std::lock_guard lock(kept.mutex);
    if (generation)
        *generation = kept.generation;
    if (kept.row && kept.row->id == user_id)
        return kept.row;
    return std::nullopt;
}

void keep_profile(const std::optional<User> &row)
{
    Profile &kept = profile();
    std::lock_guard lock(kept.mutex);
    kept.row = row;
    ++kept.generation;
}

void keep_profile_if_unchanged(const User &row, quint64 generation)
{
    Profile &kept = profile();
    std::lock_guard lock(kept.mutex);
    if (kept.generation != generation)
        return;
    kept.row = row;
    ++kept.generation;
}

// A write of a users row through the repository answered with the row as stored.
void on_user_row_written(const User &row)
{
    Profile &kept = profile();
    std::lock_guard lock(kept.mutex);
    if (!kept.row || kept.row->id != row.id)
        return;
    kept.row = row;
    ++kept.generation;
}

// ---------------------------------------------------------------- the session file

struct StoredTokens
{
    QString access_token;
    QString refresh_token;
};

// Nothing when the file is missing, unreadable or not the expected object.
std::optional<StoredTokens> read_session_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject tokens = doc.object();
    StoredTokens stored{tokens.value(QLatin1String("access_token")).toString(),
                        tokens.value(QLatin1String("refresh_token")).toString()};
    if (stored.access_token.isEmpty() || stored.refresh_token.isEmpty())
        return std::nullopt;
    return stored;
}

// The file is born owner-only and renamed over the old one, so no reader ever sees a
// half-written or world-readable token file. Its bytes reach the disk before the rename:
// after a crash the old file may still be there, but never a renamed one that is empty,
// and never a refresh token the backend revoked.
void write_tokens(const QString &access_token, const QString &refresh_token)
{
    std::lock_guard lock(file_mutex);
    // QJsonObject orders keys alphabetically: access_token comes before refresh_token.
    const QJsonObject tokens{{QStringLiteral("access_token"), access_token},
                             {QStringLiteral("refresh_token"), refresh_token}};
    QString error;
    if (!durable_file::write_private(session_file_path(), QJsonDocument(tokens).toJson(QJsonDocument::Compact), &error))
        qCWarning(lc_auth, "The session file could not be written: %s", qUtf8Printable(error));
}

void delete_session_file()
{
    std::lock_guard lock(file_mutex);
    QFile::remove(session_file_path());
}

// ---------------------------------------------------------------- client hooks

void on_session_change(SessionEvent event, const std::optional<AuthSession> &session)
{
    if (event == SessionEvent::SignedOut) {
        persisting = false;
        keep_profile(std::nullopt);
        return;
    }
    if (event == SessionEvent::TokenRefreshed && session && persisting)
        write_tokens(session->access_token, session->refresh_token);
}

SupabaseClient &client_with_listener()
{
    SupabaseClient &client = client::get_client();
    static std::once_flag once;
    std::call_once(once, [&client] {
        client.add_session_listener(on_session_change);
        repository::set_user_row_observer(on_user_row_written);
    });
    return client;
}

// ---------------------------------------------------------------- sign-in steps

std::optional<QString> device_country()
{
    try {
        return geo::detect_device_country();
    } catch (const std::exception &error) {
        qCWarning(lc_auth, "The device's country could not be read: %s", error.what());
        return std::nullopt;
    }
}

// A step that must not fail the sign-in: its failure leaves a line in the log.
template <typename Step>
auto best_effort(const char *what, Step step) -> std::optional<decltype(step())>
{
    try {
        return step();
    } catch (const std::exception &error) {
        qCWarning(lc_auth, "%s failed: %s", what, error.what());
        return std::nullopt;
    }
}

// The sign-in's line in the sync history.
void add_sign_in_history(const QString &user_id)
{
    best_effort("Recording the sign-in", [&] {
        repository::add_sync_history(user_id, QString::fromLatin1(repository::DEVICE_DESKTOP),
                                     QString::fromLatin1(repository::TRIGGER_SIGN_IN));
        return true;
    });
}

// What sign-in and sign-up do once the backend accepted the account: the users row,
// the device's country (capture_device_country) and the sign-in sync record
// (record_sync), all sent at once. An existing account's row is read while the other two
// are written. A new account has no row for the country and the sync stamp to be written
// to, so its one row write carries them and only the history line goes beside it. Only
// the row failing fails the sign-in.
User complete_sign_in(const AuthUser &account, const QString &given_email, const QString &name, bool new_account)
{
    User fresh;
    fresh.id = account.id;
    fresh.email = account.email.isEmpty() ? given_email : account.email;
    fresh.name = name;
    fresh.country = device_country();
    fresh.last_sync_at = repository::utc_now_iso();
    fresh.last_sync_device = QString::fromLatin1(repository::DEVICE_DESKTOP);

    std::optional<User> row;
    std::optional<User> with_country; // the row after each side write that changed it
    std::optional<User> with_stamp;
    std::vector<std::function<void()>> steps;
    steps.emplace_back([&] {
        if (!new_account) {
            row = repository::get_user(fresh.id);
            if (row)
                return;
        }
        row = repository::upsert_user(fresh);
        if (!row)
            throw BackendError(QStringLiteral("The account's profile could not be created."));
    });
    if (new_account) {
        steps.emplace_back([&] { add_sign_in_history(fresh.id); });
    } else {
        steps.emplace_back([&] { with_country = capture_device_country(fresh.id); });
        steps.emplace_back([&] { with_stamp = record_sync(fresh.id); });
    }
    async::together(steps);

    // The row as it is now: the side writes that went through, over the row read.
    User user = *row;
    if (with_country)
        user.country = with_country->country;
    if (with_stamp) {
        user.last_sync_at = with_stamp->last_sync_at;
        user.last_sync_device = with_stamp->last_sync_device;
    }
    keep_profile(user);
    persist_session();
    return user;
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
    } catch (const std::exception &error) {
        // The login then lasts only until the process ends.
        qCWarning(lc_auth, "The session could not be kept for the next start: %s", error.what());
    }
}

RestoreResult restore_stored_session()
{
    SupabaseClient &client = client_with_listener();
    std::lock_guard restoring(restore_mutex);
    if (client.get_session()) {
        restore_attempted = true;
        return RestoreResult::Restored;
    }
    const QString path = session_file_path();
    if (!QFile::exists(path)) {
        restore_attempted = true;
        return RestoreResult::NoSession;
    }
    const std::optional<StoredTokens> tokens = read_session_file(path);
    if (!tokens) {
        qCInfo(lc_auth, "The session file could not be read; it is deleted.");
        delete_session_file();
        restore_attempted = true;
        return RestoreResult::Refused;
    }
    try {
        client.set_session(tokens->access_token, tokens->refresh_token);
    } catch (const BackendError &error) {
        // A 4xx answer is about the tokens; anything else says nothing about them.
        if (error.status() >= 400 && error.status() < 500) {
            qCInfo(lc_auth, "The backend refused the stored session (%d); it is deleted.", error.status());
            delete_session_file();
            restore_attempted = true;
            return RestoreResult::Refused;
        }
        qCWarning(lc_auth, "The stored session could not be checked: %s", error.what());
        return RestoreResult::Unreachable;
    }
    // The adopted session may carry renewed tokens: the old refresh token is dead now.
    persist_session();
    restore_attempted = true;
    return RestoreResult::Restored;
}

std::optional<QString> stored_session_user_id()
{
    const std::optional<StoredTokens> tokens = read_session_file(session_file_path());
    if (!tokens)
        return std::nullopt;
    return client::token_subject(tokens->access_token);
}

void restore_session_once()
{
    if (restore_attempted.exchange(true))
        return;
    try {
        restore_stored_session();
    } catch (const std::exception &error) {
        qCWarning(lc_auth, "The stored session could not be restored: %s", error.what());
    }
}

std::optional<User> current_user_or_throw()
{
    restore_session_once();
    SupabaseClient &client = client_with_listener();
    const std::optional<AuthSession> session = client.get_session();
    if (!session || session->user.id.isEmpty())
        return std::nullopt;
    const QString user_id = session->user.id;
    if (std::optional<User> row = kept_profile(user_id))
        return row;

    std::lock_guard reading(profile_read_mutex);
    quint64 generation = 0;
    if (std::optional<User> row = kept_profile(user_id, &generation))
        return row; // another thread read it meanwhile
    std::optional<User> row = repository::get_user(user_id);
    if (row)
        keep_profile_if_unchanged(*row, generation);
    return row;
}

std::optional<User> current_user()
{
    try {
        return current_user_or_throw();
    } catch (const std::exception &error) {
        qCWarning(lc_auth, "The signed-in user could not be read: %s", error.what());
        return std::nullopt;
    }
}

User sign_in(const QString &email, const QString &password)
{
    SupabaseClient &client = client_with_listener();
    restore_attempted = true; // the new login supersedes whatever the file holds
    persisting = false;
    fresh_account = false;
    const AuthSession session = client.sign_in_with_password(email, password);
    return complete_sign_in(session.user, email, QString(), false);
}

std::optional<User> sign_up(const QString &email, const QString &password, const QString &name)
{
    SupabaseClient &client = client_with_listener();
    const SignUpResult result = client.sign_up(email, password, QJsonObject{{QStringLiteral("name"), name}});
    if (!result.session)
        return std::nullopt; // the address must be confirmed first
    restore_attempted = true;
    persisting = false;
    const User user = complete_sign_in(result.user, email, name, true);
    fresh_account = true;
    return user;
}

bool backend_answers()
{
    return client::get_client().answers();
}

bool take_new_account()
{
    return fresh_account.exchange(false);
}

void sign_out()
{
    persisting = false;
    keep_profile(std::nullopt);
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

void sign_out_in_background()
{
    fresh_account = false;
    persisting = false;
    keep_profile(std::nullopt);
    std::optional<AuthSession> ended;
    try {
        ended = client::get_client().take_session();
    } catch (const std::exception &error) {
        qCWarning(lc_auth, "Signing out: %s", error.what());
    }
    delete_session_file();
    if (!ended)
        return;
    async::pool().start([ended = *ended] {
        try {
            client::get_client().sign_out_at_server(ended);
        } catch (const std::exception &error) {
            qCWarning(lc_auth, "The backend could not be told of the sign-out: %s", error.what());
        }
    });
}

std::optional<User> capture_device_country(const QString &user_id)
{
    const std::optional<QString> country = device_country();
    if (!country)
        return std::nullopt; // the stored country stays as it is
    return best_effort("Saving the device's country",
                       [&] { return repository::update_user_country(user_id, *country); })
        .value_or(std::nullopt);
}

std::optional<User> record_sync(const QString &user_id)
{
    // The history line and the stamp side by side: neither waits for the other, and one
    // failing leaves the other written.
    std::optional<User> stamped;
    async::together({[&] { add_sign_in_history(user_id); },
                     [&] {
                         stamped = best_effort("Stamping the sign-in sync", [&] {
                                       return repository::update_last_sync(
                                           user_id, QString::fromLatin1(repository::DEVICE_DESKTOP));
                                   }).value_or(std::nullopt);
                     }});
    return stamped;
}

void reset_restore_flag()
{
    restore_attempted = false;
}

} // namespace auth
