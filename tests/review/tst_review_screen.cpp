// A review session through the real widgets, by keyboard alone, against the local
// backend: the home page counts the steps due today, its button opens the review screen,
// Space reveals, 1–4 grade with the interval each would give, Ctrl+Z takes the last grade
// back, grading goes on offline and reaches the backend once it is back, and the screen
// reads right to left in Arabic.
#include "fakes/fault_proxy.h"
#include "outbox_support.h"
#include "test_users.h"
#include "testsupport.h"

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
#include "views/review_queue_line.h"
#include "views/review_texts.h"
#include "views/review_view.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QtTest>

using namespace std::chrono_literals;

namespace {

void press(QWidget *view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

} // namespace

class TestReviewScreen final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultProxy> m_proxy;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        m_proxy = std::make_unique<FaultProxy>(testsupport::localbase_url());
        QVERIFY(m_proxy->is_running());
        qputenv("SUPABASE_URL", m_proxy->url().toUtf8());
        client::get_client().set_timeouts(3s, 2s);
    }

    void cleanup()
    {
        locale_service::set_locale(QStringLiteral("en"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void reviewSession_byKeyboard_gradesUndoesAndGoesOnOffline()
    {
        testsupport::sign_up_user(QStringLiteral("Reviewer"));
        const Topic topic = repository::create_topic(QStringLiteral("Algorithms"));
        const QList<RoadmapItem> stored = repository::create_roadmap_items(
            *topic.id, {QStringLiteral("Binary search"), QStringLiteral("Quicksort"), QStringLiteral("Dijkstra")});
        repository::update_roadmap_item(*stored[0].id, stored[0].title, QStringLiteral("Halve the range each time."),
                                        30);
        repository::create_task(*stored[0].id, QStringLiteral("Why must the list be sorted?"));
        SessionStore store;
        SessionActions actions(&store);
        testsupport::open_outbox(actions);
        QVERIFY(testsupport::load_store(actions));
        for (const RoadmapItem &item : stored) {
            actions.items()->set_done(*item.id, true);
            QTest::qWait(5); // one after the other: they fall due in this order
        }
        QVERIFY(testsupport::all_saved(actions));

        HomeView home;
        ReviewController controller(&store, actions.reviews(), actions.items(), &home, nullptr);
        QDateTime now = QDateTime::currentDateTimeUtc().addSecs(15 * 60); // all three due again
        controller.set_clock([&now] { return now; });
        home.resize(900, 700);
        home.show();
        ReviewQueueLine *line = home.review_line();
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("3 to review today"));

        // Into the review screen from the home page's button, by keyboard.
        line->start_button()->setFocus();
        QTest::keyClick(line->start_button(), Qt::Key_Space);
        QTRY_VERIFY(controller.view() && controller.view()->isVisible());
        ReviewView *view = controller.view();
        QCOMPARE(view->item_id(), stored[0].id);
        // The step's own comprehension task is its prompt once read.
        QTRY_COMPARE(view->prompt_text(), QStringLiteral("Why must the list be sorted?"));

        // Nothing is graded before the answer was seen.
        press(view, Qt::Key_1);
        QVERIFY(store.review_logs().isEmpty());
        QVERIFY(!view->revealed());
        QVERIFY(!view->grade_button(1)->isVisible());
        press(view, Qt::Key_Space);
        QVERIFY(view->revealed());
        QCOMPARE(view->notes_text(), QStringLiteral("Halve the range each time."));
        const std::array<QDateTime, 4> dues = actions.reviews()->previews(*stored[0].id, now);
        for (int grade = 1; grade <= 4; ++grade) {
            QVERIFY(view->grade_button(grade)->isVisible());
            QVERIFY2(view->grade_button(grade)->text().endsWith(review_texts::interval(now, dues[grade - 1])),
                     qPrintable(view->grade_button(grade)->text()));
        }
        QVERIFY(view->grade_button(1)->text().contains(QStringLiteral("min")));
        QVERIFY(view->grade_button(4)->text().contains(QStringLiteral(" d")));

        const ReviewState entered = *store.review(*stored[0].id);
        press(view, Qt::Key_4);
        QCOMPARE(store.review_logs().size(), 1);
        QCOMPARE(view->item_id(), stored[1].id);
        QVERIFY(!view->revealed());
        QCOMPARE(view->prompt_text(), QStringLiteral("What do you remember about Quicksort?"));
        // Taken back: the first step is shown again, as it was.
        press(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view->item_id(), stored[0].id);
        QVERIFY(store.review_logs().isEmpty());
        QCOMPARE(*store.review(*stored[0].id), entered);
        QCOMPARE(line->text(), QStringLiteral("3 to review today"));

        // The backend goes away: the session goes on, the grades wait on the device.
        m_proxy->set_backend_down(true);
        for (int step = 0; step < 3; ++step) {
            QCOMPARE(view->item_id(), stored[step].id);
            press(view, Qt::Key_Space);
            press(view, Qt::Key_4);
            now = now.addSecs(30);
        }
        QVERIFY(!view->item_id());
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("ReviewDone"))->text(),
                 locale_service::tr(strings::REVIEW_ALL_DONE));
        QVERIFY(!line->isVisible());
        QCOMPARE(store.review_logs().size(), 3);

        m_proxy->set_backend_down(false);
        actions.outbox()->engine()->push_now();
        QVERIFY(testsupport::all_saved(actions));
        const QList<ReviewLog> logs = repository::get_all_review_logs();
        QCOMPARE(logs.size(), 3);
        for (const ReviewLog &log : logs)
            QCOMPARE(log.grade, 4);
        const QList<ReviewState> states = repository::get_all_review_states();
        QCOMPARE(states.size(), 3);
        for (const ReviewState &state : states)
            QVERIFY(state.due > now.addDays(1)); // Easy sends each a few days on

        press(view, Qt::Key_Escape);
        QTRY_VERIFY(!controller.view());
    }

    void intervalTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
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

    void intervalTexts()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, seconds);
        locale_service::set_locale(locale);
        const QDateTime from(QDate(2027, 3, 1), QTime(9, 0), Qt::UTC);
        QTEST(review_texts::interval(from, from.addSecs(seconds)), "expected");
    }

    // In Arabic the screen reads right to left: Again stands at the right, Easy at the left.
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
        card.intervals = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
        view.resize(720, 560);
        view.show_card(card, 1);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_Space);
        QVERIFY(view.revealed());
        QVERIFY(view.grade_button(1)->x() > view.grade_button(4)->x());
        QVERIFY(view.grade_button(1)->text().startsWith(locale_service::tr(strings::REVIEW_GRADE_AGAIN)));
    }
};

TW_TEST_MAIN(TestReviewScreen)
#include "tst_review_screen.moc"
