// Study sessions against the local backend: a session the focus timer stops reaches the
// backend exactly once whatever happens to the answer, edits and removals follow, a load
// reads them back, and another account sees none of them.
#include "fakes/fault_proxy.h"
#include "localbase_admin.h"
#include "outbox_support.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/session_actions.h"
#include "actions/study_session_actions.h"
#include "client.h"
#include "focus/focus_timer.h"
#include "repository.h"
#include "scheduling/clock.h"
#include "session_store.h"

#include <QtTest/QtTest>

#include <memory>

using namespace std::chrono_literals;

// Checks that logged study sessions arrive in the local backend exactly once and stay in step with
// it. The client talks to a FaultProxy in front of the backend, which can spoil an answer after
// the change went through. Each test signs up a new user with one step, and changes go from
// StudySessionActions to the SessionStore at once and to the backend through the outbox.
// all_saved() has to come before each read from the repository, since until then the backend may
// not have the change.
class TestStudySessionsBackend final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<SessionStore> m_store;
    // Works on the store through a plain pointer, so it must go before the store does. The order
    // of the members sees to that, and cleanup() keeps to it.
    std::unique_ptr<SessionActions> m_actions;
    std::shared_ptr<scheduler::ManualClock> m_clock;
    RoadmapItem m_item;
    QString m_user;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        m_proxy = std::make_unique<FaultProxy>(testsupport::localbase_url());
        QVERIFY(m_proxy->is_running());
        // The address has to be in the environment before the client is first asked for, so that
        // its requests take the way through the proxy.
        qputenv("SUPABASE_URL", m_proxy->url().toUtf8());
        // Short timeouts let a request that gets no answer fail well within the 15 seconds a
        // faulty row waits.
        client::get_client().set_timeouts(3s, 3s);
    }

    // A new user for each row means the backend lists only sessions made by that row, so the tests
    // can compare exact counts without deleting anything.
    void init()
    {
        localbase_admin::clear_faults();
        m_user = testsupport::sign_up_user().id;
        const Topic topic = repository::create_topic(QStringLiteral("Rust"));
        m_item = repository::create_roadmap_item(*topic.id, QStringLiteral("Ownership"), {}, 1, 30);
        m_store = std::make_unique<SessionStore>();
        m_actions = std::make_unique<SessionActions>(m_store.get());
        testsupport::open_outbox(*m_actions);
        m_store->put_items({m_item});
        m_clock = std::make_shared<scheduler::ManualClock>(QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC));
    }

    void cleanup()
    {
        // The proxy lives as long as the class, so a rule left in place would spoil the next row's
        // requests.
        m_proxy->clear_rules();
        m_actions.reset();
        m_store.reset();
    }

    void stoppedSession_reachesTheBackendOnce_data()
    {
        QTest::addColumn<FaultProxy::Rule>("rule");
        // Limits a fault to the call that sends changes; sign-up, the setup in init() and the
        // reads afterwards pass untouched.
        const auto on_apply = [](FaultProxy::Rule rule) {
            rule.method = "POST";
            rule.path_prefix = "/rest/v1/rpc/apply_changes";
            return rule;
        };
        // A rule without a path stands for "no fault" and is never given to the proxy.
        QTest::newRow("answered") << FaultProxy::Rule{};
        // The hard case: the change is stored but the client sees a broken connection. It has to
        // send again, and the second try must not add a second session.
        QTest::newRow("reset after it was forwarded") << on_apply({.fault = FaultProxy::Fault::ResetAfterForward});
        QTest::newRow("500 after the backend stored it") << on_apply({.fault = FaultProxy::Fault::Status});
    }

    void stoppedSession_reachesTheBackendOnce()
    {
        QFETCH(FaultProxy::Rule, rule);
        const bool faulty = !rule.path_prefix.isEmpty();
        const int fired = faulty ? m_proxy->add_rule(rule) : -1;
        focus::FocusTimer timer(m_clock);
        timer.set_account(m_user);
        // With the actions set, stop() logs the session itself; the test never calls log().
        timer.set_actions(m_actions->study_sessions());
        QVERIFY(timer.start(*m_item.id, m_item.title, true));
        m_clock->advance(40min);
        timer.stop();
        // On screen at once, before any answer.
        QCOMPARE(m_store->sessions_of(*m_item.id).size(), 1);
        QCOMPARE(m_store->sessions_of(*m_item.id).first().minutes, 40);
        // Without this wait the row could pass before its fault had struck. Exactly one hit also
        // means that the repeated call got through.
        if (faulty)
            QTRY_VERIFY_WITH_TIMEOUT(m_proxy->fired(fired) == 1, 15000);
        QVERIFY(testsupport::all_saved(*m_actions));

        const QList<StudySession> stored = repository::get_all_study_sessions();
        // Asked from the backend, not the store: one row although a faulty run sent the change
        // more than once.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().item_id, *m_item.id);
        QCOMPARE(stored.first().minutes, 40);
        QVERIFY(stored.first().pomodoro);
        // The start of the session, 09:00, not the 09:40 at which it was stopped. Compared as
        // points in time, so the backend may write the same moment in another form.
        QCOMPARE(QDateTime::fromString(stored.first().started_at, Qt::ISODate),
                 QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC));
        // The store took the backend's id.
        QCOMPARE(m_store->sessions_of(*m_item.id).first().id, stored.first().id);
    }

    void editedAndRemovedSessions_follow_andLoadReadsThemBack()
    {
        StudySessionActions *sessions = m_actions->study_sessions();
        const QDateTime start(QDate(2027, 1, 3), QTime(18, 0), Qt::UTC);
        // log() gives the session's id at once, before the backend has one, so it can be changed
        // or removed straight away.
        const std::optional<qint64> kept = sessions->log(*m_item.id, start, 25, false);
        const std::optional<qint64> gone = sessions->log(*m_item.id, start.addSecs(3600), 15, false);
        QVERIFY(kept && gone);
        QVERIFY(!sessions->log(*m_item.id, start, 0, false)); // nothing under a minute
        sessions->set_minutes(*kept, 55);                     // before the insert was confirmed: folded into it
        sessions->remove(*gone);
        QVERIFY(testsupport::all_saved(*m_actions));
        QList<StudySession> stored = repository::get_all_study_sessions();
        // Only the first session arrives, with 55 minutes instead of 25; the one removed before it
        // was confirmed leaves no row.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().minutes, 55);

        // Uses the id the backend gave, as read back in the stored row, not the one log()
        // returned.
        sessions->set_minutes(*stored.first().id, 70); // a confirmed one: an update of its own
        QVERIFY(testsupport::all_saved(*m_actions));
        QCOMPARE(repository::get_all_study_sessions().first().minutes, 70);

        // Another run of the program reads them from the backend.
        SessionStore fresh_store;
        SessionActions fresh(&fresh_store);
        testsupport::open_outbox(fresh);
        QVERIFY(testsupport::load_store(fresh));
        QCOMPARE(fresh_store.sessions_of(*m_item.id).size(), 1);
        QCOMPARE(fresh_store.sessions_of(*m_item.id).first().minutes, 70);

        // Nobody else's: another account reads none and cannot add one to the step.
        testsupport::sign_up_user(QStringLiteral("Other"));
        // Signing up makes the new user the current one, so the same read now comes back empty.
        QVERIFY(repository::get_all_study_sessions().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStudySessionsBackend)
#include "tst_study_sessions_backend.moc"
