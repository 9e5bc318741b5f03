// Accounts, the session file, the starter topic and the manual sync, against the local
// backend over real HTTP. Each test starts signed out, with no session file and a
// process that has not restored yet (as at a fresh start).
#include "client_requests.h"
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "db/client.h"
#include "db/repository.h"
#include "db/seed.h"
#include "db/seeds/dsa.h"
#include "services/auth.h"
#include "services/geo.h"
#include "services/sync_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

SupabaseClient &shared()
{
    return client::get_client();
}

QJsonObject read_session_file()
{
    QFile file(auth::session_file_path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void write_session_file(const QByteArray &content)
{
    QFile file(auth::session_file_path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void write_tokens(const QString &access, const QString &refresh)
{
    write_session_file(QJsonDocument(QJsonObject{{QStringLiteral("access_token"), access},
                                                 {QStringLiteral("refresh_token"), refresh}})
                           .toJson(QJsonDocument::Compact));
}

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    shared().discard_session();
    auth::reset_restore_flag();
}

QString expired_access_token(const testsupport::TestUser &user)
{
    return localbase_admin::sign_token(
        QStringLiteral(R"({"sub":"%1","role":"authenticated","aud":"authenticated","email":"%2","exp":1000})")
            .arg(user.id, user.email));
}

const SeedTopic &starter()
{
    return seeds::dsa::DSA_SEED;
}

QString starter_name()
{
    return QString::fromUtf8(starter().name);
}

QList<Topic> starter_topics()
{
    QList<Topic> found;
    for (const Topic &topic : repository::get_all_topics()) {
        if (topic.name == starter_name())
            found.append(topic);
    }
    return found;
}

// The starter topic is there with all 19 items in order, each with its one task.
void verify_whole_starter(qint64 topic_id)
{
    const QList<RoadmapItem> items = repository::get_items_by_topic(topic_id);
    QCOMPARE(items.size(), 19);
    QList<qint64> ids;
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i].item_order, i + 1);
        QCOMPARE(items[i].title, QString::fromUtf8(starter().items[size_t(i)].title));
        ids.append(*items[i].id);
    }
    const QList<ComprehensionTask> tasks = repository::get_tasks_by_item_ids(ids);
    QCOMPARE(tasks.size(), 19);
    const QHash<qint64, ComprehensionTask> by_item = repository::get_comprehension_tasks_by_item_ids(ids);
    QCOMPARE(by_item.size(), 19);
    QCOMPARE(by_item.value(ids.first()).body, QString::fromUtf8(starter().items[0].task));
}

} // namespace

class TestAuth final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
    }

    void init()
    {
        localbase_admin::clear_faults();
        localbase_admin::set_require_email_confirmation(false);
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
        QVERIFY(!content.contains('\n'));
        QVERIFY(content.startsWith("{\"access_token\":"));
        QVERIFY(content.indexOf("\"refresh_token\":") > 0);
        QCOMPARE(read_session_file().size(), 2);
        QCOMPARE(read_session_file().value(QLatin1String("refresh_token")).toString(),
                 shared().get_session()->refresh_token);
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(auth::session_file_path()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void signUp_requiringConfirmation_returnsNothingAndWritesNoFile()
    {
        QVERIFY(localbase_admin::set_require_email_confirmation(true));
        const QString email = testsupport::unique_email();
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
        const testsupport::TestUser account = testsupport::create_account(QStringLiteral("Named At Sign-up"));
        const User user = auth::sign_in(account.email, account.password);
        QCOMPARE(user.id, account.id);
        QCOMPARE(user.email, account.email);
        QCOMPARE(user.name, QString());
        // The returned row is the one read or made before the country and sync stamps.
        QCOMPARE(user.last_sync_at, std::nullopt);
        const User stored = *repository::get_user(account.id);
        QCOMPARE(stored.last_sync_device, std::optional<QString>(QStringLiteral("Desktop")));
        QVERIFY(stored.last_sync_at);
        QCOMPARE(auth::current_user()->id, account.id);
    }

    void deviceCountry_isWrittenWhenDetected_andKeptOtherwise()
    {
        const testsupport::TestUser account = testsupport::create_account();
        geo::set_locale_name_override(QStringLiteral("de_DE"));
        auth::sign_in(account.email, account.password);
        QCOMPARE(repository::get_user(account.id)->country, std::optional<QString>(QStringLiteral("DE")));
        auth::sign_out();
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
            const testsupport::TestUser user = testsupport::sign_up_user();
            const QString used = shared().get_session()->refresh_token;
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
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/auth/v1/user"), QStringLiteral("GET"), 503));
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
        for (int start = 0; start < 2; ++start) {
            restart();
            write_tokens(expired_access_token(user), refresh);
            const std::optional<User> signed_in = auth::current_user();
            QVERIFY2(signed_in, qPrintable(QStringLiteral("start %1").arg(start)));
            QCOMPARE(signed_in->id, user.id);
            const QString stored = read_session_file().value(QLatin1String("refresh_token")).toString();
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
        shared().set_timeouts(2s, 300ms);
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/auth/v1/logout"), QStringLiteral("POST"), 3000));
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
        QVERIFY_THROWS_EXCEPTION(BackendError, other.set_session(QStringLiteral("x.y.z"), refresh));
    }

    // ------------------------------------------------------------ starter topic

    void seed_firstTime_addsTheWholeTopicInFourRequests_andNothingTheSecondTime()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        qint64 topic_id = 0;
        QCOMPARE(testsupport::client_requests_during([&] { topic_id = seed::seed_topic(shared(), user.id, starter()); }), quint64(4));
        const Topic topic = *repository::get_topic_by_id(topic_id);
        QCOMPARE(topic.name, starter_name());
        QCOMPARE(topic.description, QString::fromUtf8(starter().description));
        QCOMPARE(topic.color, QStringLiteral("#1A73E8"));
        QCOMPARE(topic.category, std::nullopt);
        verify_whole_starter(topic_id);

        qint64 again = 0;
        QCOMPARE(testsupport::client_requests_during([&] { again = seed::seed_topic(shared(), user.id, starter()); }), quint64(1));
        QCOMPARE(again, topic_id);
        QCOMPARE(starter_topics().size(), 1);
        QCOMPARE(repository::get_items_by_topic(topic_id).size(), 19);
    }

    void seed_aTopicOfThatName_countsAsSeeded()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        const Topic own = repository::create_topic(starter_name(), QStringLiteral("my own"));
        QCOMPARE(seed::seed_topic(shared(), user.id, starter()), *own.id);
        QVERIFY(repository::get_items_by_topic(*own.id).isEmpty());
    }

    void seed_renamedStarterTopic_getsAFreshCopy()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        const qint64 first = seed::seed_topic(shared(), user.id, starter());
        repository::update_topic(first, QStringLiteral("My algorithms"), {}, QStringLiteral("#1A73E8"));
        const qint64 second = seed::seed_topic(shared(), user.id, starter());
        QVERIFY(second != first);
        verify_whole_starter(second);
    }

    void seed_failureAfterTheTopicInsert_leavesNoTopic_andTheNextSeedIsWhole_data()
    {
        QTest::addColumn<QString>("failing_path");
        QTest::newRow("items refused") << "/rest/v1/roadmap_items";
        QTest::newRow("tasks refused") << "/rest/v1/comprehension_tasks";
    }
    void seed_failureAfterTheTopicInsert_leavesNoTopic_andTheNextSeedIsWhole()
    {
        QFETCH(QString, failing_path);
        const testsupport::TestUser user = testsupport::sign_up_user();
        QVERIFY(localbase_admin::inject_fault(failing_path, QStringLiteral("POST"), 500));
        QVERIFY_THROWS_EXCEPTION(BackendError, seed::seed_topic(shared(), user.id, starter()));
        QVERIFY(starter_topics().isEmpty());

        const qint64 topic_id = seed::seed_topic(shared(), user.id, starter());
        verify_whole_starter(topic_id);
    }

    void seed_twoTopicsOfThatName_failsAndAddsNothing()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        repository::create_topic(starter_name());
        repository::create_topic(starter_name());
        QVERIFY_THROWS_EXCEPTION(BackendError, seed::seed_topic(shared(), user.id, starter()));
        QCOMPARE(starter_topics().size(), 2);
        QVERIFY(repository::get_all_items().isEmpty());
    }

    // ------------------------------------------------------------ manual sync

    void sync_neverSynced_recordsAtOnce()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        shared()
            .from(QStringLiteral("users"))
            .update({{QStringLiteral("last_sync_at"), QJsonValue::Null}, {QStringLiteral("last_sync_device"), QJsonValue::Null}})
            .eq(QStringLiteral("id"), user.id)
            .execute();
        QList<int> progress;
        const SyncResult result = sync_service::sync_now(QStringLiteral("Desktop"), [&](int p) { progress.append(p); });
        QCOMPARE(progress, (QList<int>{90, 100}));
        QVERIFY(result.changed);
        QCOMPARE(result.device, QStringLiteral("Desktop"));
        const User after = *repository::get_user(user.id);
        QVERIFY(after.last_sync_at);
        QCOMPARE(after.last_sync_device, std::optional<QString>(QStringLiteral("Desktop")));
    }

    void sync_progressAndRecord_data()
    {
        QTest::addColumn<bool>("change_topic");
        QTest::addColumn<QList<int>>("progress");
        QTest::newRow("no change since the sign-in") << false << QList<int>{14, 29, 45, 59, 74, 90, 100};
        QTest::newRow("new topic") << true << QList<int>{14, 100};
    }
    void sync_progressAndRecord()
    {
        QFETCH(bool, change_topic);
        QFETCH(QList<int>, progress);
        const testsupport::TestUser user = testsupport::sign_up_user();
        const QString before = *repository::get_user(user.id)->last_sync_at;
        if (change_topic)
            repository::create_topic(QStringLiteral("New"));
        QList<int> reported;
        const SyncResult result = sync_service::sync_now(QStringLiteral("Laptop"), [&](int p) { reported.append(p); });
        QCOMPARE(reported, progress);
        QCOMPARE(result.changed, change_topic);
        QCOMPARE(result.device, QStringLiteral("Laptop"));
        const std::optional<User> after = repository::get_user(user.id);
        QVERIFY(after);
        QCOMPARE(after->last_sync_at.value_or(QString()) != before, change_topic);
        QCOMPARE(after->last_sync_device.value_or(QString()),
                 change_topic ? QStringLiteral("Laptop") : QStringLiteral("Desktop"));
    }

    void sync_failingBackend_failsAndRecordsNothing_data()
    {
        QTest::addColumn<QString>("failing_path");
        QTest::newRow("user lookup fails") << "/auth/v1/user";
        QTest::newRow("change check fails") << "/rest/v1/topics";
    }
    void sync_failingBackend_failsAndRecordsNothing()
    {
        QFETCH(QString, failing_path);
        const testsupport::TestUser user = testsupport::sign_up_user();
        repository::create_topic(QStringLiteral("Changed"));
        const QString before = *repository::get_user(user.id)->last_sync_at;
        QVERIFY(localbase_admin::inject_fault(failing_path, QStringLiteral("GET"), 503));
        QList<int> reported;
        QVERIFY_THROWS_EXCEPTION(BackendError, sync_service::sync_now(QStringLiteral("Desktop"), [&](int p) {
                                     reported.append(p);
                                 }));
        QVERIFY(!reported.contains(100));
        QCOMPARE(*repository::get_user(user.id)->last_sync_at, before);
    }

    void sync_signedOut_findsNothingToDo()
    {
        QList<int> reported;
        const SyncResult result = sync_service::sync_now(QStringLiteral("Desktop"), [&](int p) { reported.append(p); });
        QVERIFY(!result.changed);
        QCOMPARE(reported, QList<int>{100});
    }
};

TW_TEST_MAIN(TestAuth)
#include "tst_auth.moc"
