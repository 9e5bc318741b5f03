/*
 * Checks how study pace is worked out from roadmap items, the log of ticked items and timed
 * sessions. The fixture turns short lists of minutes and dates into items and matching log
 * entries. minutes_by_day sums these per day, and its result feeds the projection, the streak and
 * the choice of today's items. Each test passes "today" in as a fixed date, so results don't
 * depend on the clock. Most cases are table rows whose numbers can be worked out by hand.
 */
#include "pace.h"

#include <QtTest>

namespace {

// The five low bits are the working days and the two clear ones above them the weekend.
constexpr int WEEKDAYS = 0b0011111; // Monday to Friday

// A malformed string gives an invalid date, which the fixture would take as "not done".
QDate day(const char *iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Items with these estimates; an item is done and logged on its date, undone without one.
struct Fixture
{
    QList<RoadmapItem> items;
    QList<Progress> log;
};

// Ids start at 100, so an item's index is its id minus 100; several tests convert between the two
// this way.
Fixture fixture(const QList<int> &minutes, const QList<QDate> &done_on)
{
    Fixture f;
    for (qsizetype i = 0; i < minutes.size(); ++i) {
        RoadmapItem item;
        item.id = 100 + i;
        item.topic_id = 1;
        item.item_order = int(i);
        item.estimated_minutes = minutes[i];
        // The list of dates may be shorter than the list of minutes. Items beyond its end count as
        // undone and get no log entry.
        const QDate done = i < done_on.size() ? done_on[i] : QDate();
        item.is_done = done.isValid();
        f.items.append(item);
        if (done.isValid())
            f.log.append({*item.id, done.toString(Qt::ISODate), std::nullopt, std::nullopt});
    }
    return f;
}

} // namespace

// QTest runs each test that has a matching "_data" slot once per row of that table, so the two
// names must stay in step.
class TestPace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void projection_data();
    void projection();
    void minutesByDay_countEachDoneItemOnceOnItsLastLoggedDay();
    void minutesByDay_loggedMinutesBeatEstimates_data();
    void minutesByDay_loggedMinutesBeatEstimates();
    void studyDays_followReminderWeekdaysAndDefaultToEveryDay();
    void streak_data();
    void streak();
    void todayItems_data();
    void todayItems();
};

void TestPace::projection_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("budget"); // 0: none
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QList<QDate>>("done_on");
    QTest::addColumn<QDate>("today");
    // The status is kept as an int, so the enum needs no registration as a column type.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("days_left");
    QTest::addColumn<QDate>("finish");

    // An invalid date has two uses in the rows: in done_on it marks an undone item, and as finish
    // it means that there is no finishing date.
    const QDate none;
    // 8 March 2027 is a Monday; the weekday rows depend on that.
    const QDate mon = day("2027-03-08");
    const QDate tue = day("2027-03-09");
    const QDate wed = day("2027-03-10");

    QTest::newRow("no budget: remaining time only")
        << pace::EVERY_DAY << 0 << none << QList<int>{30, 45, 20} << QList<QDate>{none, none, mon} << wed
        << int(pace::Status::NoBudget) << 0 << 0 << none;
    // Planned 90 by Wednesday, done 80: less than a day apart. Today is not met yet, so
    // the 60 minutes left take today and tomorrow.
    QTest::newRow("on track, finishing from today")
        << pace::EVERY_DAY << 30 << mon << QList<int>{30, 30, 20, 40, 20} << QList<QDate>{mon, tue, wed, none, none}
        << wed << int(pace::Status::OnTrack) << 0 << 2 << day("2027-03-11");
    // Ten study days planned (300), 100 done; today's 30 are not owed before the day is
    // over: 170 short is five whole days.
    QTest::newRow("behind") << pace::EVERY_DAY << 30 << day("2027-03-01") << QList<int>{60, 40, 90}
                            << QList<QDate>{day("2027-03-02"), tue, none} << wed << int(pace::Status::Behind) << 5 << 3
                            << day("2027-03-12");
    // The 30 minutes planned for today aren't owed yet, so nothing is missing. The 75 minutes left
    // need three days, rounded up, counted from today: the 10th, 11th and 12th.
    QTest::newRow("a budget's first morning is on track")
        << pace::EVERY_DAY << 30 << wed << QList<int>{30, 45} << QList<QDate>{none, none} << wed
        << int(pace::Status::OnTrack) << 0 << 3 << day("2027-03-12");
    // Two days are planned, 60 minutes. Without today's 30 there are 30 missing, which is one
    // whole day.
    QTest::newRow("yesterday missed is a day behind")
        << pace::EVERY_DAY << 30 << tue << QList<int>{30, 45} << QList<QDate>{none, none} << wed
        << int(pace::Status::Behind) << 1 << 3 << day("2027-03-12");
    // Two days at 20 make 40 planned against 100 done, so 60 minutes or three days ahead. Monday's
    // surplus doesn't count as Tuesday's work: the 30 minutes left still take Tuesday and
    // Wednesday.
    QTest::newRow("ahead") << pace::EVERY_DAY << 20 << mon << QList<int>{60, 40, 30} << QList<QDate>{mon, mon, none}
                           << tue << int(pace::Status::Ahead) << 3 << 2 << wed;
    // Today's 15 are met, so the 100-minute item needs seven days from tomorrow.
    QTest::newRow("item longer than a day's budget")
        << pace::EVERY_DAY << 15 << wed << QList<int>{15, 100} << QList<QDate>{wed, none} << wed
        << int(pace::Status::OnTrack) << 0 << 7 << day("2027-03-17");
    // Weekdays only, over New Year: 240 planned, 280 done, today met; the five days left
    // start on Friday, skip the weekend and end on Thursday of the next year.
    QTest::newRow("weekdays only, across a year")
        << WEEKDAYS << 60 << day("2026-12-28") << QList<int>{120, 100, 60, 300}
        << QList<QDate>{day("2026-12-28"), day("2026-12-30"), day("2026-12-31"), none} << day("2026-12-31")
        << int(pace::Status::OnTrack) << 0 << 5 << day("2027-01-07");
    // 13 and 14 March are a Saturday and a Sunday. A mask of 0 must treat them as study days, so
    // 60 minutes are planned and 50 done, and the 90 left run from the 14th to the 16th.
    QTest::newRow("no weekday set is every day")
        << 0 << 30 << day("2027-03-13") << QList<int>{30, 20, 90}
        << QList<QDate>{day("2027-03-13"), day("2027-03-14"), none} << day("2027-03-14") << int(pace::Status::OnTrack)
        << 0 << 3 << day("2027-03-16");
    // A weekend day is no study day: the days left start on Monday.
    QTest::newRow("today off, counted from the next study day")
        << WEEKDAYS << 30 << mon << QList<int>{150, 30} << QList<QDate>{day("2027-03-12"), none} << day("2027-03-13")
        << int(pace::Status::OnTrack) << 0 << 1 << day("2027-03-15");
    // The minutes changed to 60 kept Monday as the start: 180 planned, 150 done.
    QTest::newRow("budget changed keeps its start")
        << pace::EVERY_DAY << 60 << mon << QList<int>{50, 70, 30, 60} << QList<QDate>{mon, tue, wed, none} << wed
        << int(pace::Status::OnTrack) << 0 << 1 << wed;
    // Set again today: what was done before no longer counts towards it.
    QTest::newRow("budget set again starts anew")
        << pace::EVERY_DAY << 60 << wed << QList<int>{200, 40, 60} << QList<QDate>{tue, wed, none} << wed
        << int(pace::Status::OnTrack) << 0 << 1 << wed;
    // With nothing left there are no days to go and no finishing date.
    QTest::newRow("everything done") << pace::EVERY_DAY << 30 << mon << QList<int>{30, 30} << QList<QDate>{mon, tue}
                                     << tue << int(pace::Status::OnTrack) << 0 << 0 << none;
}

void TestPace::projection()
{
    QFETCH(int, mask);
    QFETCH(int, budget);
    QFETCH(QDate, start);
    QFETCH(QList<int>, minutes);
    QFETCH(QList<QDate>, done_on);
    QFETCH(QDate, today);
    QFETCH(int, status);
    QFETCH(int, days);
    QFETCH(int, days_left);
    QFETCH(QDate, finish);

    const Fixture f = fixture(minutes, done_on);
    // Having no budget is an empty optional, not a budget of 0 minutes; the table's 0 is
    // translated here.
    std::optional<pace::Budget> set;
    if (budget > 0)
        set = pace::Budget{budget, start};
    // The projection gets the minutes already summed per day, so a mistake in minutes_by_day shows
    // up in these rows too.
    const pace::Projection p = pace::project(f.items, pace::minutes_by_day(f.items, f.log), set, mask, today);
    QCOMPARE(int(p.status), status);
    QCOMPARE(p.days, days);
    QCOMPARE(p.days_left, days_left);
    QCOMPARE(p.finish, finish);
}

void TestPace::minutesByDay_countEachDoneItemOnceOnItsLastLoggedDay()
{
    // The items get the ids 100, 101 and 102; the last one is undone. The entries added next refer
    // to those ids.
    Fixture f = fixture({30, 45, 20}, {day("2027-03-08"), day("2027-03-09"), QDate()});
    f.log.append({100, QStringLiteral("2027-03-10"), std::nullopt, std::nullopt}); // ticked again later
    f.log.append({102, QStringLiteral("2027-03-10"), std::nullopt, std::nullopt}); // logged, then unticked
    // A second entry for item 101, now with time and offset. It must count on 9 March, the date it
    // begins with, and not add another 45 minutes.
    f.log.append({101, QStringLiteral("2027-03-09T23:30:00+14:00"), std::nullopt, std::nullopt});

    const QMap<QDate, int> by_day = pace::minutes_by_day(f.items, f.log);
    // Item 100 moved from the 8th to the 10th, its last entry, so the 8th has no key at all. Item
    // 102 is logged but not done and adds nothing.
    QCOMPARE(by_day, (QMap<QDate, int>{{day("2027-03-09"), 45}, {day("2027-03-10"), 30}}));
    QCOMPARE(pace::items_done_on(f.items, f.log, day("2027-03-10")), QSet<qint64>{100});
    // The end date is included: the 45 minutes of the 9th count, the 30 of the 10th don't.
    QCOMPARE(pace::minutes_between(by_day, day("2027-03-01"), day("2027-03-09")), 45);
}

// Sessions as "<item index>@<started_at>=<minutes>"; days as "<date>=<minutes>".
void TestPace::minutesByDay_loggedMinutesBeatEstimates_data()
{
    QTest::addColumn<QList<int>>("estimates");
    QTest::addColumn<QList<QDate>>("done_on");
    QTest::addColumn<QStringList>("sessions");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("done_on_9th"); // the steps done on 2027-03-09, by index

    const QDate ninth = day("2027-03-09");
    // The 180 logged minutes replace the estimate of 30; they aren't added to it.
    QTest::newRow("three hours on a 30 min step")
        << QList<int>{30} << QList<QDate>{ninth} << QStringList{"0@2027-03-09T08:00:00Z=180"}
        << QStringList{"2027-03-09=180"} << QList<int>{0};
    // Four steps count with their estimate and the timed one with its single minute: 4 * 60 + 1 =
    // 241.
    QTest::newRow("five steps ticked in a minute, one timed")
        << QList<int>{60, 60, 60, 60, 60} << QList<QDate>{ninth, ninth, ninth, ninth, ninth}
        << QStringList{"4@2027-03-09=1"} << QStringList{"2027-03-09=241"} << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("a day with both") << QList<int>{30, 45} << QList<QDate>{ninth, ninth}
                                     << QStringList{"1@2027-03-09=10"} << QStringList{"2027-03-09=40"}
                                     << QList<int>{0, 1};
    // Two sessions on one day add up to 30 minutes, though the step isn't done and so is missing
    // from the done steps.
    QTest::newRow("timed but not ticked: the day, not done")
        << QList<int>{30} << QList<QDate>{QDate()} << QStringList{"0@2027-03-09=25", "0@2027-03-09=5"}
        << QStringList{"2027-03-09=30"} << QList<int>{};
    // Time stays on the days it was spent. The day of the tick gets nothing, because a step with
    // sessions no longer counts with its estimate.
    QTest::newRow("timed over days, ticked on a later one")
        << QList<int>{30} << QList<QDate>{day("2027-03-10")} << QStringList{"0@2027-03-08=20", "0@2027-03-09=15"}
        << QStringList{"2027-03-08=20", "2027-03-09=15"} << QList<int>{};
    // Index 7 becomes id 107, which no item here has, so its 90 minutes are left out.
    QTest::newRow("a session of another topic's step")
        << QList<int>{30} << QList<QDate>{ninth} << QStringList{"7@2027-03-09=90"} << QStringList{"2027-03-09=30"}
        << QList<int>{0};
    // Whether a session exists decides, not its length. The day stays in the result with the value
    // 0.
    QTest::newRow("a session of no minutes still stands for the estimate")
        << QList<int>{30} << QList<QDate>{ninth} << QStringList{"0@2027-03-09=0"} << QStringList{"2027-03-09=0"}
        << QList<int>{0};
}

void TestPace::minutesByDay_loggedMinutesBeatEstimates()
{
    QFETCH(QList<int>, estimates);
    QFETCH(QList<QDate>, done_on);
    QFETCH(QStringList, sessions);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, done_on_9th);
    const Fixture f = fixture(estimates, done_on);
    QList<StudySession> logged;
    for (const QString &entry : sessions) {
        // Splits an entry at its two signs: "4@2027-03-09=1" becomes item id 104, start
        // "2027-03-09" and 1 minute.
        const qsizetype at = entry.indexOf(QLatin1Char('@'));
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        logged.append({100 + entry.left(at).toLongLong(), entry.mid(at + 1, equals - at - 1),
                       entry.mid(equals + 1).toInt(), false, std::nullopt, std::nullopt});
    }
    QMap<QDate, int> wanted;
    for (const QString &entry : expected)
        wanted.insert(day(entry.section(QLatin1Char('='), 0, 0).toLatin1().constData()),
                      entry.section(QLatin1Char('='), 1).toInt());
    // Compares whole maps, so a day too many fails as well as a wrong sum.
    QCOMPARE(pace::minutes_by_day(f.items, f.log, logged), wanted);
    QSet<qint64> done;
    for (const int index : done_on_9th)
        done.insert(100 + index);
    QCOMPARE(pace::items_done_on(f.items, f.log, day("2027-03-09")), done);
    // value() gives 0 for a day without an entry, which matches the empty set in rows where
    // nothing was done on the 9th.
    QCOMPARE(pace::steps_done_by_day(f.items, f.log).value(day("2027-03-09")), int(done.size()));
}

void TestPace::studyDays_followReminderWeekdaysAndDefaultToEveryDay()
{
    ReminderSettings settings;
    settings.days_of_week = 0;
    // A mask without any day and missing settings both mean every day; otherwise there would be no
    // study day to count.
    QCOMPARE(pace::study_mask(settings), pace::EVERY_DAY);
    QCOMPARE(pace::study_mask(std::nullopt), pace::EVERY_DAY);
    settings.days_of_week = WEEKDAYS;
    QCOMPARE(pace::study_mask(settings), WEEKDAYS);
    // Four whole weeks and three days, Monday to Wednesday.
    QCOMPARE(pace::study_days_between(day("2027-03-01"), day("2027-03-31"), WEEKDAYS), 23);
    // A range whose end lies before its start holds no days.
    QCOMPARE(pace::study_days_between(day("2027-03-10"), day("2027-03-09"), WEEKDAYS), 0);
    // 13 March is a Saturday, so the search goes on to Monday the 15th.
    QCOMPARE(pace::next_study_day(day("2027-03-13"), WEEKDAYS), day("2027-03-15"));
}

void TestPace::streak_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("daily_total");
    QTest::addColumn<QList<int>>("minutes"); // today first, then each day before
    QTest::addColumn<int>("expected");

    // Today (Wednesday 2027-03-10) first.
    QTest::newRow("today not yet met does not break it") << pace::EVERY_DAY << 60 << QList<int>{20, 60, 90, 60, 0} << 3;
    // Today and yesterday meet the 60 minutes; the empty day before them ends the count, so the 60
    // behind it is not reached.
    QTest::newRow("today met counts") << pace::EVERY_DAY << 60 << QList<int>{60, 60, 0, 60} << 2;
    // Exactly 60 is enough for today to count, while yesterday's 30 is not.
    QTest::newRow("a missed day ends it") << pace::EVERY_DAY << 60 << QList<int>{60, 30, 60, 60} << 1;
    // Wednesday, Tuesday, Monday met; the weekend is off and empty; Friday met, Thursday not.
    QTest::newRow("weekends off neither count nor break")
        << WEEKDAYS << 45 << QList<int>{45, 45, 45, 0, 0, 50, 10} << 4;
    // Wednesday back to Monday count. The 90 minutes on Sunday and on Saturday are passed over,
    // and the empty Friday ends the streak at 3.
    QTest::newRow("a weekend day studied does not count") << WEEKDAYS << 45 << QList<int>{45, 45, 45, 90, 90, 0} << 3;
    // Without a daily goal no day can meet it, so the streak is 0 in spite of the logged minutes.
    QTest::newRow("no budget") << pace::EVERY_DAY << 0 << QList<int>{60, 60} << 0;
    QTest::newRow("nothing logged") << pace::EVERY_DAY << 60 << QList<int>{} << 0;
}

void TestPace::streak()
{
    QFETCH(int, mask);
    QFETCH(int, daily_total);
    QFETCH(QList<int>, minutes);
    QFETCH(int, expected);

    const QDate today = day("2027-03-10");
    QMap<QDate, int> by_day;
    for (qsizetype i = 0; i < minutes.size(); ++i) {
        // Days of 0 minutes are left out of the map, so the streak must treat a missing day as one
        // without study.
        if (minutes[i] > 0)
            by_day.insert(today.addDays(-i), minutes[i]);
    }
    QCOMPARE(pace::streak(by_day, daily_total, mask, today), expected);
}

void TestPace::todayItems_data()
{
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QList<int>>("done_today"); // indexes of the items ticked today
    QTest::addColumn<int>("budget");
    QTest::addColumn<QList<int>>("expected"); // indexes shown

    // 20 + 30 = 50 fits into 60; the next 25 would make 75.
    QTest::newRow("fills the budget in roadmap order")
        << QList<int>{20, 30, 25} << QList<int>{} << 60 << QList<int>{0, 1};
    // After 50 the item of 20 doesn't fit and ends the list. The item of 5 behind it would fit but
    // isn't taken, which keeps the roadmap order.
    QTest::newRow("stops at the first that does not fit")
        << QList<int>{50, 20, 5} << QList<int>{} << 60 << QList<int>{0};
    // The first open item is shown even if it exceeds the budget, so a long item can't leave the
    // day empty.
    QTest::newRow("at least one, even longer") << QList<int>{90, 10} << QList<int>{} << 60 << QList<int>{0};
    // The 40 minutes done leave 20, which the next item fills exactly.
    QTest::newRow("done today shown, the rest of the budget filled")
        << QList<int>{40, 20, 25} << QList<int>{0} << 60 << QList<int>{0, 1};
    // The 60 minutes are used up, so the rule of showing at least one open item no longer applies.
    QTest::newRow("budget met: only what was done")
        << QList<int>{30, 30, 25} << QList<int>{0, 1} << 60 << QList<int>{0, 1};
}

void TestPace::todayItems()
{
    QFETCH(QList<int>, minutes);
    QFETCH(QList<int>, done_today);
    QFETCH(int, budget);
    QFETCH(QList<int>, expected);

    const QDate today = day("2027-03-10");
    // Starts with invalid dates, so items not listed in done_today are undone.
    QList<QDate> done_on(minutes.size());
    for (int index : done_today)
        done_on[index] = today;
    Fixture f = fixture(minutes, done_on);
    // An item finished on an earlier day is neither today's nor still to do.
    RoadmapItem earlier;
    // Id 99 lies just below the fixture's ids. If this item were shown by mistake, it would appear
    // as index -1 and fail the comparison.
    earlier.id = 99;
    earlier.is_done = true;
    earlier.estimated_minutes = 10;
    // Placed first in the roadmap, where a selection that forgot to skip finished items would meet
    // it before the others.
    f.items.prepend(earlier);
    f.log.append({99, QStringLiteral("2027-03-09"), std::nullopt, std::nullopt});

    const QSet<qint64> ids = pace::items_done_on(f.items, f.log, today);
    // Gives 0 if nothing was done today, which leaves the whole budget for open items.
    const int done_minutes = pace::minutes_by_day(f.items, f.log).value(today);
    QList<int> shown;
    for (const RoadmapItem &item : pace::today_items(f.items, ids, budget, done_minutes))
        shown.append(int(*item.id - 100));
    QCOMPARE(shown, expected);
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestPace)
#include "tst_pace.moc"
