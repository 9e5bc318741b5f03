// Review state against the local backend over real HTTP, through the session's outbox
// and a fault-injecting proxy: a tick enters a step once, grades reach the backend once
// each however often their request is sent, undo takes a grade back, untick and delete
// take the step out, steps done before review enter it spread over two weeks, another
// account sees none of it, and a project without the review tables holds the changes.
#include "fakes/fault_proxy.h"
#include "outbox_support.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/item_actions.h"
#include "actions/review_actions.h"
#include "actions/session_actions.h"
#include "actions/topic_actions.h"
#include "backup/backup_file.h"
#include "backup/backup_service.h"
#include "client.h"
#include "repository.h"
#include "session_store.h"
#include "sync/session_outbox.h"
#include "sync_status_presenter.h"
#include "views/app_bar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest/QtTest>

#include <algorithm>

using namespace std::chrono_literals;
using Fault = FaultProxy::Fault;

namespace {

constexpr char APPLY[] = "/rest/v1/rpc/apply_changes";

// One session's store and actions on the signed-in account, loaded from the backend.
struct Session
{
    SessionStore store;
    SessionActions actions{&store};

    bool open()
    {
        testsupport::open_outbox(actions);
        return testsupport::load_store(actions);
    }
    bool saved() { return testsupport::all_saved(actions); }
};

QList<ReviewLog> logs_of(qint64 item_id)
{
    QList<ReviewLog> logs = repository::get_all_review_logs();
    logs.removeIf([item_id](const ReviewLog &log) { return log.item_id != item_id; });
    return logs;
}

std::optional<ReviewState> stored_state(qint64 item_id)
{
    for (const ReviewState &review : repository::get_all_review_states()) {
        if (review.item_id == item_id)
            return review;
    }
    return std::nullopt;
}

// Times the backend gives back may differ from the device's in the last digits.
bool same_time(const QDateTime &a, const QDateTime &b)
{
    return a.isValid() == b.isValid() && std::abs(a.msecsTo(b)) <= 1;
}

} // namespace

class TestReviewActions final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> m_proxy;

    // A topic of the signed-in user with items, the first `done` of them ticked elsewhere.
    QList<RoadmapItem> stored_topic(const QStringList &titles, int done = 0)
    {
        const Topic topic = repository::create_topic(QStringLiteral("Review"));
        QList<RoadmapItem> items = repository::create_roadmap_items(*topic.id, titles);
        for (int i = 0; i < done; ++i) {
            repository::update_item_done(*items[i].id, true);
            items[i].is_done = true;
        }
        return items;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        m_proxy = std::make_unique<FaultProxy>(testsupport::localbase_url());
        QVERIFY(m_proxy->is_running());
        qputenv("SUPABASE_URL", m_proxy->url().toUtf8());
        client::get_client().set_timeouts(3s, 2s);
    }

    void init() { m_proxy->clear_rules(); }

    void tick_entersReviewOnce_untickTakesItOut()
    {
        testsupport::sign_up_user(QStringLiteral("Ticker"));
        const QList<RoadmapItem> items = stored_topic({QStringLiteral("Lists"), QStringLiteral("Trees")});
        Session session;
        QVERIFY(session.open());
        const qint64 item = *items[0].id;

        const QDateTime before = QDateTime::currentDateTimeUtc();
        session.actions.items()->set_done(item, true);
        // Shown at once, as the scheduler's first Good gives it: back within minutes.
        const std::optional<ReviewState> shown = session.store.review(item);
        QVERIFY(shown);
        QCOMPARE(shown->reps, 1);
        QVERIFY(shown->due > before && shown->due < before.addSecs(3600));
        QVERIFY(session.saved());
        const QList<ReviewState> stored = repository::get_all_review_states();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].item_id, item);
        QVERIFY(same_time(stored[0].due, shown->due));
        QCOMPARE(stored[0].state, shown->state);
        QCOMPARE(stored[0].stability, shown->stability);

        // Unticked and ticked again before anything is sent: one state, the latest.
        session.actions.items()->set_done(item, false);
        QVERIFY(!session.store.review(item));
        QVERIFY(session.saved());
        QVERIFY(repository::get_all_review_states().isEmpty());
        session.actions.items()->set_done(item, true);
        session.actions.items()->set_done(item, false);
        session.actions.items()->set_done(item, true);
        QVERIFY(session.saved());
        QCOMPARE(repository::get_all_review_states().size(), 1);
    }

    // Each grade's request loses its answer once and is sent again: every grade is
    // stored once, in order, and the state is the last grade's.
    void gradesWithLostAnswers_areStoredOnceEach()
    {
        testsupport::sign_up_user(QStringLiteral("Grader"));
        const QList<RoadmapItem> items = stored_topic({QStringLiteral("Graphs")});
        Session session;
        QVERIFY(session.open());
        const qint64 item = *items[0].id;
        session.actions.items()->set_done(item, true);
        QVERIFY(session.saved());

        ReviewActions *reviews = session.actions.reviews();
        QDateTime at = QDateTime::currentDateTimeUtc().addSecs(600);
        const QList<fsrs::Grade> grades{fsrs::Grade::Good, fsrs::Grade::Again, fsrs::Grade::Hard, fsrs::Grade::Easy};
        for (const fsrs::Grade grade : grades) {
            m_proxy->reset_counts();
            m_proxy->add_rule({.method = "POST", .path_prefix = APPLY, .fault = Fault::ResetAfterForward, .nth = 1});
            reviews->grade(item, grade, at);
            QVERIFY(session.saved());
            QVERIFY(m_proxy->arrived("POST", APPLY) >= 2); // the lost answer was sent again
            at = session.store.review(item)->due.addSecs(60);
        }
        const QList<ReviewLog> logs = logs_of(item);
        QCOMPARE(logs.size(), grades.size());
        for (qsizetype i = 0; i < logs.size(); ++i)
            QCOMPARE(logs[i].grade, static_cast<int>(grades[i]));
        const std::optional<ReviewState> stored = stored_state(item);
        QVERIFY(stored);
        QVERIFY(same_time(stored->due, session.store.review(item)->due));
        QCOMPARE(stored->reps, 5); // the tick and four grades
        QCOMPARE(stored->lapses, session.store.review(item)->lapses);

        // Another account sees none of it.
        testsupport::sign_up_user(QStringLiteral("Stranger"));
        QVERIFY(repository::get_all_review_states().isEmpty());
        QVERIFY(repository::get_all_review_logs().isEmpty());
    }

    // An answer checked by the AI is kept once, even when the answer to its request is
    // lost; a check without a grade is kept too; another account sees none of them.
    void answerAttempts_lostAnswer_areStoredOnceEach()
    {
        testsupport::sign_up_user(QStringLiteral("Answerer"));
        const QList<RoadmapItem> items = stored_topic({QStringLiteral("Heaps")});
        Session session;
        QVERIFY(session.open());
        const qint64 item = *items[0].id;
        const QDateTime at = QDateTime::currentDateTimeUtc();
        m_proxy->reset_counts();
        m_proxy->add_rule({.method = "POST", .path_prefix = APPLY, .fault = Fault::ResetAfterForward, .nth = 1});
        session.actions.items()->add_attempt(item, QStringLiteral("comprehension"), QStringLiteral("What is on top?"),
                                             QStringLiteral("The smallest."), QStringLiteral("Right."), 3, at);
        session.actions.items()->add_attempt(item, QStringLiteral("practice_exercise"), QStringLiteral("Build one."),
                                             QStringLiteral("Done \u00e9"), QStringLiteral("No grade here."),
                                             std::nullopt, at.addSecs(5));
        QVERIFY(session.saved());
        QVERIFY(m_proxy->arrived("POST", APPLY) >= 2); // the lost answer was sent again
        const QJsonArray rows = client::get_client()
                                    .from(QStringLiteral("answer_attempts"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("item_id"), double(item))
                                    .order(QStringLiteral("attempted_at"))
                                    .execute();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][QStringLiteral("answer")].toString(), QStringLiteral("The smallest."));
        QCOMPARE(rows[0][QStringLiteral("task")].toString(), QStringLiteral("What is on top?"));
        QCOMPARE(rows[0][QStringLiteral("grade")].toInt(), 3);
        QCOMPARE(rows[1][QStringLiteral("answer")].toString(), QStringLiteral("Done \u00e9"));
        QVERIFY(rows[1][QStringLiteral("grade")].isNull());

        // The device lists them latest first, the backend's ids in place of its own.
        QList<AnswerAttempt> listed;
        bool read = false;
        QObject context;
        session.actions.items()->read_attempts(item, &context, [&](const QList<AnswerAttempt> &attempts) {
            listed = attempts;
            read = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(read, 5000);
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].task_type, QStringLiteral("practice_exercise"));
        QCOMPARE(listed[0].grade, std::nullopt);
        QCOMPARE(listed[1].feedback, QStringLiteral("Right."));
        QCOMPARE(listed[1].grade, std::optional<int>(3));
        QCOMPARE(listed[1].id, std::optional<qint64>(rows[0][QStringLiteral("id")].toInteger()));

        testsupport::sign_up_user(QStringLiteral("Onlooker"));
        QVERIFY(client::get_client()
                    .from(QStringLiteral("answer_attempts"))
                    .select(QStringLiteral("id"))
                    .execute()
                    .isEmpty());
    }

    // Undo puts the state back and takes the log row away, sent or not yet sent.
    void undo_takesTheLastGradeBack_data()
    {
        QTest::addColumn<bool>("sent_first");
        QTest::newRow("before it was sent") << false;
        QTest::newRow("after it was stored") << true;
    }

    void undo_takesTheLastGradeBack()
    {
        QFETCH(bool, sent_first);
        testsupport::sign_up_user(QStringLiteral("Undoer"));
        const QList<RoadmapItem> items = stored_topic({QStringLiteral("Heaps")});
        Session session;
        QVERIFY(session.open());
        const qint64 item = *items[0].id;
        session.actions.items()->set_done(item, true);
        QVERIFY(session.saved());
        const ReviewState entered = *session.store.review(item);

        ReviewActions *reviews = session.actions.reviews();
        QVERIFY(!reviews->can_undo());
        reviews->grade(item, fsrs::Grade::Easy, entered.due.addSecs(60));
        QVERIFY(reviews->can_undo());
        QVERIFY(session.store.review(item)->due > entered.due.addDays(1));
        if (sent_first) {
            QVERIFY(session.saved());
            QCOMPARE(logs_of(item).size(), 1);
        }
        QCOMPARE(reviews->undo(), std::optional<qint64>(item));
        QVERIFY(!reviews->can_undo());
        QCOMPARE(reviews->undo(), std::nullopt);
        QVERIFY(same_time(session.store.review(item)->due, entered.due));
        QVERIFY(session.store.review_logs().isEmpty());
        QVERIFY(session.saved());
        QVERIFY(logs_of(item).isEmpty());
        const std::optional<ReviewState> stored = stored_state(item);
        QVERIFY(stored);
        QVERIFY(same_time(stored->due, entered.due));
        QCOMPARE(stored->reps, entered.reps);
    }

    void deletingTheStep_removesItsStateAndLog()
    {
        testsupport::sign_up_user(QStringLiteral("Deleter"));
        const QList<RoadmapItem> items = stored_topic({QStringLiteral("Tries"), QStringLiteral("Kept")});
        Session session;
        QVERIFY(session.open());
        for (const RoadmapItem &item : items)
            session.actions.items()->set_done(*item.id, true);
        session.actions.reviews()->grade(*items[0].id, fsrs::Grade::Good, QDateTime::currentDateTimeUtc());
        QVERIFY(session.saved());
        QCOMPARE(repository::get_all_review_logs().size(), 1);

        session.actions.items()->remove(*items[0].id);
        QVERIFY(!session.store.review(*items[0].id));
        QVERIFY(session.store.review_logs().isEmpty());
        QVERIFY(session.saved());
        const QList<ReviewState> left = repository::get_all_review_states();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].item_id, *items[1].id);
        QVERIFY(repository::get_all_review_logs().isEmpty());
    }

    // Steps done before review existed enter it at the first load, due over the next
    // fourteen days (never today), evenly; a second device loading the account later
    // adds nothing and changes no due date.
    void stepsDoneBefore_enterSpreadOverTwoWeeks_once()
    {
        testsupport::sign_up_user(QStringLiteral("Veteran"));
        QStringList titles;
        for (int i = 0; i < 28; ++i)
            titles.append(QStringLiteral("Step %1").arg(i));
        const QList<RoadmapItem> items = stored_topic(titles, 28);
        const QDate today = QDate::currentDate();
        {
            Session first;
            QVERIFY(first.open());
            QVERIFY(first.saved());
        }
        const QList<ReviewState> stored = repository::get_all_review_states();
        QCOMPARE(stored.size(), 28);
        QHash<int, int> per_day;
        for (const ReviewState &review : stored)
            ++per_day[int(today.daysTo(review.due.toLocalTime().date()))];
        for (int day = 1; day <= ReviewActions::SPREAD_DAYS; ++day)
            QCOMPARE(per_day.value(day), 2);

        // A grade made on the first device stays whatever the second one does.
        {
            Session graded;
            QVERIFY(graded.open());
            graded.actions.reviews()->grade(*items[0].id, fsrs::Grade::Again, QDateTime::currentDateTimeUtc());
            QVERIFY(graded.saved());
        }
        const std::optional<ReviewState> after_grade = stored_state(*items[0].id);
        m_proxy->reset_counts();
        Session second;
        QVERIFY(second.open());
        QVERIFY(second.saved());
        QCOMPARE(m_proxy->arrived("POST", APPLY), 0);
        QCOMPARE(repository::get_all_review_states().size(), 28);
        QVERIFY(same_time(stored_state(*items[0].id)->due, after_grade->due));
    }

    // Restored into another account (through the backup file and the outbox, as the
    // settings page does), every step comes back when it was due to, with its grades; a
    // file from before review restores too, its finished steps entering review anew.
    void backupRestoredIntoAnotherAccount_keepsDueDatesGradesAndAnswers()
    {
        testsupport::sign_up_user(QStringLiteral("Original"));
        const QList<RoadmapItem> items = stored_topic({QStringLiteral("Closures"), QStringLiteral("Traits")});
        QList<ReviewState> before;
        {
            Session session;
            QVERIFY(session.open());
            for (const RoadmapItem &item : items)
                session.actions.items()->set_done(*item.id, true);
            session.actions.reviews()->grade(*items[1].id, fsrs::Grade::Easy,
                                             QDateTime::currentDateTimeUtc().addSecs(900));
            session.actions.items()->add_attempt(*items[1].id, QStringLiteral("practice_exercise"),
                                                 QStringLiteral("Write one."), QStringLiteral("impl Trait for T"),
                                                 QStringLiteral("Right."), std::nullopt,
                                                 QDateTime(QDate(2027, 1, 4), QTime(8, 0), Qt::UTC));
            QVERIFY(session.saved());
            before = repository::get_all_review_states();
        }
        QCOMPARE(before.size(), 2);
        const backup::Backup saved = backup::from_json(backup::to_json(backup::read_account()));

        testsupport::sign_up_user(QStringLiteral("Restored"));
        Session session;
        QVERIFY(session.open());
        const auto restore = [&session](const backup::Backup &data) {
            backup::Present present;
            present.user_id = session.store.user()->id;
            backup::RestoreChanges made =
                backup::restore_changes(data, present, [&session] { return session.actions.outbox()->new_id(); });
            bool shown = false;
            session.actions.outbox()->record_and_show(
                made.changes, &session.store, [&shown] { shown = true; }, [](const std::exception_ptr &) {});
            return QTest::qWaitFor([&shown] { return shown; }, 5000) && session.saved();
        };
        QVERIFY(restore(saved));
        const QList<ReviewState> after = repository::get_all_review_states();
        QCOMPARE(after.size(), 2);
        const QList<RoadmapItem> restored = repository::get_all_items();
        for (qsizetype i = 0; i < 2; ++i) {
            const auto of = [&](const QList<ReviewState> &states, qint64 item) {
                return *std::find_if(states.cbegin(), states.cend(),
                                     [item](const ReviewState &state) { return state.item_id == item; });
            };
            const ReviewState original = of(before, *items[i].id);
            const ReviewState copy = of(after, *restored[i].id);
            QVERIFY(same_time(copy.due, original.due));
            QCOMPARE(copy.stability, original.stability);
            QCOMPARE(copy.reps, original.reps);
        }
        const QList<ReviewLog> logs = repository::get_all_review_logs();
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs[0].item_id, *restored[1].id);
        QCOMPARE(logs[0].grade, 4);
        // The checked answer comes along with its step, without a grade as it was.
        const QList<AnswerAttempt> answers = repository::get_all_answer_attempts();
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].item_id, *restored[1].id);
        QCOMPARE(answers[0].answer, QStringLiteral("impl Trait for T"));
        QCOMPARE(answers[0].task_type, QStringLiteral("practice_exercise"));
        QCOMPARE(answers[0].grade, std::nullopt);
        QCOMPARE(review_time::parse(answers[0].attempted_at), QDateTime(QDate(2027, 1, 4), QTime(8, 0), Qt::UTC));

        const backup::Backup older =
            backup::from_json(R"({"format":"trailwright-backup","version":1,"topics":[{"name":"Older",)"
                              R"("items":[{"title":"Done before review","is_done":true},{"title":"Not yet"}]}]})");
        QVERIFY(restore(older));
        QVERIFY(testsupport::load_store(session.actions)); // the next read of the account
        QVERIFY(session.saved());
        QCOMPARE(repository::get_all_review_states().size(), 3);
        const QDate tomorrow = QDate::currentDate().addDays(1);
        for (const RoadmapItem &item : session.store.items()) {
            if (item.title == QLatin1String("Done before review"))
                QCOMPARE(session.store.review(*item.id)->due.toLocalTime().date(), tomorrow);
        }
    }

    // A project without the review tables: ticks reach the backend while their review
    // states wait (the project needs an update, nothing is dropped), and those go out
    // once it has the tables.
    void projectWithoutReviewTables_savesTicks_holdsTheirReviewStates()
    {
        testsupport::sign_up_user(QStringLiteral("Unmigrated"));
        const QList<RoadmapItem> items = stored_topic({QStringLiteral("Sorting"), QStringLiteral("Graphs")});
        Session session;
        QVERIFY(session.open());
        AppBar bar;
        SyncStatusPresenter presenter(&bar, session.actions.outbox());
        m_proxy->add_rule({.method = "GET",
                           .path_prefix = "/rest/v1/schema_migrations",
                           .fault = Fault::Status,
                           .nth = 0,
                           .forward = false,
                           .status = 200,
                           .body = R"([{"name":"0001_schema"},{"name":"0004_client_keys"}])"});
        const offline::SyncEngine *engine = session.actions.outbox()->engine();
        for (const RoadmapItem &item : items)
            session.actions.items()->set_done(*item.id, true);
        QTRY_VERIFY(engine->state() == offline::SyncEngine::State::Outdated && engine->holding());
        for (const RoadmapItem &item : items) {
            QVERIFY(repository::get_item_by_id(*item.id)->is_done);
            QCOMPARE(repository::get_progress_by_item(*item.id).size(), 1);
        }
        QVERIFY(repository::get_all_review_states().isEmpty());
        QCOMPARE(engine->waiting(), 2);
        QTRY_COMPARE(presenter.status().state, SyncStatus::State::ProjectNeedsUpdate);

        // Another tick goes past the held states while the notice stays.
        session.actions.items()->set_done(*items[0].id, false);
        QTRY_VERIFY(!repository::get_item_by_id(*items[0].id)->is_done);
        QTRY_VERIFY(engine->state() == offline::SyncEngine::State::Outdated);
        QCOMPARE(presenter.status().state, SyncStatus::State::ProjectNeedsUpdate);

        m_proxy->clear_rules(); // the project was migrated
        const int apply_before = m_proxy->arrived("POST", APPLY);
        session.actions.outbox()->engine()->push_now();
        QVERIFY(session.saved());
        QCOMPARE(m_proxy->arrived("POST", APPLY) - apply_before, 1);
        const QList<ReviewState> stored = repository::get_all_review_states();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].item_id, *items[1].id);
        QTRY_COMPARE(presenter.status().state, SyncStatus::State::Saved);
    }
};

TW_TEST_MAIN(TestReviewActions)
#include "tst_review_actions.moc"
