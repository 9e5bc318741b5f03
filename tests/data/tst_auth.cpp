// Accounts, the session file and the signed-in user's row, against the local backend
// over real HTTP, with what each step costs in requests. Each test starts signed out,
// with no session file and a process that has not restored yet (as at a fresh start).
#include "client_requests.h"
#include "localbase_admin.h"
#include "log_capture.h"
#include "test_users.h"
#include "testsupport.h"

#include "auth/auth.h"
#include "auth/geo.h"
#include "client.h"
#include "repository.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

// Every fsync of this process, by the path its descriptor has at that moment: a file
// renamed before it reached the disk would show up under its final name, or not at all.
namespace {
// Guards g_synced_paths, since fsync can be called from whichever thread happens to write a file,
// including the threads some tests start.
std::mutex g_synced_mutex;
QStringList g_synced_paths;
} // namespace

// Stands in for the C library's fsync for callers whose symbol resolves to the test program. It
// notes the path, then passes the descriptor to the real function and returns its result
// unchanged, so callers still get real syncing and real errors.
extern "C" int fsync(int fd)
{
    char target[4096];
    const QString link = QStringLiteral("/proc/self/fd/%1").arg(fd);
    // readlink adds no terminating zero, so the length it returns is what bounds the path below.
    // The link is resolved now rather than later because its text follows the file: after a rename
    // the same descriptor shows the new name.
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1);
    // A failed readlink gives -1. The path is then left out of the list, but the sync itself still
    // happens.
    if (length > 0) {
        std::lock_guard lock(g_synced_mutex);
        g_synced_paths.append(QFile::decodeName(QByteArray(target, int(length))));
    }
    // RTLD_NEXT looks up the next definition after this one; calling fsync by name here would
    // recurse without end. The static makes the lookup happen once, and its initialisation is
    // thread-safe.
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

using namespace std::chrono_literals;

namespace {

// The client whose session the auth functions fill and clear, so the tests can read the tokens,
// shorten the timeouts or drop the session directly on it.
SupabaseClient &shared()
{
    return client::get_client();
}

// Gives an empty object when the file is missing, is not JSON or holds an array. A token looked up
// in the result is then an empty string, so tests that care about the difference check
// QFile::exists as well.
QJsonObject read_session_file()
{
    QFile file(auth::session_file_path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Replaces the whole file. The QFile destructor flushes and closes it, so the content is there for
// the next reader when this returns. A failed QVERIFY marks the test as failed but leaves only
// this helper, not the test that called it.
void write_session_file(const QByteArray &content)
{
    QFile file(auth::session_file_path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void write_tokens(const QString &access, const QString &refresh)
{
    write_session_file(
        QJsonDocument(QJsonObject{{QStringLiteral("access_token"), access}, {QStringLiteral("refresh_token"), refresh}})
            .toJson(QJsonDocument::Compact));
}

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    // Forgets the session in memory and leaves both the file and the backend's session alone;
    // tests rely on the stored tokens still working afterwards.
    shared().discard_session();
    // Without this the process would count as having restored already, and the next current_user()
    // would not go back to the file.
    auth::reset_restore_flag();
}

// Requests the shared client sent, and those the backend counted by path, while `work` ran.
struct Cost
{
    // Counted on the client's side and covers all paths, so it also catches a request that neither
    // of the two backend counters below would show.
    quint64 requests = 0;
    int user_lookups = 0; // GET /auth/v1/user
    int token_calls = 0;  // POST /auth/v1/token (sign-in and refresh)
};

// Runs the work once and measures it from both ends. Setup such as creating an account belongs
// before the call, otherwise its requests are counted too.
template <typename Work>
Cost cost_of(Work &&work)
{
    // The backend's counters add up across calls, so they start from zero here. They are not
    // cleared afterwards, which lets a test ask for the count of another path once cost_of has
    // returned.
    localbase_admin::reset_request_counts();
    Cost cost;
    cost.requests = testsupport::client_requests_during(std::forward<Work>(work));
    cost.user_lookups = localbase_admin::request_count(QStringLiteral("/auth/v1/user"), QStringLiteral("GET"));
    cost.token_calls = localbase_admin::request_count(QStringLiteral("/auth/v1/token"), QStringLiteral("POST"));
    return cost;
}

QString expired_access_token(const testsupport::TestUser &user)
{
    // exp is in seconds since 1970, so 1000 means 00:16:40 on the first day of that year: long
    // past on any machine with a sane clock. The token is properly signed and names the real user,
    // leaving the expiry as the reason to renew it. The claims are put together as text, so id and
    // email must not contain quotes.
    return localbase_admin::sign_token(
        QStringLiteral(R"({"sub":"%1","role":"authenticated","aud":"authenticated","email":"%2","exp":1000})")
            .arg(user.id, user.email));
}

} // namespace

// Qt Test runs each private slot as a test, with init() before each of them and before each data
// row. A slot ending in _data fills the table that the slot of the same name reads with QFETCH.
class TestAuth final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When this fails Qt Test runs none of the tests, so a missing backend shows up as one clear
    // message.
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    // Puts back everything a test may have changed. This is done here and not at the end of each
    // test because a failed check returns early and would skip any clean-up below it.
    void init()
    {
        // Some faults last until they are cleared, and a stall or fault that was never reached
        // would otherwise hit the next test.
        localbase_admin::clear_faults();
        localbase_admin::set_require_email_confirmation(false);
        // Within this interval a refresh token that was already spent is still answered. The test
        // row that needs a spent token to be refused sets the interval to 0 itself.
        localbase_admin::set_refresh_reuse_interval(10);
        // Fixes the detected country to US whatever the machine's locale is; the country checks
        // below depend on it.
        geo::set_locale_name_override(QStringLiteral("en_US"));
        shared().set_timeouts(10s, 30s);
        restart();
        QFile::remove(auth::session_file_path());
    }

    // ------------------------------------------------------------ sign-up and sign-in

    void signUp_withSession_writesOwnerOnlyFileAndNamedRow()
    {
        const testsupport::TestUser user = testsupport::sign_up_user(QStringLiteral("Ada"));
        const std::optional<User> row = repository::get_user(user.id);
        QCOMPARE(row->name, QStringLiteral("Ada"));
        QCOMPARE(row->country, std::optional<QString>(QStringLiteral("US")));
        QCOMPARE(row->last_sync_device, std::optional<QString>(QStringLiteral("Desktop")));

        QFile file(auth::session_file_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // The file is one line of compact JSON with the access token first and exactly two keys.
        // These checks pin the layout, so a change of format or an extra field fails here.
        QVERIFY(!content.contains('\n'));
        QVERIFY(content.startsWith("{\"access_token\":"));
        QVERIFY(content.indexOf("\"refresh_token\":") > 0);
        QCOMPARE(read_session_file().size(), 2);
        QCOMPARE(read_session_file().value(QLatin1String("refresh_token")).toString(),
                 shared().get_session()->refresh_token);
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(auth::session_file_path()).constData(), &info), 0);
        // The mask drops the file type bits that st_mode also carries. 0600 is read and write for
        // the owner and nothing for group or others, because the tokens in the file are enough to
        // act as the user.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void sessionFile_reachesTheDiskBeforeItIsRenamedIntoPlace()
    {
        {
            // The lock has its own scope because signing up writes the file, which calls fsync,
            // which takes the same mutex. Holding it across the sign-up would deadlock.
            std::lock_guard lock(g_synced_mutex);
            g_synced_paths.clear();
        }
        testsupport::sign_up_user(QStringLiteral("Ada"));
        // Has to come before the canonical paths are taken: QFileInfo returns an empty string for
        // the canonical path of a file that does not exist.
        QVERIFY(QFile::exists(auth::session_file_path()));
        std::lock_guard lock(g_synced_mutex);
        const QFileInfo session(auth::session_file_path());
        // The recorded paths come from /proc with symbolic links resolved, so the expected folder
        // must be resolved as well or the comparisons would miss.
        const QString folder = session.canonicalPath();
        // The new file before it has its final name (a temporary name, or none yet), then
        // the folder holding the rename. The preferences file is synced on its own.
        const auto temporary = std::find_if(g_synced_paths.cbegin(), g_synced_paths.cend(), [&](const QString &p) {
            // The trailing slash keeps the folder's own entry from matching. A sync under the
            // final name does not count either, as that would mean the rename came first.
            return p.startsWith(folder + QLatin1Char('/')) && p != session.canonicalFilePath() &&
                   !p.contains(QStringLiteral("settings.json"));
        });
        QVERIFY2(temporary != g_synced_paths.cend(), qPrintable(g_synced_paths.join(QLatin1Char(' '))));
        // The search starts at the temporary file and not at the beginning, so order matters: a
        // list of folder, then temporary file fails, while temporary file, then folder passes.
        QVERIFY(std::find(temporary, g_synced_paths.cend(), folder) != g_synced_paths.cend());
    }

    void signUp_requiringConfirmation_returnsNothingAndWritesNoFile()
    {
        QVERIFY(localbase_admin::set_require_email_confirmation(true));
        const QString email = testsupport::unique_email();
        // With confirmation required the backend opens no session, and sign_up reports that as an
        // empty result instead of an exception.
        QCOMPARE(auth::sign_up(email, QStringLiteral("correct-horse-42"), QStringLiteral("Bea")), std::nullopt);
        QVERIFY(!QFile::exists(auth::session_file_path()));
        QCOMPARE(shared().get_session(), std::nullopt);

        // Before confirming, signing in is refused with the backend's text.
        try {
            auth::sign_in(email, QStringLiteral("correct-horse-42"));
            QFAIL("an unconfirmed address signed in");
        } catch (const BackendError &error) {
            QCOMPARE(error.message(), QStringLiteral("Email not confirmed"));
        }
        // Confirms the address through the admin side, so the same credentials that were refused a
        // moment ago must now work.
        QVERIFY(localbase_admin::confirm_email(email));
        const User user = auth::sign_in(email, QStringLiteral("correct-horse-42"));
        QCOMPARE(user.email, email);
        QCOMPARE(user.name, QString()); // the row is made at the first sign-in, without the name
        QVERIFY(QFile::exists(auth::session_file_path()));
    }

    void signIn_refused_failsWithTheBackendTextAndWritesNoFile_data()
    {
        QTest::addColumn<bool>("known_address");
        QTest::newRow("wrong password") << true;
        QTest::newRow("unknown address") << false;
    }
    void signIn_refused_failsWithTheBackendTextAndWritesNoFile()
    {
        QFETCH(bool, known_address);
        // Both rows expect the same message, so the reply does not tell a caller whether the
        // address has an account. create_account leaves no session file, which the check for a
        // missing file depends on.
        const QString email = known_address ? testsupport::create_account().email : testsupport::unique_email();
        try {
            auth::sign_in(email, QStringLiteral("wrong-password"));
            QFAIL("a wrong password signed in");
        } catch (const BackendError &error) {
            QCOMPARE(error.message(), QStringLiteral("Invalid login credentials"));
        }
        QVERIFY(!QFile::exists(auth::session_file_path()));
        QCOMPARE(auth::current_user(), std::nullopt);
    }

    void signIn_accountWithoutRow_createsItAndRecordsTheSignIn()
    {
        // Makes the account at the backend without a users row. The name given here does not reach
        // the row that sign_in creates, hence the empty name expected below.
        const testsupport::TestUser account = testsupport::create_account(QStringLiteral("Named At Sign-up"));
        const User user = auth::sign_in(account.email, account.password);
        QCOMPARE(user.id, account.id);
        QCOMPARE(user.email, account.email);
        QCOMPARE(user.name, QString());
        // The returned row is the row as stored, with the country and the sync stamp.
        const User stored = *repository::get_user(account.id);
        QCOMPARE(stored.last_sync_device, std::optional<QString>(QStringLiteral("Desktop")));
        QCOMPARE(stored.country, std::optional<QString>(QStringLiteral("US")));
        QVERIFY(stored.last_sync_at);
        QCOMPARE(user.last_sync_at, stored.last_sync_at);
        QCOMPARE(user.last_sync_device, stored.last_sync_device);
        QCOMPARE(user.country, stored.country);
        QCOMPARE(auth::current_user()->id, account.id);
        // Exactly one line: creating the missing row must neither skip the history entry nor write
        // it twice.
        QCOMPARE(shared()
                     .from(QStringLiteral("sync_history"))
                     .select(QStringLiteral("id"))
                     .eq(QStringLiteral("user_id"), account.id)
                     .execute()
                     .size(),
                 1);
    }

    void deviceCountry_isWrittenWhenDetected_andKeptOtherwise()
    {
        const testsupport::TestUser account = testsupport::create_account();
        geo::set_locale_name_override(QStringLiteral("de_DE"));
        auth::sign_in(account.email, account.password);
        QCOMPARE(repository::get_user(account.id)->country, std::optional<QString>(QStringLiteral("DE")));
        auth::sign_out();
        // The C locale names no country, so this sign-in has nothing to write. DE from the first
        // sign-in must survive and not be replaced by an empty value.
        geo::set_locale_name_override(QStringLiteral("C"));
        auth::sign_in(account.email, account.password);
        QCOMPARE(repository::get_user(account.id)->country, std::optional<QString>(QStringLiteral("DE")));
    }

    // ------------------------------------------------------------ the session file

    void unusableSessionFile_isDeletedAtTheFirstCurrentUser_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("invalid json") << "json";
        QTest::newRow("no refresh_token") << "missing";
        QTest::newRow("not an object") << "array";
        QTest::newRow("tokens refused") << "refused";
        QTest::newRow("expired access, revoked refresh") << "revoked";
    }
    // The first three kinds can be rejected from the file's content alone, while the last two have
    // to be turned down by the backend. Both ways must end with no user and no file, so the next
    // start does not try the same tokens again.
    void unusableSessionFile_isDeletedAtTheFirstCurrentUser()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("json")) {
            write_session_file("{\"access_token\": \"abc\", ");
        } else if (kind == QLatin1String("missing")) {
            write_session_file("{\"access_token\": \"abc\"}");
        } else if (kind == QLatin1String("array")) {
            write_session_file("[\"abc\", \"def\"]");
        } else if (kind == QLatin1String("refused")) {
            write_tokens(QStringLiteral("not.a.token"), QStringLiteral("no-such-refresh-token"));
        } else {
            // Long spent: the backend no longer answers it with its successor.
            QVERIFY(localbase_admin::set_refresh_reuse_interval(0));
            const testsupport::TestUser user = testsupport::sign_up_user();
            const QString used = shared().get_session()->refresh_token;
            // Swaps the first refresh token for a new one. The file is written only after this, as
            // a renewal stores its own tokens and would overwrite the spent one the test needs
            // there.
            shared().refresh_session(); // the stored refresh token is spent now
            restart();
            write_tokens(expired_access_token(user), used);
        }
        QCOMPARE(auth::current_user(), std::nullopt);
        QVERIFY(!QFile::exists(auth::session_file_path()));
    }

    void failingBackend_atRestore_keepsTheSessionFile()
    {
        testsupport::sign_up_user();
        restart();
        // Used up by the one lookup of the first start, which is why the second start below
        // succeeds without clearing the faults.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/auth/v1/user"), QStringLiteral("GET"), 503));
        // No user is reported for now, but a 503 says nothing about the tokens, so the file has to
        // stay. Deleting it would sign the user out because of a passing outage.
        QCOMPARE(auth::current_user(), std::nullopt);
        QVERIFY(QFile::exists(auth::session_file_path()));

        // The next start, with the backend back, finds the user signed in.
        restart();
        QVERIFY(auth::current_user());
    }

    void restartAfterTheAccessTokenExpired_keepsTheUserSignedIn()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        const QString first_refresh = read_session_file().value(QLatin1String("refresh_token")).toString();

        // Two starts in a row, each with an expired access token: each renews, and the
        // renewed (rotated) refresh token must be in the file for the next one.
        QString refresh = first_refresh;
        // With R0 from the sign-up, the first start spends R0 and stores R1, the second spends R1
        // and stores R2. If a renewal were not saved, the second start would have only a spent
        // token.
        for (int start = 0; start < 2; ++start) {
            restart();
            write_tokens(expired_access_token(user), refresh);
            const std::optional<User> signed_in = auth::current_user();
            QVERIFY2(signed_in, qPrintable(QStringLiteral("start %1").arg(start)));
            QCOMPARE(signed_in->id, user.id);
            const QString stored = read_session_file().value(QLatin1String("refresh_token")).toString();
            // Compares with the token that was just put in the file, so this fails both when the
            // token was not rotated and when the rotated one was not written.
            QVERIFY(stored != refresh);
            QCOMPARE(stored, shared().get_session()->refresh_token);
            refresh = stored;
        }

        // A renewal later in the session is written too.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 401));
        repository::get_all_topics();
        QVERIFY(read_session_file().value(QLatin1String("refresh_token")).toString() != refresh);
        QCOMPARE(read_session_file().value(QLatin1String("refresh_token")).toString(),
                 shared().get_session()->refresh_token);
    }

    void signOut_withTheBackendUnreachable_stillDeletesTheFile()
    {
        testsupport::sign_up_user();
        QVERIFY(QFile::exists(auth::session_file_path()));
        // The 300 ms limit runs out long before the 3000 ms stall ends, so sign_out sees a timeout
        // and the test stays short.
        shared().set_timeouts(2s, 300ms);
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/auth/v1/logout"), QStringLiteral("POST"), 3000));
        // The exception tells of the backend's side only. Callers must still treat the user as
        // signed out, since the session and the file are gone by the time it arrives.
        QVERIFY_THROWS_EXCEPTION(BackendError, auth::sign_out());
        QVERIFY(!QFile::exists(auth::session_file_path()));
        QCOMPARE(shared().get_session(), std::nullopt);
        restart();
        QCOMPARE(auth::current_user(), std::nullopt);
    }

    void signOut_endsTheSessionAtTheBackend()
    {
        testsupport::sign_up_user();
        const QString refresh = shared().get_session()->refresh_token;
        auth::sign_out();
        QVERIFY(!QFile::exists(auth::session_file_path()));
        QCOMPARE(auth::current_user(), std::nullopt);
        // The ended session's refresh token no longer works.
        SupabaseClient other(testsupport::localbase_url(), testsupport::localbase_key());
        // x.y.z cannot be used as an access token, so set_session has to fall back on the refresh
        // token, and it is that token's refusal that throws. A separate client keeps the shared
        // one out of it.
        QVERIFY_THROWS_EXCEPTION(BackendError, other.set_session(QStringLiteral("x.y.z"), refresh));
    }

    void restoreStoredSession_results_data()
    {
        // The two last columns show which way a restore goes. A current access token is checked
        // with one user lookup; an expired or unreadable one skips the lookup and goes straight to
        // one token call; a malformed file causes no request at all.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("file_kept");
        QTest::addColumn<int>("user_lookups");
        QTest::addColumn<int>("token_calls");
        using R = auth::RestoreResult;
        QTest::newRow("no file") << "none" << int(R::NoSession) << false << 0 << 0;
        QTest::newRow("current access token") << "current" << int(R::Restored) << true << 1 << 0;
        QTest::newRow("expired access token") << "expired" << int(R::Restored) << true << 0 << 1;
        QTest::newRow("tokens refused") << "refused" << int(R::Refused) << false << 0 << 1;
        QTest::newRow("unreadable file") << "malformed" << int(R::Refused) << false << 0 << 0;
        // Both unreachable cases keep the file and stop after the failed lookup: a server error or
        // a timeout does not lead on to a token call.
        QTest::newRow("backend failing") << "failing" << int(R::Unreachable) << true << 1 << 0;
        QTest::newRow("backend silent") << "silent" << int(R::Unreachable) << true << 1 << 0;
    }
    void restoreStoredSession_results()
    {
        QFETCH(QString, file);
        QFETCH(int, result);
        QFETCH(bool, file_kept);
        QFETCH(int, user_lookups);
        QFETCH(int, token_calls);
        testsupport::TestUser user;
        if (file == QLatin1String("refused")) {
            write_tokens(QStringLiteral("not.a.token"), QStringLiteral("no-such-refresh-token"));
        } else if (file == QLatin1String("malformed")) {
            write_session_file("{\"access_token\": \"abc\"");
        } else if (file != QLatin1String("none")) {
            user = testsupport::sign_up_user();
            restart();
            // The refresh token is read back from the file because restart() has already dropped
            // the session from memory. Only the access token is replaced.
            if (file == QLatin1String("expired"))
                write_tokens(expired_access_token(user),
                             read_session_file().value(QLatin1String("refresh_token")).toString());
            if (file == QLatin1String("failing"))
                QVERIFY(localbase_admin::inject_fault(QStringLiteral("/auth/v1/user"), QStringLiteral("GET"), 503));
            if (file == QLatin1String("silent")) {
                shared().set_timeouts(2s, 300ms);
                QVERIFY(localbase_admin::inject_stall(QStringLiteral("/auth/v1/user"), QStringLiteral("GET"), 3000));
            }
        }

        auth::RestoreResult restored{};
        // The account and the faults are set up before this point, so the counts hold the restore
        // and nothing of the sign-up.
        const Cost cost = cost_of([&] { restored = auth::restore_stored_session(); });
        QCOMPARE(int(restored), result);
        QCOMPARE(QFile::exists(auth::session_file_path()), file_kept);
        QCOMPARE(cost.user_lookups, user_lookups);
        QCOMPARE(cost.token_calls, token_calls);
        QCOMPARE(cost.requests, quint64(user_lookups + token_calls)); // nothing else, no users row

        if (restored == auth::RestoreResult::Unreachable) {
            // The backend is back: a later call adopts the kept file.
            QVERIFY(localbase_admin::clear_faults());
            // The silent case shortened the timeouts, so they go back to normal before the retry,
            // which has to find the file unharmed.
            shared().set_timeouts(10s, 30s);
            QCOMPARE(auth::restore_stored_session(), auth::RestoreResult::Restored);
        }
        // An unreachable case has been restored by the retry above, so it must meet the same
        // conditions as a row that was restored at once.
        if (result == int(auth::RestoreResult::Restored) || restored == auth::RestoreResult::Unreachable) {
            QCOMPARE(shared().get_session()->user.id, user.id);
            // Renewed tokens are written back: the file holds the live refresh token.
            QCOMPARE(read_session_file().value(QLatin1String("refresh_token")).toString(),
                     shared().get_session()->refresh_token);
            // A session held already is kept without asking again.
            QCOMPARE(cost_of([] { QCOMPARE(auth::restore_stored_session(), auth::RestoreResult::Restored); }).requests,
                     quint64(0));
        } else {
            // Reached for a missing file and for refused or malformed ones: none of them may leave
            // half a session in the client.
            QCOMPARE(shared().get_session(), std::nullopt);
        }
    }

    void storedSessionUserId_isReadFromTheFileAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("found");
        QTest::newRow("stored session") << "session" << true;
        QTest::newRow("expired access token") << "expired" << true;
        QTest::newRow("no file") << "none" << false;
        QTest::newRow("not json") << "json" << false;
        QTest::newRow("no refresh token") << "half" << false;
        QTest::newRow("not a token") << "garbage" << false;
        QTest::newRow("token without a subject") << "anonymous" << false;
    }
    void storedSessionUserId_isReadFromTheFileAlone()
    {
        QFETCH(QString, file);
        QFETCH(bool, found);
        testsupport::TestUser user;
        if (file == QLatin1String("session") || file == QLatin1String("expired")) {
            user = testsupport::sign_up_user();
            restart();
            if (file == QLatin1String("expired"))
                write_tokens(expired_access_token(user), QStringLiteral("whatever"));
        } else if (file == QLatin1String("json")) {
            write_session_file("{\"access_token\": ");
        } else if (file == QLatin1String("half")) {
            // The token is a real one with a subject; only the refresh token is missing. This
            // shows that half a session does not count, even when the user id could be read from
            // it.
            write_session_file("{\"access_token\": \"" + expired_access_token(testsupport::create_account()).toUtf8() +
                               "\"}");
        } else if (file == QLatin1String("garbage")) {
            // Has the three dotted parts of a token, but they do not decode to claims, so there is
            // no id to find.
            write_tokens(QStringLiteral("abc.def.ghi"), QStringLiteral("refresh"));
        } else if (file == QLatin1String("anonymous")) {
            // exp 4000000000 lies in the year 2096, so expiry cannot be the reason for finding
            // nothing; the missing sub claim is.
            write_tokens(localbase_admin::sign_token(QStringLiteral(R"({"role":"anon","exp":4000000000})")),
                         QStringLiteral("refresh"));
        }
        std::optional<QString> id;
        // Zero requests for all rows: the id comes from the stored access token itself. An expired
        // token still gives it, and the made-up refresh token of that row is never tried.
        QCOMPARE(cost_of([&] { id = auth::stored_session_user_id(); }).requests, quint64(0));
        QCOMPARE(id.has_value(), found);
        if (found)
            QCOMPARE(*id, user.id);
        QCOMPARE(shared().get_session(), std::nullopt); // nothing was adopted
    }

    // ------------------------------------------------------------ what sign-in costs

    void signInAndSignUp_sendTheProfileStepsWithoutAskingForTheUser_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("requests");
        QTest::newRow("sign-up") << "sign-up" << 3; // sign-up, the row, the history line
        QTest::newRow("sign-in") << "sign-in" << 5; // token, row read, country, history, stamp
        // One less than a normal sign-in, because without a detected country its update is left
        // out: 5 - 1 = 4.
        QTest::newRow("sign-in, country unknown") << "no country" << 4;
        QTest::newRow("first sign-in, no row yet") << "no row" << 6; // ... and the row written
    }
    void signInAndSignUp_sendTheProfileStepsWithoutAskingForTheUser()
    {
        QFETCH(QString, kind);
        QFETCH(int, requests);
        testsupport::TestUser account;
        if (kind == QLatin1String("no row")) {
            account = testsupport::create_account();
        } else if (kind != QLatin1String("sign-up")) {
            account = testsupport::sign_up_user();
            // Signing up leaves a session behind, and the sign-in measured below should start from
            // a signed-out client with the row already in place.
            auth::sign_out();
        }
        if (kind == QLatin1String("no country"))
            geo::set_locale_name_override(QStringLiteral("C"));

        std::optional<User> user;
        const Cost cost = cost_of([&] {
            if (kind == QLatin1String("sign-up"))
                user = auth::sign_up(testsupport::unique_email(), QStringLiteral("correct-horse-42"),
                                     QStringLiteral("Cy"));
            else
                user = auth::sign_in(account.email, account.password);
        });
        QVERIFY(user);
        QCOMPARE(cost.requests, quint64(requests));
        // The token reply already carries the user, so a lookup here would be a wasted round trip.
        QCOMPARE(cost.user_lookups, 0);
        // Reads the counters cost_of left standing. It must come before the next cost_of, which
        // resets them.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/sync_history"), QStringLiteral("POST")), 1);

        // What came back is the row as stored, and asking again costs nothing.
        const User stored = *repository::get_user(user->id);
        QCOMPARE(user->name, stored.name);
        QCOMPARE(user->country, stored.country);
        QCOMPARE(user->last_sync_at, stored.last_sync_at);
        QCOMPARE(stored.last_sync_device, std::optional<QString>(QStringLiteral("Desktop")));
        // Also shows that the kept row includes the sync stamp written during the sign-in, not the
        // values from before it.
        QCOMPARE(cost_of([&] { QCOMPARE(auth::current_user()->last_sync_at, stored.last_sync_at); }).requests,
                 quint64(0));
        QCOMPARE(read_session_file().value(QLatin1String("refresh_token")).toString(),
                 shared().get_session()->refresh_token);
    }

    void signIn_profileSteps_goOutTogether()
    {
        const testsupport::TestUser account = testsupport::sign_up_user();
        auth::sign_out();
        // The row read is held at the backend; the other steps must not wait for it.
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/rest/v1/users"), QStringLiteral("GET"), 2500));
        // The sign-up above wrote a history line of its own, which would satisfy the wait below
        // too early if it were still counted.
        QVERIFY(localbase_admin::reset_request_counts());
        std::atomic<bool> done{false};
        std::string failure;
        // The sign-in blocks until the held row arrives, so it needs its own thread while this one
        // watches the backend. Exceptions are caught inside because one leaving a thread ends the
        // process.
        std::thread signing_in([&] {
            try {
                auth::sign_in(account.email, account.password);
            } catch (const std::exception &error) {
                failure = error.what();
            }
            done = true;
        });
        // The limit of 2000 ms is below the stall of 2500 ms. Steps sent one after another could
        // not arrive in time, so passing means they left while the read was held. The two PATCH
        // requests are the country and the sync stamp.
        QTRY_VERIFY_WITH_TIMEOUT(
            localbase_admin::request_count(QStringLiteral("/rest/v1/sync_history"), QStringLiteral("POST")) == 1 &&
                localbase_admin::request_count(QStringLiteral("/rest/v1/users"), QStringLiteral("PATCH")) == 2,
            2000);
        QVERIFY(!done); // still waiting for the held row
        signing_in.join();
        // The string has no lock: the thread writes it, and it is read here only after join().
        QVERIFY2(failure.empty(), failure.c_str());
    }

    void profileSteps_onlyTheRowFailingFailsTheSignIn_data()
    {
        QTest::addColumn<bool>("new_account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("fails");
        // Only the users row decides the outcome: reading it at sign-in or writing it at sign-up.
        // Country, stamp and history are extras whose failure must not keep the user out.
        QTest::newRow("sign-in, row read fails") << false << "/rest/v1/users"
                                                 << "GET" << true;
        QTest::newRow("sign-in, country and stamp refused") << false << "/rest/v1/users"
                                                            << "PATCH" << false;
        QTest::newRow("sign-in, history line refused") << false << "/rest/v1/sync_history"
                                                       << "POST" << false;
        QTest::newRow("sign-up, row write fails") << true << "/rest/v1/users"
                                                  << "POST" << true;
        QTest::newRow("sign-up, history line refused") << true << "/rest/v1/sync_history"
                                                       << "POST" << false;
    }
    void profileSteps_onlyTheRowFailingFailsTheSignIn()
    {
        QFETCH(bool, new_account);
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(bool, fails);
        testsupport::TestUser account;
        if (!new_account) {
            account = testsupport::sign_up_user();
            auth::sign_out();
        }
        // Set after the account exists, since the preparation uses the same paths and would fail
        // as well.
        QVERIFY(localbase_admin::inject_fault(path, method, 500, 0)); // until cleared
        std::optional<User> user;
        try {
            if (new_account)
                user = auth::sign_up(testsupport::unique_email(), QStringLiteral("correct-horse-42"));
            else
                user = auth::sign_in(account.email, account.password);
            QVERIFY2(!fails, "the sign-in went through without the account's row");
        } catch (const BackendError &error) {
            QVERIFY2(fails, qPrintable(error.message()));
            QCOMPARE(error.status(), 500);
        }
        QVERIFY(localbase_admin::clear_faults());
        // The file exists exactly when the sign-in went through. A failed one must leave nothing
        // that the next start could pick up as a signed-in user.
        QCOMPARE(QFile::exists(auth::session_file_path()), !fails);
        if (!fails)
            QCOMPARE(auth::current_user()->id, user->id);
    }

    void currentUser_readsTheRowOncePerSession_andFollowsItsWrites()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        QCOMPARE(cost_of([] {
                     QVERIFY(auth::current_user());
                     QVERIFY(auth::current_user_or_throw());
                 }).requests,
                 quint64(0)); // kept from the sign-up

        // A new start: the session is checked once, and the row read once even when
        // several threads ask at the same time.
        restart();
        // Two requests in all: one user lookup for the restored session and one read of the users
        // row. If each of the four threads read the row for itself there would be five.
        const Cost cost = cost_of([&] {
            auth::restore_session_once();
            std::vector<std::thread> readers;
            // The threads only count their hits, and the check is made on the test's own thread
            // after the joins. The joins also keep the captured locals alive for as long as the
            // threads use them.
            std::atomic<int> right{0};
            for (int i = 0; i < 4; ++i) {
                readers.emplace_back([&] {
                    const std::optional<User> row = auth::current_user();
                    if (row && row->id == user.id)
                        ++right;
                });
            }
            for (std::thread &reader : readers)
                reader.join();
            QCOMPARE(right.load(), 4);
        });
        QCOMPARE(cost.requests, quint64(2));
        QCOMPARE(cost.user_lookups, 1);

        // Writes of the row through the repository keep the kept row current.
        repository::record_sync_event(user.id, QStringLiteral("Laptop"));
        repository::update_user_country(user.id, QStringLiteral("NZ"));
        // get_user goes to the backend, so the kept row is compared with what was really stored.
        // It runs outside cost_of so that its request is not counted.
        const User stored = *repository::get_user(user.id);
        QCOMPARE(cost_of([&] {
                     const User row = *auth::current_user();
                     QCOMPARE(row.last_sync_device, std::optional<QString>(QStringLiteral("Laptop")));
                     QCOMPARE(row.last_sync_at, stored.last_sync_at);
                     QCOMPARE(row.country, std::optional<QString>(QStringLiteral("NZ")));
                 }).requests,
                 quint64(0));

        // Sign-out drops it; the next account's row replaces it.
        auth::sign_out();
        // With the row, the session and the file gone there is nothing left to ask about, hence no
        // request.
        QCOMPARE(cost_of([] { QCOMPARE(auth::current_user(), std::nullopt); }).requests, quint64(0));
        testsupport::sign_up_user(QStringLiteral("Next"));
        QCOMPARE(auth::current_user()->name, QStringLiteral("Next"));
    }

    void signOutInBackground_forgetsAtOnce_andEndsTheSessionAtTheBackend()
    {
        testsupport::sign_up_user();
        // Taken before the sign-out, after which there is no session to read it from.
        const QString refresh = shared().get_session()->refresh_token;
        QVERIFY(localbase_admin::reset_request_counts());
        auth::sign_out_in_background();
        // These two checks do not wait: the local side must be finished when the call returns.
        // Only the request to the backend may come later, which is why the count below is polled.
        QCOMPARE(shared().get_session(), std::nullopt);
        QVERIFY(!QFile::exists(auth::session_file_path()));
        QTRY_COMPARE(localbase_admin::request_count(QStringLiteral("/auth/v1/logout"), QStringLiteral("POST")), 1);
        QCOMPARE(cost_of([] { QCOMPARE(auth::current_user(), std::nullopt); }).requests, quint64(0));
        SupabaseClient other(testsupport::localbase_url(), testsupport::localbase_key());
        // The logout may be counted a moment before the session has ended, so this is polled too.
        // The macro evaluates the expression again on each round, which calls the lambda anew.
        QTRY_VERIFY([&] {
            try {
                other.set_session(QStringLiteral("x.y.z"), refresh);
                // The token was still accepted, so the session just gained is dropped and the next
                // round tries the same refresh token from a clean client.
                other.discard_session();
                return false;
            } catch (const BackendError &) {
                return true;
            }
        }());
    }

    // ------------------------------------------------------------ log lines

    // Session failures the user is not shown leave a line in the auth category, and no
    // line holds the password, a token or the project key, though every failed request
    // carried one of them.
    void unshownSessionFailures_leaveLinesWithoutSecrets()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        auth::sign_out();
        QStringList secrets{user.password, testsupport::localbase_key()};
        // Created after the set-up, so that only lines from the steps below are captured and
        // counted.
        LogCapture log;

        // A sign-in whose history line is refused, then a refused password.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/sync_history"), QStringLiteral("POST"), 500));
        QVERIFY(auth::sign_in(user.email, user.password).id == user.id);
        // This failure reaches the caller as an exception, so it adds no line to the three
        // expected below.
        QVERIFY_THROWS_EXCEPTION(BackendError, auth::sign_in(user.email, QStringLiteral("wrong-password")));
        QVERIFY(auth::sign_in(user.email, user.password).id == user.id);
        // Collected here and again after the next restore, so that tokens issued along the way are
        // looked for as well.
        secrets << shared().get_session()->access_token << shared().get_session()->refresh_token;

        // A stored session the backend cannot check at the next start.
        restart();
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/auth/v1/user"), QStringLiteral("GET"), 503));
        QCOMPARE(auth::current_user(), std::nullopt);

        // A sign-out the backend never hears of.
        restart();
        // The fault was spent on the previous start, so the kept file now restores the session
        // that the sign-out needs.
        QVERIFY(auth::current_user());
        secrets << shared().get_session()->access_token << shared().get_session()->refresh_token;
        shared().set_timeouts(2s, 300ms);
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/auth/v1/logout"), QStringLiteral("POST"), 3000));
        auth::sign_out_in_background();

        // Polled because the third line is written only when the background sign-out has timed
        // out. Exactly three are expected, in the order the failures happened.
        QTRY_COMPARE(log.lines_of("trailwright.auth").size(), 3);
        const QStringList lines = log.lines_of("trailwright.auth");
        QVERIFY2(lines[0].startsWith(QStringLiteral("Recording the sign-in failed: ")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("The stored session could not be checked: ")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("The backend could not be told of the sign-out: ")),
                 qPrintable(lines[2]));
        // Goes through the captured lines of all categories, not just the auth ones, since a
        // secret could just as well slip out through another.
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("Bearer")), qPrintable(line));
            for (const QString &secret : std::as_const(secrets))
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
};

TW_TEST_MAIN(TestAuth)
#include "tst_auth.moc"
