/*
 * Tests the answer panel as a learner uses it, with a fake AI server behind it. open_panel()
 * builds a panel and lets answer_checking::serve() connect it to drafts and feedback; finished
 * checks come back through a callback into two lists the tests read. Requests and draft saving run
 * in the background, so a test queues the server's reply first, triggers the check and then waits
 * for the panel to change. At the end the panel goes first, then the background work is waited
 * for, then the server goes.
 */
#include "ai/ai_client.h"
#include "answer_checking.h"
#include "async/async_task.h"
#include "fakes/fake_ai_server.h"
#include "locale_service.h"
#include "prefs.h"
#include "testsupport.h"
#include "widgets/answer_panel.h"
#include "widgets/buttons.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Account, item id, title and notes. The id 42 and the task type together form the key
// 42/comprehension under which the draft is stored for this account.
const answer_checking::Step STEP{QStringLiteral("user-a"), 42, QStringLiteral("Queues"),
                                 QStringLiteral("First in, first out.")};
const QString TASK_TYPE = QStringLiteral("comprehension");

// The last piece may be shorter than the rest: 20 bytes cut by 9 give 9, 9 and 2.
QList<QByteArray> cut(const QByteArray &bytes, int size)
{
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        pieces << bytes.mid(at, size);
    return pieces;
}

} // namespace

class TestAnswerPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Server, timeout and both lists start afresh, since first() and the size checks would
    // otherwise meet results of an earlier test, and the timeout may have been lowered by
    // slowStream_timesOutWithItsOwnMessage().
    void init()
    {
        m_server = std::make_unique<FakeAiServer>();
        m_server->use_as_endpoint("sk-test");
        ai_client::set_request_timeout(20s);
        m_grades.clear();
        m_checked.clear();
    }
    // The order counts: closing the panel can start a last draft save and end a running check, so
    // the wait comes after it. The server stays until nothing in flight can still need it.
    void cleanup()
    {
        m_panel.reset();
        QTRY_COMPARE_WITH_TIMEOUT(async::in_flight(), 0, 5000);
        m_server.reset();
    }

    void draft_survivesClosingAndIsKeptPerAccount()
    {
        open_panel();
        QTest::keyClicks(m_panel->editor(), QStringLiteral("A queue keeps "));
        m_panel->editor()->insertPlainText(QStringLiteral("\u00e9 order"));
        // Closed at once: the pause before saving never came.
        m_panel.reset();
        // The save goes on in the background after the panel is gone; reading the setting before
        // it ends could find the old value.
        QTRY_COMPARE_WITH_TIMEOUT(async::in_flight(), 0, 5000);
        QCOMPARE(prefs::get(prefs::ANSWER_DRAFTS, STEP.account).value(QStringLiteral("42/comprehension")).toString(),
                 QStringLiteral("A queue keeps \u00e9 order"));

        open_panel();
        // The stored draft is loaded after the panel opens, so the text appears with a delay.
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->answer(), QStringLiteral("A queue keeps \u00e9 order"), 5000);

        // Same item and task, another account: the draft must not show up there.
        answer_checking::Step other = STEP;
        other.account = QStringLiteral("user-b");
        open_panel(other);
        // A fixed wait, because there is no change to wait for: a wrongly loaded draft is given
        // 200 ms to appear.
        QTest::qWait(200);
        QCOMPARE(m_panel->answer(), QString());
    }

    void ctrlReturn_streamsFeedbackAndShowsTheGrade()
    {
        const QString text = QStringLiteral("Right: order kept. Missing: why. Hint: think of a line.\nGRADE: Easy");
        // Small pieces 30 ms apart keep the stream running long enough to look at the panel
        // halfway through.
        m_server->push_stream(cut(FakeAiServer::event_stream(text, 6), 9), 30ms);
        open_panel();
        m_panel->set_draft(QStringLiteral("Items leave in arrival order."));
        QTest::keyClick(m_panel->editor(), Qt::Key_Return, Qt::ControlModifier);
        // Checked without waiting: the panel must change state within the key press, so that the
        // learner can cancel at once.
        QVERIFY(m_panel->is_checking());
        // isVisibleTo() asks whether the button is hidden inside the panel and does not depend on
        // the window being on the screen.
        QVERIFY(m_panel->cancel_button()->isVisibleTo(m_panel.get()));
        // Part of the feedback shows while the rest is still being written.
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->feedback_label()->text().isEmpty(), 5000);
        QVERIFY(m_panel->is_checking());
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->is_checking(), 10000);
        QCOMPARE(m_panel->feedback_label()->text(),
                 QStringLiteral("Right: order kept. Missing: why. Hint: think of a line."));
        // Easy is the last of the four grades, so it arrives as 4.
        QCOMPARE(m_panel->grade(), std::optional<int>(4));
        QCOMPARE(m_panel->grade_label()->text(), QStringLiteral("Suggested grade: Easy"));
        QCOMPARE(m_grades, (QList<std::optional<int>>{4}));
        // What is kept as the attempt: the task and answer sent, the feedback without its grade line.
        QCOMPARE(m_checked.first().task, QStringLiteral("Why does a queue keep order?"));
        QCOMPARE(m_checked.first().answer, QStringLiteral("Items leave in arrival order."));
        QCOMPARE(m_checked.first().feedback, m_panel->feedback_label()->text());
        QVERIFY(!m_panel->cancel_button()->isVisibleTo(m_panel.get()));
        const QString sent = QString::fromUtf8(m_server->requests().first().body);
        QVERIFY(sent.contains(QStringLiteral("Items leave in arrival order.")));
        QVERIFY(sent.contains(QStringLiteral("Feedback language: English")));
    }

    void feedbackWithoutGrade_isShownWithoutOne()
    {
        m_server->push_stream({FakeAiServer::event_stream(QStringLiteral("Mostly right.\nGRADE: Superb"))});
        open_panel();
        m_panel->set_draft(QStringLiteral("answer"));
        m_panel->check_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->is_checking(), 10000);
        // Superb is not a known grade, so the line is treated as part of the feedback and stays
        // visible.
        QCOMPARE(m_panel->feedback_label()->text(), QStringLiteral("Mostly right.\nGRADE: Superb"));
        QCOMPARE(m_panel->grade(), std::nullopt);
        QCOMPARE(m_panel->grade_label()->text(), QStringLiteral("The feedback came without a grade."));
        // The callback runs all the same, with an empty grade. One entry without a value is
        // expected here, not an empty list.
        QCOMPARE(m_grades, (QList<std::optional<int>>{std::nullopt}));
    }

    // Blanks alone count as no answer. The wait of 100 ms gives a request sent by mistake the time
    // to reach the server before the list is checked.
    void emptyAnswer_isNotSent()
    {
        open_panel();
        m_panel->set_draft(QStringLiteral("   "));
        m_panel->check_button()->click();
        QVERIFY(!m_panel->is_checking());
        QTest::qWait(100);
        QVERIFY(m_server->requests().isEmpty());
    }

    void cancel_stopsAtOnceAndClosesTheStream()
    {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("word ");
        // 300 words in pieces 40 ms apart take far longer than the test needs, so the cancel falls
        // in the middle of the stream.
        m_server->push_stream(cut(FakeAiServer::event_stream(text, 5), 50), 40ms);
        open_panel();
        m_panel->set_draft(QStringLiteral("answer"));
        m_panel->check_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->feedback_label()->text().isEmpty(), 5000);
        // The length at this moment is the measure for the check after the cancel.
        const QString shown = m_panel->feedback_label()->text();
        m_panel->cancel_button()->click();
        // The panel is free at once, while the connection and the background task are given time
        // to end below.
        QVERIFY(!m_panel->is_checking());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->streams_closed_by_client(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(async::in_flight(), 0, 5000);
        // Nothing arriving after Cancel is shown, and no error is claimed.
        QVERIFY(m_panel->feedback_label()->text().size() <= shown.size() + 60);
        QVERIFY(!m_panel->error_label()->isVisibleTo(m_panel.get()));
        QVERIFY(m_grades.isEmpty());
    }

    void failure_isSaidOnThePanelAndKeepsWhatArrived()
    {
        const QByteArray whole = FakeAiServer::event_stream(QStringLiteral("Partly right, but"), 4);
        // Some text, then an error event before the text is complete: the panel has to keep the
        // first and report the second.
        m_server->push_stream({whole.left(whole.indexOf("content_block_stop")),
                               "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
                               "\"message\":\"Overloaded\"}}\n\n"});
        open_panel();
        m_panel->set_draft(QStringLiteral("answer"));
        m_panel->check_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->is_checking(), 10000);
        QVERIFY(m_panel->error_label()->isVisibleTo(m_panel.get()));
        // The learner reads a sentence of the panel's own, not the server's word Overloaded.
        QCOMPARE(m_panel->error_label()->text(),
                 QStringLiteral("The AI stopped before the feedback was finished. Please try again."));
        QCOMPARE(m_panel->feedback_label()->text(), QStringLiteral("Partly right, but"));
        // A check that failed never reaches the callback, so nothing can be kept as an attempt.
        QVERIFY(m_grades.isEmpty());
        // The answer is still there to try again.
        QCOMPARE(m_panel->answer(), QStringLiteral("answer"));
    }

    void slowStream_timesOutWithItsOwnMessage()
    {
        // Shorter than the 2 seconds between pieces, so time runs out while the stream is still
        // open.
        ai_client::set_request_timeout(1200ms);
        m_server->push_stream(cut(FakeAiServer::event_stream(QStringLiteral("Slow words arrive")), 40), 2s);
        open_panel();
        m_panel->set_draft(QStringLiteral("answer"));
        m_panel->check_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->is_checking(), 10000);
        QCOMPARE(m_panel->error_label()->text(), QStringLiteral("The AI took too long to answer. Please try again."));
    }

    // No AI is needed here: the offer is made directly. One click sends one signal and takes the
    // button away, so the step cannot be marked done twice from the same offer.
    void goodGrade_offersToMarkDone()
    {
        open_panel();
        QSignalSpy marked(m_panel.get(), &AnswerPanel::mark_done_requested);
        m_panel->offer_done();
        QVERIFY(m_panel->offer_label()->isVisibleTo(m_panel.get()));
        m_panel->offer_button()->click();
        QCOMPARE(marked.size(), 1);
        QVERIFY(!m_panel->offer_button()->isVisibleTo(m_panel.get()));
    }

    void earlierAnswers_areListedWithTheirGrade()
    {
        open_panel();
        QVERIFY(!m_panel->earlier_label()->isVisibleTo(m_panel.get()));
        // Given newest first, and the text must keep that order. The first entry has grade 3,
        // shown as Good; the second has none.
        m_panel->show_earlier(
            {{QStringLiteral("4 Jan 2027, 08:00"), QStringLiteral("Second try"), QStringLiteral("Better."), 3},
             {QStringLiteral("3 Jan 2027, 09:00"), QStringLiteral("First try"), QStringLiteral("Missing the point."),
              std::nullopt}});
        QVERIFY(m_panel->earlier_label()->isVisibleTo(m_panel.get()));
        const QString text = m_panel->earlier_label()->text();
        QVERIFY(text.startsWith(QStringLiteral("Earlier answers")));
        QVERIFY(text.indexOf(QStringLiteral("Second try")) < text.indexOf(QStringLiteral("First try")));
        QVERIFY(text.contains(QStringLiteral("08:00 \u00b7 Good")));
        // The dot stands between date and grade. It occurs once for two entries, so an entry
        // without a grade must not leave a dot with nothing after it.
        QCOMPARE(text.count(QStringLiteral(" \u00b7 ")), 1);
    }

private:
    // Replaces the panel already open, if there is one. The new panel is connected before it is
    // shown; its question is a fixed text that the tests compare with the task handed back.
    void open_panel(const answer_checking::Step &step = STEP)
    {
        m_panel = std::make_unique<AnswerPanel>();
        answer_checking::serve(
            m_panel.get(), step, TASK_TYPE, [] { return QStringLiteral("Why does a queue keep order?"); },
            [this](const answer_checking::Checked &checked) {
                // Each finished check goes into both lists, the first for short comparisons of
                // grades, the second for the task, answer and feedback kept with it.
                m_grades << checked.grade;
                m_checked << checked;
            });
        m_panel->show();
    }

    std::unique_ptr<FakeAiServer> m_server;
    std::unique_ptr<AnswerPanel> m_panel;
    QList<std::optional<int>> m_grades;
    QList<answer_checking::Checked> m_checked;
};

TW_TEST_MAIN(TestAnswerPanel)
#include "tst_answer_panel.moc"
