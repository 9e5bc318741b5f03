#include "actions/session_actions.h"
#include "actions/tip_actions.h"
#include "async/async_task.h"
#include "client.h"
#include "repository.h"
#include "session_store.h"
#include "support/localbase_admin.h"
#include "support/test_users.h"
#include "sync/session_outbox.h"
#include "testsupport.h"
#include "tips/tip_dismissals.h"
#include "tips_catalogue.h"

using namespace std::chrono_literals;

class TestTipsDismissals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(testsupport::load_localbase_env()); }

    void init() { testsupport::sign_up_user(); }

    void cleanup()
    {
        localbase_admin::clear_faults();
        // Runs after a failed test too, so the short time-outs of the unreachable-backend test
        // can't leak into the next one.
        client::get_client().set_timeouts(10s, 30s);
    }

    void dismissals_areStoredOncePerUser()
    {
        QVERIFY(tips::dismissed_tip_ids().isEmpty());
        tips::dismiss_tip(QStringLiteral("build_roadmap"));
        tips::dismiss_tip(QStringLiteral("build_roadmap"));
        tips::dismiss_tip(QStringLiteral("track_progress"));
        QCOMPARE(tips::dismissed_tip_ids(), (QSet<QString>{"build_roadmap", "track_progress"}));

        // Another account starts with every tip new.
        testsupport::sign_up_user();
        QVERIFY(tips::dismissed_tip_ids().isEmpty());
    }

    void refusedWrite_isSwallowedAndForgotten()
    {
        // Only POST is refused. The read below still reaches the table, so its empty result shows
        // that nothing was stored, not that reading failed.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/dismissed_tips"), QStringLiteral("POST"), 503));
        tips::dismiss_tip(QStringLiteral("export_progress"));
        QVERIFY(tips::dismissed_tip_ids().isEmpty());
    }

    // The session's tip action: the store forgets the tip at once, offline or on a held
    // backend; the dismissal reaches the backend once it answers, even after a server
    // error, and whatever becomes of the caller (a banner, a dialog).
    void dismissAction_showsAtOnce_andReachesTheBackend_data()
    {
        QTest::addColumn<int>("status"); // of the first try; 0: held 1.5 s, then answered
        QTest::newRow("held backend") << 0;
        QTest::newRow("server error first") << 500;
    }
    void dismissAction_showsAtOnce_andReachesTheBackend()
    {
        QFETCH(int, status);
        const QString apply = QStringLiteral("/rest/v1/rpc/apply_changes");
        QVERIFY(status ? localbase_admin::inject_fault(apply, QStringLiteral("POST"), status)
                       : localbase_admin::inject_stall(apply, QStringLiteral("POST"), 1500));
        SessionStore store;
        SessionActions actions(&store);
        actions.outbox()->replica().open(repository::current_user_id(), client::get_client().url());
        actions.outbox()->engine()->set_retry_delays(20, 200);
        actions.tips()->dismiss(QStringLiteral("build_roadmap"));
        QCOMPARE(store.dismissed_tip_ids(), QSet<QString>{"build_roadmap"});
        QTRY_COMPARE_WITH_TIMEOUT(tips::dismissed_tip_ids(), QSet<QString>{"build_roadmap"}, 10000);
    }

    void unreachableBackend_givesAnEmptySetAndReturns()
    {
        tips::dismiss_tip(QStringLiteral("build_roadmap"));
        // Every request stalls past the client's time-outs: the backend is gone as far
        // as the app can tell.
        client::get_client().set_timeouts(200ms, 500ms);
        for (const char *prefix : {"/auth/v1/", "/rest/v1/"}) {
            localbase_admin::Fault stall;
            stall.path_prefix = QString::fromLatin1(prefix);
            stall.count = 0;
            // Longer than both time-outs set above, 200 ms and 500 ms, so the client gives up
            // before an answer arrives.
            stall.stall_ms = 3000;
            QVERIFY(localbase_admin::inject_fault(stall));
        }
        QVERIFY(tips::dismissed_tip_ids().isEmpty());
        tips::dismiss_tip(QStringLiteral("track_progress"));

        QVERIFY(localbase_admin::clear_faults());
        client::get_client().set_timeouts(10s, 30s);
        // The outage has to be lifted before this read, or it would give an empty set again.
        // "track_progress" is missing because its write failed and was not repeated later.
        QCOMPARE(tips::dismissed_tip_ids(), QSet<QString>{"build_roadmap"});
    }
};

TW_TEST_MAIN(TestTipsDismissals)
#include "tst_tips_dismissals.moc"
