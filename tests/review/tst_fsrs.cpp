/*
 * Checks the scheduler's next() and fuzz_range() in two ways: number by number against a reference
 * script run in Node, and by rules that must hold whatever the exact numbers are. initTestCase()
 * sends the table of histories and a grid of fuzz cases to the script as one JSON document and
 * keeps the replies in members. matchesReference() and fuzzRange_matchesReference() then replay
 * the same input through the scheduler and compare, so they depend on that first step having
 * succeeded. The remaining tests need no reference data: they feed cards through next() and check
 * order, bounds, repeatability, clamping and repair.
 */
#include "fsrs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <vector>

using fsrs::Card;
using fsrs::Grade;
using fsrs::State;

namespace {

// A review history in fsrs_reference.mjs's notation: the grade (A, H, G, E), then when
// it is given: @F at F times the scheduled wait (@1 on time), +Nm / +Nd after the previous review.
struct History
{
    // Must be unique in the table: it is the key under which the script's reply is stored and
    // looked up. With a duplicate, the later reply would overwrite the earlier one, while
    // history_named() would still return the first entry.
    const char *name;
    // Passed to the script as it stands and never parsed here; the tests take the resulting times
    // and grades from the script's reply.
    const char *reviews;
    // The fields from here on have defaults, so a table row may stop early. Since rows are filled
    // by position, one that sets the start has to spell out retention and maximum too.
    double retention = fsrs::DEFAULT_RETENTION;
    int maximum_interval = fsrs::DEFAULT_MAXIMUM_INTERVAL;
    const char *start = "2026-03-01T09:30:00Z";
};

// The table is built on the first call and lives until the program ends, so references into it,
// such as those from history_named(), stay valid.
const std::vector<History> &histories()
{
    // Rows with their own start place reviews around a UTC date change. From 23:50, a review 15
    // minutes later falls at 00:05 on the next date, so it counts as one elapsed day although far
    // fewer than 24 hours have passed. From 28 February 2028, one day later is the 29th.
    static const std::vector<History> table = {
        {"new, Again", "A@1"},
        {"new, Hard", "H@1"},
        {"new, Good", "G@1"},
        {"new, Easy", "E@1"},
        {"learning: Again twice, then Good", "A@1 A@1 G@1"},
        {"learning: Hard twice, then Good", "H@1 H@1 G@1"},
        {"learning: Easy graduates later than Good", "G@1 E@1"},
        {"learning: Again then Easy", "A@1 E@1"},
        {"learning: back the next day", "G@1 G+1d G@1"},
        {"learning: back a month later", "A@1 G+30d G@1"},
        {"Good on time, seven times", "G@1 G@1 G@1 G@1 G@1 G@1 G@1"},
        {"Easy on time", "E@1 E@1 E@1 E@1 E@1"},
        {"Hard on time", "G@1 G@1 H@1 H@1 H@1 H@1"},
        {"mixed grades on time", "G@1 G@1 H@1 G@1 E@1 G@1 H@1 E@1"},
        {"lapse, relearned with Good", "G@1 G@1 G@1 A@1 G@1 G@1"},
        {"lapse, relearning Again and Hard", "G@1 G@1 G@1 A@1 A@1 H@1 G@1 G@1"},
        {"lapse, relearned with Easy", "G@1 G@1 G@1 A@1 E@1 G@1"},
        {"repeated lapses", "G@1 G@1 A@1 G@1 A@1 G@1 A@1 G@1 G@1"},
        {"lapse after long intervals", "E@1 E@1 E@1 E@1 A@1 G@1 G@1"},
        {"Again straight after graduating", "E@1 A@1 G@1 A@1 H@1 G@1"},
        {"early: half the wait", "G@1 G@1 G@0.5 G@0.5 G@0.5"},
        {"early: again the same day", "G@1 G@1 G+2m G+1m E+3m"},
        {"early: Easy at a fifth", "G@1 G@1 E@0.2 G@1"},
        {"early: forgotten early", "G@1 G@1 G@1 A@0.1 G@1"},
        {"late: three times the wait", "G@1 G@1 G@3 G@3"},
        {"late: Hard", "G@1 G@1 H@2 H@4"},
        {"late: Easy", "G@1 G@1 E@5 G@1"},
        {"long gap, remembered", "G@1 G@1 G+400d G@1"},
        {"long gap, forgotten", "G@1 G@1 A+1000d G@1 G@1"},
        {"long gap after Easy", "E@1 E+3000d E@1"},
        {"first review long after it became due", "G+90d G@1 G@1"},
        {"retention 0.7", "G@1 G@1 G@1 G@1 A@1 G@1 E@1 H@1", 0.7},
        {"retention 0.8", "G@1 G@1 G@1 G@1 A@1 G@1 E@1 H@1", 0.8},
        {"retention 0.97", "G@1 G@1 G@1 G@1 A@1 G@1 E@1 H@1", 0.97},
        {"retention 0.7, late", "G@1 G@1 G@2 H@3 G@1", 0.7},
        {"retention 0.97, early and late", "G@1 G@1 G@0.5 G@2 E@1", 0.97},
        {"retention 0.7, Easy reaches the default maximum", "E@1 E@1 E@1 E@1 E@1 E@1 E@1 E@1", 0.7},
        {"maximum 30 days, Easy", "E@1 E@1 E@1 E@1 E@1", 0.9, 30},
        {"maximum 30 days, every grade at the cap", "G@1 G@1 G@1 G@1 G@1 H@1 E@1 G@1", 0.9, 30},
        {"maximum 30 days, lapse at the cap", "E@1 E@1 E@1 A@1 G@1 G@1", 0.9, 30},
        {"maximum one day", "G@1 E@1 G@1 H@1 E@1", 0.9, 1},
        {"maximum 36500 days, retention 0.7", "E@1 E@1 E@1 E@1 E@1 E@1 E@1 E@1 E@1", 0.7, 36500},
        {"crossing midnight UTC counts a day", "E@1 G+15m G+10m", 0.9, 3650, "2026-03-01T23:50:00Z"},
        {"learning across midnight UTC", "G@1 G@1 G+1m G@1", 0.9, 3650, "2026-03-01T23:55:00Z"},
        {"leap day", "E@1 G+1d G@1 G@1", 0.9, 3650, "2028-02-28T12:00:00Z"},
    };
    return table;
}

// A linear search by name. matchesReference_data() takes its names from the same table, so a
// lookup from a data row finds its entry.
const History &history_named(const QString &name)
{
    for (const History &history : histories())
        if (QString::fromUtf8(history.name) == name)
            return history;
    // Ends the process, which is why no return statement follows it.
    qFatal("no history named %s", qPrintable(name));
}

// The text needs its trailing Z: without an offset, Qt would read it as local time and the results
// would depend on the machine's time zone.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Review times reach the scheduler in the user's zone; this one is far from UTC (its midnight
// is UTC's late morning) and leaves daylight saving in April.
QDateTime at_ms(const QJsonValue &value)
{
    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53, far beyond
    // present dates (about 1.8e12), so the cast loses nothing.
    return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), QTimeZone("Pacific/Auckland"));
}

// A relative comparison: an expected 50 allows a difference of 0.005. The floor of 1e-9 keeps the
// tolerance above zero when the expected value is zero. NaN on either side makes the comparison
// false, so it counts as a mismatch.
bool close_to(double ours, double theirs)
{
    return std::abs(ours - theirs) <= 1e-4 * std::max(std::abs(theirs), 1e-9);
}

} // namespace

// Qt Test runs the private slots as tests, with initTestCase() once before the others; if that
// fails, the others are not run. A slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class TestFsrs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void matchesReference_data();
    void matchesReference();
    void intervalsGrowWithRecallAndShrinkOnLapses_data();
    void intervalsGrowWithRecallAndShrinkOnLapses();
    void fuzzRange_matchesReference();
    void fuzz_spreadsWithinTheRangeAndRepeatsForTheSameReview();
    void parametersOutsideTheirRange_areClamped_data();
    void parametersOutsideTheirRange_areClamped();
    void damagedMemoryState_isRepairedNotPropagated();
    void reviewDatedBeforeThePrevious_countsAsNoTimeElapsed();

private:
    // Keyed by History::name, filled in initTestCase() and only read afterwards.
    QHash<QString, QJsonArray> m_reference; // the reference's reviews per history
    // Runs parallel to m_fuzz_ranges: the answer to case i is range i, so the two must keep the
    // same order and length.
    QList<std::array<int, 3>> m_fuzz_cases; // interval, elapsed days, maximum interval
    QJsonArray m_fuzz_ranges;               // the reference's [low, high] for each
};

// One run of the reference for the whole table.
void TestFsrs::initTestCase()
{
    QJsonArray input_histories;
    for (const History &history : histories()) {
        // The start is sent as milliseconds since the epoch, so both sides begin at exactly the
        // same instant.
        input_histories.append(QJsonObject{{"name", QString::fromUtf8(history.name)},
                                           {"history", QString::fromLatin1(history.reviews)},
                                           {"retention", history.retention},
                                           {"maximum_interval", history.maximum_interval},
                                           {"start", double(utc(history.start).toMSecsSinceEpoch())}});
    }
    // Every interval up to 400 days and some far longer, waited for less, exactly and longer,
    // under a short, the default and the longest maximum.
    QList<int> intervals;
    // Starts at three because shorter intervals get no fuzz. With the six long ones below this
    // makes 404 intervals, and with three maximums and four elapsed values, 4848 cases.
    for (int days = 3; days <= 400; ++days)
        intervals.append(days);
    intervals.append({999, 3649, 3650, 3651, 20000, 36500});
    QJsonArray input_ranges;
    // Intervals are not limited to the maximum they are paired with: 400 days under a maximum of
    // 30 is among the cases, so the range is also compared where the cap cuts it off.
    for (const int maximum : {30, fsrs::DEFAULT_MAXIMUM_INTERVAL, fsrs::MAXIMUM_INTERVAL_MAX}) {
        for (const int days : intervals) {
            // For an interval of 10 days this gives 0, 9, 10 and 15 elapsed days.
            for (const int elapsed : {0, days - 1, days, days + 5}) {
                // The case goes to the script and into m_fuzz_cases in the same step, which keeps
                // the indexes matched.
                input_ranges.append(QJsonArray{days, elapsed, maximum});
                m_fuzz_cases.append({days, elapsed, maximum});
            }
        }
    }
    QProcess node;
    // Both macros have to expand to string literals, since QStringLiteral accepts nothing else.
    node.start(QStringLiteral(TW_NODE_PROGRAM), {QStringLiteral(FSRS_REFERENCE_SCRIPT)});
    // A failed check returns from the function at once, so nothing is written to a process that
    // did not start.
    QVERIFY2(node.waitForStarted(), qPrintable(node.errorString()));
    node.write(QJsonDocument(QJsonObject{{"histories", input_histories}, {"fuzz_ranges", input_ranges}})
                   .toJson(QJsonDocument::Compact));
    // Signals the end of input once the pending bytes are written. A script that reads its input
    // to the end would otherwise keep waiting until the timeout below.
    node.closeWriteChannel();
    // No event loop is running here, so this wait is also what moves the buffered input and output
    // along.
    QVERIFY(node.waitForFinished(60000));
    // Read before the exit check so that the script's own error text becomes the failure message.
    const QByteArray errors = node.readAllStandardError();
    QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0, errors.constData());
    // Output that is not valid JSON gives an empty object and so empty arrays, which the size
    // checks below then reject.
    const QJsonObject output = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    const QJsonArray replayed_histories = output[QLatin1String("histories")].toArray();
    QCOMPARE(replayed_histories.size(), input_histories.size());
    for (const QJsonValue &replayed : replayed_histories)
        m_reference.insert(replayed[QLatin1String("name")].toString(), replayed[QLatin1String("reviews")].toArray());
    m_fuzz_ranges = output[QLatin1String("fuzz_ranges")].toArray();
    QCOMPARE(m_fuzz_ranges.size(), m_fuzz_cases.size());
}

// One row per history, so a failure is reported under that history's name and the others still
// run.
void TestFsrs::matchesReference_data()
{
    QTest::addColumn<QString>("name");
    for (const History &history : histories())
        QTest::newRow(history.name) << QString::fromUtf8(history.name);
}

// Every review of the history, given at the time and with the grade the reference was
// given, leaves the same state behind. Where the reference goes past the maximum interval
// (it keeps Good and Easy a day apart even there), ours stops at the maximum.
void TestFsrs::matchesReference()
{
    QFETCH(QString, name);
    const History &history = history_named(name);
    const QJsonArray reviews = m_reference.value(name);
    QVERIFY(!reviews.isEmpty());
    // With fuzz off, each review has a single right interval, which can be compared for equality.
    const fsrs::Parameters parameters{history.retention, history.maximum_interval, false};

    Card card;
    // A new card is due at the start of its history.
    card.due = utc(history.start);
    for (qsizetype i = 0; i < reviews.size(); ++i) {
        const QJsonObject expected = reviews[i].toObject();
        // The same instant as in the reference but expressed in the distant zone, so a scheduler
        // that counted days by the local date would disagree on elapsed days.
        const QDateTime at = at_ms(expected[QLatin1String("at")]);
        // The numeric values of Grade and State must match the ones the script uses, as both are
        // converted straight from its integers.
        const auto grade = Grade(expected[QLatin1String("grade")].toInt());
        const fsrs::Scheduled ours = fsrs::next(card, grade, at, parameters);
        const QString where =
            QStringLiteral("review %1 (grade %2 at %3)").arg(i + 1).arg(int(grade)).arg(at.toString(Qt::ISODate));

        // Under a maximum of 30 days, for example, a reference answer of 31 is expected here as
        // 30.
        const int scheduled = std::min(expected[QLatin1String("scheduled_days")].toInt(), history.maximum_interval);
        // For whole days the due time is rebuilt from the capped count, because the reference's
        // own due time may lie past the maximum. It adds seconds rather than calling addDays(),
        // which would keep the local clock time and be an hour off across a daylight saving
        // change. The LL matters: 36500 * 86400 is 3153600000, more than a 32-bit int holds. Waits
        // of less than a day take the reference's due time directly.
        const QDateTime due = scheduled > 0 ? at.addSecs(scheduled * 86400LL) : at_ms(expected[QLatin1String("due")]);
        QVERIFY2(ours.card.state == State(expected[QLatin1String("state")].toInt()), qPrintable(where));
        QVERIFY2(ours.scheduled_days == scheduled,
                 qPrintable(where + QStringLiteral(": %1 days, expected %2").arg(ours.scheduled_days).arg(scheduled)));
        QVERIFY2(ours.card.due == due,
                 qPrintable(where + QStringLiteral(": due ") + ours.card.due.toString(Qt::ISODate) +
                            QStringLiteral(", expected ") + due.toString(Qt::ISODate)));
        QVERIFY2(ours.elapsed_days == expected[QLatin1String("elapsed_days")].toInt(), qPrintable(where));
        QVERIFY2(close_to(ours.card.stability, expected[QLatin1String("stability")].toDouble()),
                 qPrintable(where + QStringLiteral(": stability %1, expected %2")
                                        .arg(ours.card.stability, 0, 'f', 8)
                                        .arg(expected[QLatin1String("stability")].toDouble(), 0, 'f', 8)));
        QVERIFY2(close_to(ours.card.difficulty, expected[QLatin1String("difficulty")].toDouble()),
                 qPrintable(where + QStringLiteral(": difficulty %1, expected %2")
                                        .arg(ours.card.difficulty, 0, 'f', 8)
                                        .arg(expected[QLatin1String("difficulty")].toDouble(), 0, 'f', 8)));
        QVERIFY2(ours.card.reps == expected[QLatin1String("reps")].toInt(), qPrintable(where));
        QVERIFY2(ours.card.lapses == expected[QLatin1String("lapses")].toInt(), qPrintable(where));
        QCOMPARE(ours.card.last_review, at);
        // The next review continues from our own result, not the reference's, so a small error is
        // carried along and has to stay within tolerance to the end of the history.
        card = ours.card;
    }
}

void TestFsrs::intervalsGrowWithRecallAndShrinkOnLapses_data()
{
    QTest::addColumn<double>("retention");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("fuzz");
    QTest::newRow("retention 0.7, default maximum") << 0.7 << fsrs::DEFAULT_MAXIMUM_INTERVAL << false;
    QTest::newRow("retention 0.9, default maximum") << 0.9 << fsrs::DEFAULT_MAXIMUM_INTERVAL << false;
    QTest::newRow("retention 0.97, default maximum") << 0.97 << fsrs::DEFAULT_MAXIMUM_INTERVAL << false;
    QTest::newRow("retention 0.7, maximum 30 days") << 0.7 << 30 << false;
    QTest::newRow("retention 0.9, maximum one year") << 0.9 << 365 << false;
    QTest::newRow("retention 0.7, maximum 36500 days") << 0.7 << fsrs::MAXIMUM_INTERVAL_MAX << false;
    // In the fuzzed rows the comparison with the previous wait is skipped, as fuzz may shorten an
    // interval; the bounds and the order of the grades still apply.
    QTest::newRow("fuzzed, retention 0.9") << 0.9 << fsrs::DEFAULT_MAXIMUM_INTERVAL << true;
    QTest::newRow("fuzzed, retention 0.7, maximum 30 days") << 0.7 << 30 << true;
}

// Random histories (fixed seed): at every review of a step in Review, all four grades are
// tried. Given on time or late, Good and Easy never bring it back sooner than its last wait
// (after an Easy, which waits at least a day beyond what Good would have, two days sooner at
// most, and fuzz aside) and add stability; Again sends it back to relearning within minutes with no more stability than
// before; Hard <= Good <= Easy; nothing comes back sooner than a minute, nor later than the maximum.
void TestFsrs::intervalsGrowWithRecallAndShrinkOnLapses()
{
    QFETCH(double, retention);
    QFETCH(int, maximum);
    QFETCH(bool, fuzz);
    const fsrs::Parameters parameters{retention, maximum, fuzz};
    // The fixed seed makes a failure repeatable. Adding, removing or reordering draws from this
    // generator changes every history after that point.
    QRandomGenerator random(20260301);
    const QDateTime start = utc("2026-03-01T09:30:00Z");

    // 300 steps of 25 reviews with four grades each make 30000 calls of next() per row.
    for (int step = 0; step < 300; ++step) {
        Card card;
        // Spreads the starts over 24 hours, so that reviews fall at varying distances from UTC
        // midnight.
        QDateTime at = start.addSecs(random.bounded(86400));
        bool last_was_easy = false;
        for (int review = 0; review < 25; ++review) {
            std::array<fsrs::Scheduled, 4> outcomes;
            for (int g = 0; g < 4; ++g) {
                // Index g holds the outcome of Grade(g + 1). All four grades start from the same
                // card, which is replaced only after the checks.
                outcomes[g] = fsrs::next(card, Grade(g + 1), at, parameters);
                const fsrs::Scheduled &outcome = outcomes[g];
                QVERIFY(outcome.card.due >= at.addSecs(60));
                QVERIFY(outcome.scheduled_days <= maximum);
                // The times here are in UTC, so addDays() adds exactly 24 hours per day.
                QVERIFY(outcome.card.due <= at.addDays(maximum));
                if (outcome.card.state == State::Review)
                    QVERIFY(outcome.scheduled_days >= 1);
            }
            if (card.state == State::Review) {
                // The names follow the array's index order, from Again at 0 to Easy at 3.
                const auto &[again, hard, good, easy] = outcomes;
                QVERIFY(hard.scheduled_days <= good.scheduled_days);
                QVERIFY(good.scheduled_days <= easy.scheduled_days);
                QCOMPARE(again.card.state, State::Relearning);
                QVERIFY(again.card.due <= at.addSecs(10 * 60));
                QVERIFY(again.card.stability <= card.stability);
                QCOMPARE(again.card.lapses, card.lapses + 1);
                // Counts midnights passed rather than periods of 24 hours, so a wait from 23:50 to
                // 00:05 is one day.
                const qint64 waited = card.last_review.daysTo(at);
                const qint64 last_wait = card.last_review.daysTo(card.due);
                if (waited >= last_wait && !fuzz) {
                    // At a maximum of 30 with a last wait of 30 days, Good must give at least 30,
                    // or 28 if the last grade was Easy. After a one-day wait following an Easy the
                    // bound drops to -1 and is met by any interval.
                    const qint64 at_least = std::min<qint64>(last_wait, maximum) - (last_was_easy ? 2 : 0);
                    QVERIFY2(good.scheduled_days >= at_least,
                             qPrintable(QStringLiteral("Good after %1 days of %2: %3 days")
                                            .arg(waited)
                                            .arg(last_wait)
                                            .arg(good.scheduled_days)));
                    QVERIFY(good.card.stability >= card.stability);
                    QVERIFY(easy.card.stability >= good.card.stability);
                }
            }
            const int chosen = int(random.bounded(10));
            // Of the ten equally likely values, two give Again, one Hard, five Good and two Easy.
            const int g = chosen < 2 ? 0 : chosen < 3 ? 1 : chosen < 8 ? 2 : 3; // mostly Good
            card = outcomes[g].card;
            last_was_easy = g == 3;
            // Next time on time, early, or late (a quarter to four times the wait).
            const qint64 wait = at.msecsTo(card.due);
            at = at.addMSecs(qint64(double(wait) * (0.25 + random.generateDouble() * 3.75)));
        }
    }
}

void TestFsrs::fuzzRange_matchesReference()
{
    // The sizes were compared in initTestCase(), so every case has a range at the same index.
    for (qsizetype i = 0; i < m_fuzz_cases.size(); ++i) {
        const auto [days, elapsed, maximum] = m_fuzz_cases[i];
        const fsrs::FuzzRange ours = fsrs::fuzz_range(days, elapsed, maximum);
        const QJsonArray theirs = m_fuzz_ranges[i].toArray();
        QVERIFY2(ours.low == theirs[0].toInt() && ours.high == theirs[1].toInt(),
                 qPrintable(QStringLiteral("%1 days, %2 elapsed, maximum %3: %4..%5, expected %6..%7")
                                .arg(days)
                                .arg(elapsed)
                                .arg(maximum)
                                .arg(ours.low)
                                .arg(ours.high)
                                .arg(theirs[0].toInt())
                                .arg(theirs[1].toInt())));
    }
}

// Steps finished at different times spread over the fuzz range around the interval they
// would get without fuzz; the same review always lands on the same day; intervals under
// three days are left alone.
void TestFsrs::fuzz_spreadsWithinTheRangeAndRepeatsForTheSameReview()
{
    // Serves as the unfuzzed side, so the test relies on the default parameters having fuzz off.
    const fsrs::Parameters plain;
    fsrs::Parameters fuzzed;
    fuzzed.fuzz = true;
    const QDateTime start = utc("2026-03-01T09:30:00Z");
    QSet<int> seen;
    for (int minute = 0; minute < 400; ++minute) {
        // A step of 61 seconds changes both the minutes and the seconds of each start. The last of
        // the 400 falls at 16:15:39, still on the same UTC day.
        const QDateTime at = start.addSecs(minute * 61);
        const int unfuzzed = fsrs::next(Card{}, Grade::Easy, at, plain).scheduled_days;
        const fsrs::Scheduled first = fsrs::next(Card{}, Grade::Easy, at, fuzzed);
        // Zero elapsed days, because the card is new and has no earlier review.
        const fsrs::FuzzRange range = fsrs::fuzz_range(unfuzzed, 0, fsrs::DEFAULT_MAXIMUM_INTERVAL);
        QVERIFY(first.scheduled_days >= range.low && first.scheduled_days <= range.high);
        QCOMPARE(first.card.due, at.addDays(first.scheduled_days));
        // The whole card is compared, so the fuzz has to follow from the review itself; a draw
        // from a running random generator would differ between the two calls.
        QCOMPARE(fsrs::next(Card{}, Grade::Easy, at, fuzzed).card, first.card);
        seen.insert(first.scheduled_days);

        // A new card failed and then passed a minute later gives an interval below three days,
        // where the fuzzed and plain results must agree.
        const Card relearning = fsrs::next(Card{}, Grade::Again, at, fuzzed).card;
        const fsrs::Scheduled short_one = fsrs::next(relearning, Grade::Good, at.addSecs(60), fuzzed);
        QVERIFY(short_one.scheduled_days < 3);
        QCOMPARE(short_one.scheduled_days, fsrs::next(relearning, Grade::Good, at.addSecs(60), plain).scheduled_days);
    }
    const fsrs::FuzzRange range =
        fsrs::fuzz_range(fsrs::next(Card{}, Grade::Easy, start).scheduled_days, 0, fsrs::DEFAULT_MAXIMUM_INTERVAL);
    // Each day seen was already checked to lie in its range, so an equal count means that every
    // day of the range came up, both ends included. A range of 7 to 9 would need three different
    // days. This takes the unfuzzed interval to be the same for all starts, as the range is
    // computed only for the first.
    QCOMPARE(seen.size(), range.high - range.low + 1);
}

void TestFsrs::parametersOutsideTheirRange_areClamped_data()
{
    QTest::addColumn<double>("retention");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<double>("behavesAsRetention");
    QTest::addColumn<int>("behavesAsMaximum");
    QTest::newRow("retention too low") << 0.2 << 3650 << fsrs::RETENTION_MIN << 3650;
    QTest::newRow("retention too high") << 0.999 << 3650 << fsrs::RETENTION_MAX << 3650;
    // NaN has a row of its own because comparisons with it are false, so a clamp built from plain
    // comparisons can let it through.
    QTest::newRow("retention not a number") << std::nan("") << 3650 << fsrs::RETENTION_MIN << 3650;
    QTest::newRow("maximum zero") << 0.9 << 0 << 0.9 << fsrs::MAXIMUM_INTERVAL_MIN;
    QTest::newRow("maximum negative") << 0.9 << -5 << 0.9 << fsrs::MAXIMUM_INTERVAL_MIN;
    QTest::newRow("maximum too long") << 0.7 << 1000000 << 0.7 << fsrs::MAXIMUM_INTERVAL_MAX;
}

// A step graded Easy again and again, by the given parameters and by the ones they stand for.
void TestFsrs::parametersOutsideTheirRange_areClamped()
{
    QFETCH(double, retention);
    QFETCH(int, maximum);
    QFETCH(double, behavesAsRetention);
    QFETCH(int, behavesAsMaximum);
    Card given;
    Card clamped;
    QDateTime at = utc("2026-03-01T09:30:00Z");
    // Both cards are reviewed at the same moments, taken from the first one's due time. As they
    // are compared after every review, that time is also when the second is due. Repeated Easy
    // lets the intervals grow, giving the maximum a chance to take effect.
    for (int review = 0; review < 12; ++review) {
        given = fsrs::next(given, Grade::Easy, at, {retention, maximum, false}).card;
        clamped = fsrs::next(clamped, Grade::Easy, at, {behavesAsRetention, behavesAsMaximum, false}).card;
        QCOMPARE(given, clamped);
        at = given.due;
    }
}

// A stored state that lost its numbers (zero, negative, NaN) must not turn into NaN due
// times: it is read as the nearest valid state.
void TestFsrs::damagedMemoryState_isRepairedNotPropagated()
{
    const QDateTime last = utc("2026-03-01T09:30:00Z");
    // Stability and difficulty are damaged together, with the same value.
    for (const double damaged : {0.0, -3.0, std::nan("")}) {
        Card card;
        card.state = State::Review;
        card.stability = damaged;
        card.difficulty = damaged;
        card.last_review = last;
        // The card is otherwise plausible: it is in Review and answered exactly when due, so only
        // the damaged numbers can upset the result.
        card.due = last.addDays(3);
        card.reps = 4;
        for (int g = 1; g <= 4; ++g) {
            const fsrs::Scheduled outcome = fsrs::next(card, Grade(g), last.addDays(3));
            // The finite check is needed as well: infinity would pass the comparison with zero.
            QVERIFY(std::isfinite(outcome.card.stability) && outcome.card.stability > 0);
            QVERIFY(outcome.card.difficulty >= 1 && outcome.card.difficulty <= 10);
            QVERIFY(outcome.card.due.isValid() && outcome.card.due > last.addDays(3));
        }
    }
}

// A clock set back (another device, a corrected time zone) must not make the step look
// more than perfectly remembered.
void TestFsrs::reviewDatedBeforeThePrevious_countsAsNoTimeElapsed()
{
    const QDateTime first = utc("2026-03-10T09:30:00Z");
    Card card = fsrs::next(Card{}, Grade::Easy, first).card;
    // Two days before the previous review, where a plain subtraction would give -2 elapsed days.
    // The result must equal that of a review at the very moment of the previous one.
    const fsrs::Scheduled earlier = fsrs::next(card, Grade::Good, first.addDays(-2));
    const fsrs::Scheduled same_time = fsrs::next(card, Grade::Good, first);
    QCOMPARE(earlier.elapsed_days, 0);
    QCOMPARE(earlier.card.stability, same_time.card.stability);
    QCOMPARE(earlier.scheduled_days, same_time.scheduled_days);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because a class with Q_OBJECT declared in a .cpp file needs its generated code compiled
// in the same unit.
QTEST_GUILESS_MAIN(TestFsrs)
#include "tst_fsrs.moc"
