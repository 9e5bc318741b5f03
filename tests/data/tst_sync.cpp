// The manual sync against the local backend over real HTTP: its progress, what it
// records, and that a failing backend records nothing.
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "auth/auth.h"
#include "auth/geo.h"
#include "client.h"
#include "repository.h"
#include "sync/sync_service.h"

#include <QFile>

using namespace std::chrono_literals;

namespace {

SupabaseClient &shared()
{
    return client::get_client();
}

// What the next start of the program sees: no session in memory, the file on disk.
void restart()
{
    // The session and the restore flag are separate state in two modules, so both are put back.
    // The session file is left alone here; init() removes it itself.
    shared().discard_session();
    auth::reset_restore_flag();
}

} // namespace

// Apart from the signed-out case, the tests sign up a user, call sync_now() with a callback that
// collects the percentages, and read the user row back. The collected list also tells which path
// the sync took: a short one means that checks were skipped.
class TestSync final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        QVERIFY(localbase_admin::set_require_email_confirmation(false));
        // Fixes the locale name that geo works with, so the run does not depend on the machine's
        // settings.
        geo::set_locale_name_override(QStringLiteral("en_US"));
    }

    void init()
    {
        localbase_admin::clear_faults();
        shared().set_timeouts(10s, 30s);
        // With the session dropped from memory and the file removed, nobody is signed in. The
        // signed-out test depends on this, as it signs nobody up.
        restart();
        QFile::remove(auth::session_file_path());
    }

    void sync_neverSynced_recordsAtOnce()
    {
        const testsupport::TestUser user = testsupport::sign_up_user();
        // A sign-up already leaves last_sync_at set, so the state of a user who never synced has
        // to be made by writing nulls to the row.
        shared()
            .from(QStringLiteral("users"))
            .update({{QStringLiteral("last_sync_at"), QJsonValue::Null},
                     {QStringLiteral("last_sync_device"), QJsonValue::Null}})
            .eq(QStringLiteral("id"), user.id)
            .execute();
        restart(); // the row is read afresh at the next start
        QList<int> progress;
        const SyncResult result = sync_service::sync_now(QStringLiteral("Desktop"), [&](int p) { progress.append(p); });
        // Without an earlier sync time there is nothing to compare with: no check reports a
        // percentage, and the result counts as changed.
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
        // Without a change six reports come before the closing 100. With a new topic the first
        // check already finds it at 14, and the rest are skipped.
        QTest::newRow("no change since the sign-in") << false << QList<int>{14, 29, 45, 59, 74, 90, 100};
        QTest::newRow("new topic") << true << QList<int>{14, 100};
    }
    void sync_progressAndRecord()
    {
        QFETCH(bool, change_topic);
        QFETCH(QList<int>, progress);
        const testsupport::TestUser user = testsupport::sign_up_user();
        const QString before = *repository::get_user(user.id)->last_sync_at;
        // Created after the sync time that the sign-up recorded, which is what makes it count as a
        // change.
        if (change_topic)
            repository::create_topic(QStringLiteral("New"));
        QList<int> reported;
        const SyncResult result = sync_service::sync_now(QStringLiteral("Laptop"), [&](int p) { reported.append(p); });
        QCOMPARE(reported, progress);
        QCOMPARE(result.changed, change_topic);
        QCOMPARE(result.device, QStringLiteral("Laptop"));
        const std::optional<User> after = repository::get_user(user.id);
        QVERIFY(after);
        // Recorded with or without changes: "up to date" is as of this sync.
        QVERIFY(after->last_sync_at.value_or(QString()) != before);
        QCOMPARE(after->last_sync_device.value_or(QString()), QStringLiteral("Laptop"));
    }

    void sync_failingBackend_failsAndRecordsNothing_data()
    {
        QTest::addColumn<QString>("failing_path");
        QTest::addColumn<QString>("method");
        // The rows fail at opposite ends of a sync: while it looks for changes, and while it
        // writes its record.
        QTest::newRow("change check fails") << "/rest/v1/topics"
                                            << "GET";
        QTest::newRow("history line refused") << "/rest/v1/sync_history"
                                              << "POST";
    }
    void sync_failingBackend_failsAndRecordsNothing()
    {
        QFETCH(QString, failing_path);
        QFETCH(QString, method);
        const testsupport::TestUser user = testsupport::sign_up_user();
        // Gives the sync a change to record, and is stored before the fault is armed so that the
        // setup cannot use the fault up.
        repository::create_topic(QStringLiteral("Changed"));
        const QString before = *repository::get_user(user.id)->last_sync_at;
        QVERIFY(localbase_admin::inject_fault(failing_path, method, 503));
        QList<int> reported;
        QVERIFY_THROWS_EXCEPTION(BackendError,
                                 sync_service::sync_now(QStringLiteral("Desktop"), [&](int p) { reported.append(p); }));
        // Percentages reported before the failure are fine; 100 stands for a finished sync.
        QVERIFY(!reported.contains(100));
        // The time is kept twice, in the stored row and in the signed-in user held by auth.
        // Neither may move ahead when the sync fails.
        QCOMPARE(*repository::get_user(user.id)->last_sync_at, before);
        QCOMPARE(auth::current_user()->last_sync_at, std::optional<QString>(before));
    }

    void sync_signedOut_findsNothingToDo()
    {
        QList<int> reported;
        // A sync without a user does not throw: it reports 100 alone and no change.
        const SyncResult result = sync_service::sync_now(QStringLiteral("Desktop"), [&](int p) { reported.append(p); });
        QVERIFY(!result.changed);
        QCOMPARE(reported, QList<int>{100});
    }
};

TW_TEST_MAIN(TestSync)
#include "tst_sync.moc"
