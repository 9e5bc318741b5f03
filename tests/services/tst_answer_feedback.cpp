/*
 * Tests AI feedback on a learner's answer below the widgets, from raw bytes up to a whole request
 * against a local fake server. Bytes become events in SseParser, the text they carry goes piece by
 * piece to a callback, and answer_feedback::parse() splits the finished text into feedback and
 * grade. The first tests feed the parsers directly with tables of input; the later ones queue a
 * reply on the fake server and then call request_feedback(), which blocks until it returns or
 * throws. A reply therefore has to be queued before the call.
 */
#include "ai/ai_client.h"
#include "ai/ai_stream.h"
#include "ai/answer_feedback.h"
#include "ai/sse_parser.h"
#include "fakes/fake_ai_server.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <future>
#include <optional>

using namespace std::chrono_literals;
using Grade = std::optional<fsrs::Grade>;

// Qt Test stores table values as QVariant, so the type must be declared to the meta-type system
// before addColumn and QFETCH use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Grade)

namespace {

// "type|data" per event, for comparing a whole stream at once.
QStringList events_of(const QList<QByteArray> &pieces, bool *partial = nullptr)
{
    // Filled by the parser's callback while the pieces are fed, so the list is complete when the
    // loop ends.
    QStringList seen;
    SseParser parser([&](const SseParser::Event &event) { seen << event.type + QLatin1Char('|') + event.data; });
    for (const QByteArray &piece : pieces)
        parser.feed(piece);
    // Asked after the last piece, when anything still held is an event whose closing blank line
    // never came.
    if (partial)
        *partial = parser.holds_partial_event();
    return seen;
}

// `bytes` cut into pieces of `size` bytes.
QList<QByteArray> cut(const QByteArray &bytes, int size)
{
    // Ten bytes cut by 4 give pieces of 4, 4 and 2: mid() stops at the end of the data. Empty
    // input gives no pieces. The size must be above 0, or the loop would not move on.
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        pieces << bytes.mid(at, size);
    return pieces;
}

// Title, notes, question, answer and feedback language, in that order. The streaming test looks
// for a fragment of each in the request it sent, so a change of wording here must be made there
// too.
answer_feedback::Request sample_request()
{
    return {QStringLiteral("Breadth-first search"), QStringLiteral("Visit neighbours level by level."),
            QStringLiteral("Why does BFS use a queue?"), QStringLiteral("So that nodes come out in the order found."),
            QStringLiteral("German")};
}

} // namespace

// Each test gets a fresh fake server, so queued replies and recorded requests do not carry over to
// the next.
class TestAnswerFeedback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The timeout is set again each time because it is shared by the process:
    // feedback_timesOutOnAStalledStream() lowers it to 1.5 seconds, which would make later tests
    // fail on slow machines.
    void init()
    {
        m_server = std::make_unique<FakeAiServer>();
        m_server->use_as_endpoint("sk-test");
        ai_client::set_request_timeout(20s);
    }
    void cleanup() { m_server.reset(); }

    // The rows hold the same kind of stream cut at awkward places. What comes out must depend on
    // the bytes alone, never on where the network happened to split them.
    void sseParser_readsEventsWhateverTheChunking_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("events");
        const QByteArray two = "event: a\ndata: one\n\nevent: b\ndata: two\n\n";
        const QStringList both{QStringLiteral("a|one"), QStringLiteral("b|two")};
        QTest::newRow("whole") << QList<QByteArray>{two} << both;
        QTest::newRow("byte by byte") << cut(two, 1) << both;
        // The first 13 bytes are the 9 of the event line and then the word data, so the cut falls
        // between a field's name and its colon.
        QTest::newRow("split mid-event") << QList<QByteArray>{two.left(13), two.mid(13)} << both;
        // The LF that opens the second piece belongs to the CR that closed the first. Counted as a
        // line end of its own, it would make a blank line, end the event before its data and lose
        // the type a.
        QTest::newRow("CRLF split between CR and LF")
            << QList<QByteArray>{"event: a\r", "\ndata: one\r\n\r", "\n"} << QStringList{QStringLiteral("a|one")};
        // A CR alone also ends a line. The event names no type and so becomes message, and its two
        // data lines are joined by a line break.
        QTest::newRow("lone CR line ends") << QList<QByteArray>{"data: x\rdata: y\r\r"} << QStringList{"message|x\ny"};
        // The é fills bytes 9 and 10 and the check mark bytes 12 to 14. Cutting after 10 and 13
        // bytes splits both characters, so a parser that decoded each piece by itself would spoil
        // them.
        const QByteArray accented = QStringLiteral("data: caf\u00e9 \u2713\n\n").toUtf8();
        QTest::newRow("split inside a UTF-8 character")
            << QList<QByteArray>{accented.left(10), accented.mid(10, 3), accented.mid(13)}
            << QStringList{QStringLiteral("message|caf\u00e9 \u2713")};
        // The comment and the blank line after it make no event, the unknown field foo is passed
        // over, and a value may follow its colon without a space.
        QTest::newRow("comments and unknown fields ignored")
            << QList<QByteArray>{": keep-alive\n\nretry: 5\nevent: a\nfoo: bar\ndata:no-space\n\n"}
            << QStringList{QStringLiteral("a|no-space")};
        // An event is handed on when its blank line comes, but only if it has data; ping has none
        // and leaves no trace.
        QTest::newRow("event without data is dropped")
            << QList<QByteArray>{"event: ping\n\nevent: a\ndata: 1\n\n"} << QStringList{QStringLiteral("a|1")};
        // To the parser an error is an event like the others: type and data pass through unread,
        // and their meaning is left to the caller.
        QTest::newRow("error event") << QList<QByteArray>{"event: error\ndata: {\"type\":\"error\"}\n\n"}
                                     << QStringList{QStringLiteral("error|{\"type\":\"error\"}")};
        // The second event has a complete data line but no blank line after it, so it is not
        // handed on.
        QTest::newRow("unfinished last event is held")
            << QList<QByteArray>{"data: a\n\ndata: b\n"} << QStringList{QStringLiteral("message|a")};
    }
    void sseParser_readsEventsWhateverTheChunking()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, events);
        QCOMPARE(events_of(pieces), events);
    }

    // A clean end leaves nothing in the parser. The second stream stops inside the word data after
    // a full event line, and that must be told apart from a normal end, or a broken answer would
    // pass for a whole one.
    void sseParser_tellsAStreamCutMidEvent()
    {
        bool partial = false;
        events_of({"data: a\n\n"}, &partial);
        QVERIFY(!partial);
        events_of({"data: a\n\nevent: b\nda"}, &partial);
        QVERIFY(partial);
    }

    // A grade is read when the last line holds nothing but the marker and one of four words. In
    // the other rows the text comes back whole and without a grade, so the learner still sees what
    // the AI wrote.
    void gradeParser_readsOnlyAStrictLastLine_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<Grade>("grade");
        // The blank line before the grade and the line break after it are dropped too, so no empty
        // space is left under the feedback.
        QTest::newRow("well-formed") << "Right idea.\nMissing: FIFO.\n\nGRADE: Good\n"
                                     << "Right idea.\nMissing: FIFO." << Grade(fsrs::Grade::Good);
        // Capital letters, blanks around the line and a missing space after the colon make no
        // difference.
        QTest::newRow("case and blanks") << "Fine.\n  grade:easy  "
                                         << "Fine." << Grade(fsrs::Grade::Easy);
        QTest::newRow("each word again") << "x\nGRADE: Again"
                                         << "x" << Grade(fsrs::Grade::Again);
        QTest::newRow("hard") << "x\nGRADE: Hard"
                              << "x" << Grade(fsrs::Grade::Hard);
        // An empty Grade() stands for no grade, which is not the same as the lowest grade, Again.
        QTest::newRow("missing") << "Good answer overall."
                                 << "Good answer overall." << Grade();
        QTest::newRow("out of range word") << "x\nGRADE: Excellent"
                                           << "x\nGRADE: Excellent" << Grade();
        QTest::newRow("out of range number") << "x\nGRADE: 5"
                                             << "x\nGRADE: 5" << Grade();
        QTest::newRow("prose after the word") << "x\nGRADE: Good, well done"
                                              << "x\nGRADE: Good, well done" << Grade();
        // The line itself is well formed, but another one follows it. A grade counts in the last
        // place and nowhere else.
        QTest::newRow("prose after the line") << "x\nGRADE: Good\nKeep going!"
                                              << "x\nGRADE: Good\nKeep going!" << Grade();
        QTest::newRow("grade inside a sentence") << "I would say GRADE: Good"
                                                 << "I would say GRADE: Good" << Grade();
        QTest::newRow("another language's word") << "Bien.\nNOTE : Bien"
                                                 << "Bien.\nNOTE : Bien" << Grade();
        // The marker and the four words stay English whatever the language of the feedback; the
        // row after this one shows Arabic feedback with an English grade line.
        QTest::newRow("translated grade word") << "Gut.\nGRADE: Gut"
                                               << "Gut.\nGRADE: Gut" << Grade();
        QTest::newRow("feedback in another language")
            << QStringLiteral("\u0635\u062d\u064a\u062d.\nGRADE: Hard") << QStringLiteral("\u0635\u062d\u064a\u062d.")
            << Grade(fsrs::Grade::Hard);
        QTest::newRow("empty") << ""
                               << "" << Grade();
    }
    void gradeParser_readsOnlyAStrictLastLine()
    {
        QFETCH(QString, answer);
        QFETCH(QString, feedback);
        QFETCH(Grade, grade);
        const answer_feedback::Parsed parsed = answer_feedback::parse(answer);
        QCOMPARE(parsed.feedback, feedback);
        QCOMPARE(parsed.grade, grade);
    }

    // While text is arriving the last line may be unfinished, so it is judged by what it could
    // still become.
    void whileStreaming_theGradeLineIsHeldBack_data()
    {
        QTest::addColumn<QString>("so_far");
        QTest::addColumn<QString>("visible");
        QTest::newRow("plain text") << "Right idea"
                                    << "Right idea";
        // GRA may grow into GRADE and is held back, or the marker would flash up and vanish again.
        // The line break before it stays.
        QTest::newRow("grade line begun") << "Right.\nGRA"
                                          << "Right.\n";
        QTest::newRow("grade line whole") << "Right.\nGRADE: Go"
                                          << "Right.\n";
        // The third letter settles it: Gre can no longer become GRADE, so the line is shown.
        QTest::newRow("an ordinary line starting with G") << "Right.\nGreat"
                                                          << "Right.\nGreat";
    }
    void whileStreaming_theGradeLineIsHeldBack()
    {
        QFETCH(QString, so_far);
        QFETCH(QString, visible);
        QCOMPARE(answer_feedback::visible_while_streaming(so_far), visible);
    }

    void feedback_streamsPiecesInOrderAndParsesTheGrade()
    {
        const QString text = QStringLiteral("Richtig: die Reihenfolge. Es fehlt: FIFO. Tipp: \u00fcbe.\nGRADE: Good");
        // Cut at 7 bytes: events, lines and the two-byte "ü" all split across pieces.
        m_server->push_stream(cut(FakeAiServer::event_stream(text, 5), 7));
        QStringList pieces;
        const answer_feedback::Parsed parsed =
            answer_feedback::request_feedback(sample_request(), [&](const QString &piece) { pieces << piece; });
        // More than five calls show that the text was handed on as it came and not in one go at
        // the end.
        QVERIFY(pieces.size() > 5);
        // The callback gets the raw text with its grade line. Hiding that line during display is
        // left to visible_while_streaming().
        QCOMPARE(pieces.join(QString()), text);
        QCOMPARE(parsed.grade, Grade(fsrs::Grade::Good));
        QCOMPARE(parsed.feedback, QStringLiteral("Richtig: die Reihenfolge. Es fehlt: FIFO. Tipp: \u00fcbe."));

        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        // The header and the stream field in the body go together: both ask for events in place of
        // one finished reply.
        QCOMPARE(requests.first().header("accept"), QByteArray("text/event-stream"));
        const QJsonObject sent = QJsonDocument::fromJson(requests.first().body).object();
        QCOMPARE(sent.value(QStringLiteral("stream")).toBool(), true);
        QCOMPARE(sent.value(QStringLiteral("system")).toString(), QString::fromUtf8(answer_feedback::SYSTEM_PROMPT));
        const QString message =
            sent.value(QStringLiteral("messages")).toArray().at(0).toObject().value("content").toString();
        // One fragment from each field of sample_request(), so a field missing from the message is
        // named in the failure.
        for (const QString &part :
             {QStringLiteral("German"), QStringLiteral("Breadth-first search"), QStringLiteral("Visit neighbours"),
              QStringLiteral("Why does BFS"), QStringLiteral("order found")})
            QVERIFY2(message.contains(part), qPrintable(part));
    }

    // The number picks the reply built in the test: 0 a stream that breaks off, 1 an error event
    // after some text, 2 an HTTP error before any stream begins.
    void feedback_failuresSayWhatHappenedAndKeepWhatArrived_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("stream cut in the middle") << 0 << "stopped before it was complete";
        QTest::newRow("error event") << 1 << "Overloaded";
        QTest::newRow("refused request") << 2 << "HTTP 529: Overloaded";
    }
    void feedback_failuresSayWhatHappenedAndKeepWhatArrived()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        const QByteArray whole = FakeAiServer::event_stream(QStringLiteral("Partly right, but"), 4);
        // Everything before the text block is closed, so words have arrived but the answer is not
        // complete.
        const QByteArray first_half = whole.left(whole.indexOf("content_block_stop"));
        const QByteArray error_event =
            "event: error\ndata: "
            "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n";
        if (kind == 0)
            m_server->push_stream(cut(first_half.left(first_half.size() - 9), 11), 0ms, false);
        else if (kind == 1)
            m_server->push_stream({first_half, error_event});
        else
            m_server->push_error(529, QStringLiteral("overloaded_error"), QStringLiteral("Overloaded"));

        // Both are declared outside the try block, so the pieces received before the exception can
        // still be checked after it. If nothing is thrown, failure stays empty and the first check
        // below fails.
        QString arrived;
        QString failure;
        try {
            answer_feedback::request_feedback(sample_request(), [&](const QString &piece) { arrived += piece; });
        } catch (const ai_client::ApiError &error) {
            failure = QString::fromUtf8(error.what());
        }
        QVERIFY2(failure.startsWith(QStringLiteral("AI feedback failed: ")), qPrintable(failure));
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        // A refused request never starts a stream, so there is no text to look for in that case.
        if (kind != 2)
            QVERIFY2(arrived.startsWith(QStringLiteral("Partly")), qPrintable(arrived));
    }

    // The pause of 2 seconds between pieces is longer than the limit of 1.5, so the call has to
    // give up while the stream is still open.
    void feedback_timesOutOnAStalledStream()
    {
        ai_client::set_request_timeout(1500ms);
        const QByteArray whole = FakeAiServer::event_stream(QStringLiteral("Slow words arrive"), 4);
        m_server->push_stream(cut(whole, 40), 2s);
        QString failure;
        try {
            // The callback may be left empty by a caller that does not want the pieces.
            answer_feedback::request_feedback(sample_request(), {});
        } catch (const ai_client::ApiError &error) {
            failure = QString::fromUtf8(error.what());
        }
        QVERIFY2(failure.contains(QStringLiteral("AI feedback failed")), qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("in time")), qPrintable(failure));
    }

    void cancel_closesTheConnectionMidStream()
    {
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("word ");
        m_server->push_stream(cut(FakeAiServer::event_stream(text, 5), 60), 50ms);
        // The worker thread reads cancelled and counts pieces while this thread does the opposite,
        // so both are atomic. They are declared before call, whose destructor waits for the
        // thread, and so they outlive the lambda that refers to them even when a check returns
        // early.
        std::atomic_bool cancelled{false};
        std::atomic_int pieces{0};
        // request_feedback() blocks, so it runs on a thread of its own while this one waits for
        // the first piece and then cancels. The three ways to end are turned into strings that can
        // be compared.
        auto call = std::async(std::launch::async, [&] {
            try {
                answer_feedback::request_feedback(
                    sample_request(), [&](const QString &) { ++pieces; }, &cancelled);
            } catch (const ai_stream::Cancelled &) {
                // Cancelling has an exception type of its own, so a caller can stay silent about
                // it and still report real failures.
                return QStringLiteral("cancelled");
            } catch (const ai_client::AiError &error) {
                return QString::fromUtf8(error.what());
            }
            return QStringLiteral("<finished>");
        });
        // Cancelling before anything had arrived would test a different case; the first piece
        // shows that the stream is running.
        QTRY_VERIFY_WITH_TIMEOUT(pieces.load() > 0, 5000);
        QElapsedTimer since_cancel;
        since_cancel.start();
        cancelled = true;
        QCOMPARE(call.get(), QStringLiteral("cancelled"));
        // The next piece is refused as it arrives, well before the stream's own end.
        QVERIFY2(since_cancel.elapsed() < 1500, qPrintable(QString::number(since_cancel.elapsed())));
        // Returning early is not enough: the connection must be closed too, and the server may
        // notice that a little later.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->streams_closed_by_client(), 1, 5000);
    }

private:
    // Created in init() and destroyed in cleanup(), so it is there for the whole of each test.
    std::unique_ptr<FakeAiServer> m_server;
};

TW_TEST_MAIN(TestAnswerFeedback)
#include "tst_answer_feedback.moc"
