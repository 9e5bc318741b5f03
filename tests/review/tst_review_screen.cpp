// A review session through the real widgets, by keyboard alone, against the local
// backend: the home page counts the steps due today, its button opens the review screen,
// Space reveals, 1–4 grade with the interval each would give, Ctrl+Z takes the last grade
// back, grading goes on offline and reaches the backend once it is back, and the screen
// reads right to left in Arabic. A step without a task is asked about with a question the
// AI writes once.
#include "answer_checking.h"
#include "async/async_task.h"
#include "fakes/fake_ai_server.h"
#include "fakes/fault_proxy.h"
#include "outbox_support.h"
#include "test_users.h"
#include "testsupport.h"
#include "widgets/answer_panel.h"

#include "actions/item_actions.h"
#include "actions/review_actions.h"
#include "actions/session_actions.h"
#include "client.h"
#include "locale_service.h"
#include "repository.h"
#include "review_controller.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/session_outbox.h"
#include "views/home_view.h"
#include "views/pace_cards.h"
#include "views/review_queue_line.h"
#include "views/review_texts.h"
#include "views/review_view.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QtTest>

using namespace std::chrono_literals;

namespace {

// Sends the key to the widget that has the focus, as a keyboard would, so a test also notices when
// the focus sits in the wrong place. The view gets the key when nothing is focused.
void press(QWidget *view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Looked up again on each call, because a key press can move the focus: after a reveal or a
    // grade the next key may belong to another widget.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

} // namespace

// The proxy outlives the single tests, while users, stores, actions and controllers are made
// inside the tests that need them. A test that talks to the backend signs up its own user first,
// so its counts start from nothing. A check that fails returns from the test at once, which is why
// shared settings are put back in cleanup() and not at the end of a test.
class TestReviewScreen final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> m_proxy;

private Q_SLOTS:
    // The order matters: the backend's address is known once its environment is loaded, the proxy
    // needs that address, and the client is first fetched here after SUPABASE_URL points at the
    // proxy. A failed check here makes Qt Test skip the tests.
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        m_proxy = std::make_unique<FaultProxy>(testsupport::localbase_url());
        QVERIFY(m_proxy->is_running());
        // The client talks to the proxy and not to the backend itself, so that set_backend_down()
        // can cut the line in the middle of a session.
        qputenv("SUPABASE_URL", m_proxy->url().toUtf8());
        // Short limits, so that calls made while the backend is down give up within seconds and do
        // not hold up the test.
        client::get_client().set_timeouts(3s, 2s);
        // No AI unless a test sets up its stand-in: steps without a task get our question.
        qunsetenv("ANTHROPIC_API_KEY");
        qunsetenv("ANTHROPIC_BASE_URL");
    }

    // Runs after each test, also after a failed one. Language and layout direction belong to the
    // whole process, so the Arabic tests would otherwise change the texts and positions the next
    // test compares.
    void cleanup()
    {
        locale_service::set_locale(QStringLiteral("en"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void reviewSession_byKeyboard_gradesUndoesAndGoesOnOffline()
    {
        testsupport::sign_up_user(QStringLiteral("Reviewer"));
        const Topic topic = repository::create_topic(QStringLiteral("Algorithms"));
        // The order of the titles is the order the session is expected to follow: stored[0],
        // stored[1] and stored[2] are compared with the shown step further down.
        const QList<RoadmapItem> stored = repository::create_roadmap_items(
            *topic.id, {QStringLiteral("Binary search"), QStringLiteral("Quicksort"), QStringLiteral("Dijkstra")});
        repository::update_roadmap_item(*stored[0].id, stored[0].title, QStringLiteral("Halve the range each time."),
                                        30);
        // The first step alone gets a task. Quicksort, without one, must show the general question
        // later on, so both kinds of prompt are seen in one session.
        repository::create_task(*stored[0].id, QStringLiteral("Why must the list be sorted?"));
        SessionStore store;
        SessionActions actions(&store);
        testsupport::open_outbox(actions);
        QVERIFY(testsupport::load_store(actions));
        for (const RoadmapItem &item : stored) {
            actions.items()->set_done(*item.id, true);
            QTest::qWait(5); // one after the other: they fall due in this order
        }
        // The steps must be on the backend before the session starts, so that what waits in the
        // outbox after the outage comes from the grading.
        QVERIFY(testsupport::all_saved(actions));

        HomeView home;
        ReviewController controller(&store, actions.reviews(), actions.items(), &home, nullptr);
        QDateTime now = QDateTime::currentDateTimeUtc().addSecs(15 * 60); // all three due again
        // The lambda holds now by reference, so moving now forward later in the test moves the
        // controller's clock as well.
        controller.set_clock([&now] { return now; });
        home.resize(900, 700);
        home.show();
        ReviewQueueLine *line = home.review_line();
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("3 to review today"));

        // Into the review screen from the home page's button, by keyboard.
        line->start_button()->setFocus();
        QTest::keyClick(line->start_button(), Qt::Key_Space);
        // The null check comes first because view() gives nothing until the review screen has been
        // opened.
        QTRY_VERIFY(controller.view() && controller.view()->isVisible());
        ReviewView *view = controller.view();
        // The step marked done first is the one that fell due first, so it opens the session.
        QCOMPARE(view->item_id(), stored[0].id);
        // The step's own comprehension task is its prompt once read.
        QTRY_COMPARE(view->prompt_text(), QStringLiteral("Why must the list be sorted?"));

        // Nothing is graded before the answer was seen.
        press(view, Qt::Key_1);
        QVERIFY(store.review_logs().isEmpty());
        QVERIFY(!view->revealed());
        // The grade buttons stay hidden until the reveal, so the mouse offers no way round the
        // rule that the key 1 has just been tested for.
        QVERIFY(!view->grade_button(1)->isVisible());
        press(view, Qt::Key_Space);
        QVERIFY(view->revealed());
        QCOMPARE(view->notes_text(), QStringLiteral("Halve the range each time."));
        // Asked for with the same now the controller's clock returns, so both sides work out the
        // same due times. The array counts from 0 and the grades from 1: grade 4 is found at
        // dues[3].
        const std::array<QDateTime, 4> dues = actions.reviews()->previews(*stored[0].id, now);
        for (int grade = 1; grade <= 4; ++grade) {
            QVERIFY(view->grade_button(grade)->isVisible());
            QVERIFY2(view->grade_button(grade)->text().endsWith(review_texts::interval(now, dues[grade - 1])),
                     qPrintable(view->grade_button(grade)->text()));
        }
        // A step just learned comes back within minutes after the lowest grade and after days with
        // the highest. The space before the d makes sure that a unit is matched and not a letter
        // inside a word.
        QVERIFY(view->grade_button(1)->text().contains(QStringLiteral("min")));
        QVERIFY(view->grade_button(4)->text().contains(QStringLiteral(" d")));

        // A copy taken before grading. After the undo the whole state is compared with it, so a
        // due date or any other compared value that was not put back would show.
        const ReviewState entered = *store.review(*stored[0].id);
        press(view, Qt::Key_4);
        QCOMPARE(store.review_logs().size(), 1);
        QCOMPARE(view->item_id(), stored[1].id);
        QVERIFY(!view->revealed());
        // Quicksort has no task and no AI key is set, so the question is built from the step's
        // title.
        QCOMPARE(view->prompt_text(), QStringLiteral("What do you remember about Quicksort?"));
        // Taken back: the first step is shown again, as it was.
        press(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view->item_id(), stored[0].id);
        QVERIFY(store.review_logs().isEmpty());
        QCOMPARE(*store.review(*stored[0].id), entered);
        QCOMPARE(line->text(), QStringLiteral("3 to review today"));

        // The backend goes away: the session goes on, the grades wait on the device.
        m_proxy->set_backend_down(true);
        // Each pass reveals and grades one step as Easy, then moves the clock 30 seconds. After
        // three passes now stands 90 seconds later than at the start. The shown step is checked
        // before the keys are pressed, so a session that stalls offline fails at the step where it
        // stopped.
        for (int step = 0; step < 3; ++step) {
            QCOMPARE(view->item_id(), stored[step].id);
            press(view, Qt::Key_Space);
            press(view, Qt::Key_4);
            now = now.addSecs(30);
        }
        // With no step left the view holds no item id, and the closing message takes the place of
        // a card.
        QVERIFY(!view->item_id());
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("ReviewDone"))->text(),
                 locale_service::tr(strings::REVIEW_ALL_DONE));
        QVERIFY(!line->isVisible());
        // Four grades were given in all, but the one taken back left no log, so three remain.
        QCOMPARE(store.review_logs().size(), 3);
        // The home page's activity grid counts them on today's cell.
        QVERIFY(home.pace_strip()
                    ->activity_grid()
                    ->tool_tip(QDate::currentDate())
                    .endsWith(QStringLiteral("\n3 reviewed")));

        m_proxy->set_backend_down(false);
        // Pushes at once, so the test does not depend on when the engine would try again by
        // itself.
        actions.outbox()->engine()->push_now();
        QVERIFY(testsupport::all_saved(actions));
        // Read through the repository and not from the store: the store had the three logs while
        // offline, so only the backend's own rows show that they arrived.
        const QList<ReviewLog> logs = repository::get_all_review_logs();
        QCOMPARE(logs.size(), 3);
        for (const ReviewLog &log : logs)
            QCOMPARE(log.grade, 4);
        const QList<ReviewState> states = repository::get_all_review_states();
        QCOMPARE(states.size(), 3);
        for (const ReviewState &state : states)
            QVERIFY(state.due > now.addDays(1)); // Easy sends each a few days on

        // Closing is waited for, since the controller lets go of its view some time after the key
        // press.
        press(view, Qt::Key_Escape);
        QTRY_VERIFY(!controller.view());
    }

    // The AI's question is asked for once, becomes the step's task on the backend, and the
    // next session finds it there without asking again.
    void stepWithoutTask_getsTheAisQuestionOnce_keptAsItsTask()
    {
        testsupport::sign_up_user(QStringLiteral("Asker"));
        const Topic topic = repository::create_topic(QStringLiteral("Data structures"));
        const QList<RoadmapItem> stored = repository::create_roadmap_items(*topic.id, {QStringLiteral("Heaps")});
        const qint64 id = *stored[0].id;
        FakeAiServer ai;
        ai.use_as_endpoint();
        const QString question = QStringLiteral("What order does a heap keep between a parent and its children?");
        // The answer comes with blanks before it and a line break after it. Both the prompt and
        // the stored task are compared with the bare question, so the padding must be removed on
        // the way.
        ai.push_text(QStringLiteral("  ") + question + QStringLiteral("\n"));
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(15 * 60);
        {
            // The first session lives in a block of its own. Its store, actions and controller are
            // gone before the second session starts, which then has to load the question afresh.
            SessionStore store;
            SessionActions actions(&store);
            testsupport::open_outbox(actions);
            QVERIFY(testsupport::load_store(actions));
            actions.items()->set_done(id, true);
            QVERIFY(testsupport::all_saved(actions));
            ReviewController controller(&store, actions.reviews(), actions.items(), nullptr, nullptr);
            controller.set_clock([now] { return now; });
            controller.open_review();
            // Checked without waiting: the general question must be on the screen at once, while
            // the AI's answer is still on its way.
            QCOMPARE(controller.view()->prompt_text(), QStringLiteral("What do you remember about Heaps?"));
            // Waiting here runs the event loop, which lets the answer arrive and replace the
            // general question on the open card.
            QTRY_COMPARE(controller.view()->prompt_text(), question);
            controller.open_review(); // shown again: nothing more is asked
            QVERIFY(testsupport::all_saved(actions));
        }
        QCOMPARE(ai.requests().size(), 1);
        const QList<ComprehensionTask> tasks = repository::get_tasks_by_item(id);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].body, question);

        SessionStore store;
        SessionActions actions(&store);
        testsupport::open_outbox(actions);
        QVERIFY(testsupport::load_store(actions));
        ReviewController controller(&store, actions.reviews(), actions.items(), nullptr, nullptr);
        controller.set_clock([now] { return now; });
        controller.open_review();
        // Waited for, because the prompt may change after the card has been shown.
        QTRY_COMPARE(controller.view()->prompt_text(), question);
        // Still the single request of the first session, although the review was opened three
        // times in all.
        QCOMPARE(ai.requests().size(), 1);
        // cleanup() resets language and direction but not these two, so the state without AI that
        // initTestCase() set up is restored here.
        qunsetenv("ANTHROPIC_API_KEY");
        qunsetenv("ANTHROPIC_BASE_URL");
    }

    // The retention set in Settings reaches the intervals the grade buttons offer: to be
    // surer of remembering, a step comes back sooner.
    void retentionSetting_changesTheIntervalsOffered()
    {
        testsupport::sign_up_user(QStringLiteral("Setter"));
        const Topic topic = repository::create_topic(QStringLiteral("Graphs"));
        const qint64 id = *repository::create_roadmap_items(*topic.id, {QStringLiteral("Dijkstra")})[0].id;
        SessionStore store;
        SessionActions actions(&store);
        testsupport::open_outbox(actions);
        QVERIFY(testsupport::load_store(actions));
        actions.items()->set_done(id, true);
        QVERIFY(testsupport::all_saved(actions));
        ReviewController controller(&store, actions.reviews(), actions.items(), nullptr, nullptr);
        // Three days on, the step has had time to fade, so the wanted retention makes a clear
        // difference to the next interval.
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(3);
        controller.set_retention(0.70);
        // Index 2 belongs to grade 3, Good. The same step and the same moment are used for both
        // previews, so the retention is the one thing that differs.
        const QDateTime relaxed = actions.reviews()->previews(id, later)[2];
        controller.set_retention(0.97);
        const QDateTime strict = actions.reviews()->previews(id, later)[2];
        QVERIFY2(strict < relaxed, qPrintable(strict.toString(Qt::ISODate) + " vs " + relaxed.toString(Qt::ISODate)));
        controller.set_retention(5.0); // out of range: held at the edge
        QCOMPARE(actions.reviews()->parameters().desired_retention, 0.97);
    }

    // The rows sit near the points where the unit changes: 13 days are still given in days, 14
    // become 2 weeks. 20 seconds give 1 min and not 0, and 95 minutes, about 1.6 hours, give 2 h,
    // so the value is not simply cut off.
    void intervalTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // Typed as qint64 so that products such as 3 * day fit the column; a plain int would not
        // match its type and Qt Test would stop the run.
        const qint64 day = 86400;
        QTest::newRow("under a minute") << "en" << qint64(20) << "1 min";
        QTest::newRow("minutes") << "en" << qint64(600) << "10 min";
        QTest::newRow("hours") << "en" << qint64(95 * 60) << "2 h";
        QTest::newRow("days") << "en" << 3 * day << "3 d";
        QTest::newRow("last of the days") << "en" << 13 * day << "13 d";
        QTest::newRow("weeks") << "en" << 14 * day << "2 wk";
        QTest::newRow("months") << "en" << 61 * day << "2 mo";
        QTest::newRow("years") << "en" << 400 * day << "1 y";
        QTest::newRow("German") << "de" << 3 * day << "3 T.";
        QTest::newRow("Arabic digits") << "ar" << 3 * day << "٣ ي";
    }

    // The language is set before the text is built, because unit and digits both depend on it.
    // cleanup() puts English back after each row.
    void intervalTexts()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, seconds);
        locale_service::set_locale(locale);
        // A fixed moment in UTC, so that neither the day the test runs nor a change to summer time
        // can shift an interval.
        const QDateTime from(QDate(2027, 3, 1), QTime(9, 0), Qt::UTC);
        QTEST(review_texts::interval(from, from.addSecs(seconds)), "expected");
    }

    // In Arabic the screen reads right to left: Again stands at the right, Easy at the left.
    void answerFeedback_proposesTheGradeAndOneKeyConfirmsIt()
    {
        FakeAiServer ai;
        ai.use_as_endpoint();
        // The last line carries the grade. Hard is the second of the four, so grade 2 is expected
        // below.
        ai.push_stream({FakeAiServer::event_stream(QStringLiteral("Half of it.\nGRADE: Hard"))});
        ReviewView view;
        ReviewView::Card card;
        // The same id 9 is given to serve() and propose_grade() below, so the proposal belongs to
        // the card that is shown.
        card.item_id = 9;
        card.title = QStringLiteral("Heaps");
        card.prompt = QStringLiteral("What does a heap keep at its top?");
        view.show_card(card, 1);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Connects the panel to the AI check. The question is fetched through a function, so it is
        // the prompt the view holds when asked, and the result comes back to the last function.
        answer_checking::serve(
            view.answer_panel(), {QStringLiteral("user-a"), 9, card.title, QString()}, QStringLiteral("comprehension"),
            [&view] { return view.prompt_text(); },
            [&view](const answer_checking::Checked &checked) {
                // Feedback can come without a grade; then nothing is proposed.
                if (checked.grade)
                    view.propose_grade(9, *checked.grade);
            });
        QSignalSpy graded(&view, &ReviewView::graded);
        view.answer_panel()->editor()->setFocus();
        // Typing a space or a digit in the answer neither reveals nor grades.
        QTest::keyClicks(view.answer_panel()->editor(), QStringLiteral("the 1 smallest"));
        QVERIFY(!view.revealed());
        QVERIFY(graded.isEmpty());
        // Ctrl+Return sends the answer, while a plain Return stays free for the text.
        QTest::keyClick(view.answer_panel()->editor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(view.proposed_grade(), std::optional<int>(2), 10000);
        // A proposed grade reveals the step as well, since the grade buttons are hidden before
        // that.
        QVERIFY(view.revealed());
        // The focus moves from the editor to the proposed button. That is what lets the single
        // Return below confirm the grade.
        QCOMPARE(QApplication::focusWidget(), view.grade_button(2));
        press(&view, Qt::Key_Return);
        QCOMPARE(graded.size(), 1);
        // The second argument of the signal is the grade, and it must be the proposed one.
        QCOMPARE(graded.first().at(1).toInt(), 2);
        // The view and the fake server end with this function, so background work that may still
        // use them has to finish first.
        QTRY_COMPARE_WITH_TIMEOUT(async::in_flight(), 0, 5000);
    }

    // Language and layout direction are two separate settings: the first changes the texts, the
    // second the places of the widgets. Both are set before the view is built.
    void reviewScreen_inArabic_isMirrored()
    {
        locale_service::set_locale(QStringLiteral("ar"));
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ReviewView view;
        ReviewView::Card card;
        card.item_id = 7;
        card.title = QStringLiteral("Graphs");
        card.topic = QStringLiteral("Algorithms");
        card.prompt = locale_service::tr(strings::REVIEW_PROMPT_FALLBACK, {{QStringLiteral("title"), card.title}});
        // Plain placeholders, one for each grade in order; this test looks at places and labels,
        // not at the length of an interval.
        card.intervals = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
        view.resize(720, 560);
        view.show_card(card, 1);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_Space);
        QVERIFY(view.revealed());
        // x grows to the right in either layout direction, so the larger x of grade 1 means that
        // it stands further right than grade 4.
        QVERIFY(view.grade_button(1)->x() > view.grade_button(4)->x());
        // Just the start is compared, because the interval follows the grade's name on the button.
        QVERIFY(view.grade_button(1)->text().startsWith(locale_service::tr(strings::REVIEW_GRADE_AGAIN)));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
TW_TEST_MAIN(TestReviewScreen)
#include "tst_review_screen.moc"
