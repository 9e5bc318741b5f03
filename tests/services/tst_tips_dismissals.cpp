#include "actions/tip_actions.h"
#include "async/async_task.h"
#include "client.h"
#include "session_store.h"
#include "support/localbase_admin.h"
#include "support/test_users.h"
#include "testsupport.h"
#include "tips/tip_dismissals.h"
#include "tips_catalogue.h"

using namespace std::chrono_literals;

namespace {

const QString DISMISSALS = QStringLiteral("/rest/v1/dismissed_tips");

// What the backend has stored once every write made so far has landed.
QSet<QString> stored_dismissals()
{
    if (!QTest::qWaitFor([] { return async::in_flight() == 0; }, 10000))
        return {QStringLiteral("<writes still running>")};
    return tips::dismissed_tip_ids();
}

} // namespace

class TestTipsDismissals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(testsupport::load_localbase_env()); }

    void init() { testsupport::sign_up_user(); }

    void cleanup()
    {
        localbase_admin::clear_faults();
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
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/dismissed_tips"), QStringLiteral("POST"), 503));
        tips::dismiss_tip(QStringLiteral("export_progress"));
        QVERIFY(tips::dismissed_tip_ids().isEmpty());
    }

    // The session's tip action: the store forgets the tip at once; the caller (a banner,
    // a dialog, the session itself) may be gone long before the write lands.
    void dismissAction_showsAtOnce_returnsBeforeTheHeldWrite_andIsStoredAfterwards()
    {
        QVERIFY(localbase_admin::inject_stall(DISMISSALS, QStringLiteral("POST"), 1500));
        auto store = std::make_unique<SessionStore>();
        auto actions = std::make_unique<TipActions>(store.get());
        actions->dismiss(QStringLiteral("build_roadmap"));
        QCOMPARE(store->dismissed_tip_ids(), QSet<QString>{"build_roadmap"});
        QVERIFY(async::in_flight() > 0);
        actions.reset();
        store.reset();
        QCOMPARE(stored_dismissals(), QSet<QString>{"build_roadmap"});
    }

    void failedDismissAction_leavesOneWarning_andStoresNothing()
    {
        QVERIFY(localbase_admin::inject_fault(DISMISSALS, QStringLiteral("POST"), 500));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^Dismissing the tip build_roadmap was not stored: .+")));
        SessionStore store;
        TipActions actions(&store);
        actions.dismiss(QStringLiteral("build_roadmap"));
        QVERIFY(stored_dismissals().isEmpty());
        // Best effort: the tip stays away for this session and shows again at the next read.
        QCOMPARE(store.dismissed_tip_ids(), QSet<QString>{"build_roadmap"});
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
            stall.stall_ms = 3000;
            QVERIFY(localbase_admin::inject_fault(stall));
        }
        QVERIFY(tips::dismissed_tip_ids().isEmpty());
        tips::dismiss_tip(QStringLiteral("track_progress"));

        QVERIFY(localbase_admin::clear_faults());
        client::get_client().set_timeouts(10s, 30s);
        QCOMPARE(tips::dismissed_tip_ids(), QSet<QString>{"build_roadmap"});
    }
};

TW_TEST_MAIN(TestTipsDismissals)
#include "tst_tips_dismissals.moc"
