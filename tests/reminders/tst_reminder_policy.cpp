/*
 * Checks how reminder settings turn into scheduler jobs, slot times and the label that tells the
 * interval. A test builds ReminderSettings, hands them to schedule_reminders with a scheduler that
 * is never started, and reads the registered jobs back by id and trigger. Daily mode gives cron
 * triggers, while a period with both dates gives one-shot date triggers. Slot arithmetic, labels
 * and the choice of a missed slot are also called directly, without a scheduler. Clock and
 * scheduler are rebuilt ahead of each test and data row, so no job carries over.
 */
#include "missed_reminder.h"
#include "scheduling/reminder_scheduler.h"
#include "scheduling/scheduler.h"
#include "testsupport.h"

using namespace std::chrono_literals;

// Lets ReminderSettings be a column type for addColumn and QFETCH below. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(ReminderSettings)
using reminder_scheduler::Micros;
using scheduler::CronTrigger;

namespace {

// Works for daily-mode jobs alone: std::get throws on the DateTrigger that a period registers. The
// trigger is read for hour and minute, so a slot at 10:42:51 comes out as "10:42".
QString hhmm(const scheduler::JobInfo &job)
{
    const auto &cron = std::get<CronTrigger>(job.trigger);
    return QTime(cron.hour, cron.minute).toString(QStringLiteral("HH:mm"));
}

// Microseconds since midnight. The 60LL keeps the arithmetic in 64 bits: 10:42:51 is 38571
// seconds, and its 38571000000 microseconds would overflow a 32-bit int.
Micros at(int h, int m, int s = 0, qint64 us = 0)
{
    return Micros(((h * 60LL + m) * 60 + s) * 1000000 + us);
}

// Both dates stay unset, which means daily mode; a test that wants a period sets them afterwards.
// The weekday mask has Monday as its lowest bit, so 127 is the whole week and 21 (1 + 4 + 16) is
// Monday, Wednesday and Friday.
ReminderSettings daily(const QString &start, const QString &end, int count, int days = 127)
{
    ReminderSettings s;
    s.enabled = true;
    s.start_time = start;
    s.end_time = end;
    s.count = count;
    s.days_of_week = days;
    return s;
}

// Keeps the order in which the scheduler lists its jobs, so comparisons with this list check the
// order as well as the ids.
QStringList job_ids(const scheduler::Scheduler &sched)
{
    QStringList ids;
    for (const auto &job : sched.get_jobs())
        ids.append(job.id);
    return ids;
}

} // namespace

class TestReminderPolicy final : public QObject
{
    Q_OBJECT

    // 2026-03-02 is a Monday. The scheduler is not started: registration is what is
    // looked at here (firing is covered by the scheduler's and the backend tests).
    std::shared_ptr<scheduler::ManualClock> m_clock;
    std::unique_ptr<scheduler::Scheduler> m_sched;

private Q_SLOTS:
    // QTest runs this before each test function and each data row. The clock comes first because
    // the scheduler is built on it; midnight on Monday leaves the whole day's slots still ahead.
    void init()
    {
        m_clock = std::make_shared<scheduler::ManualClock>(QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::LocalTime));
        m_sched = std::make_unique<scheduler::Scheduler>(m_clock);
    }

    // A count of n cuts the window into n equal steps and puts a slot at the start of each, so the
    // end of the window is never a slot. A count of 1 is the exception and goes to the middle. The
    // label shows the window divided by the count.
    void dailySlots_fireTimesAndLabels_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("fire_times");
        QTest::addColumn<QString>("label");
        QTest::newRow("1, midpoint, label the whole window") << "09:00"
                                                             << "21:00" << 1 << QStringList{"15:00"} << "≈ every 12h";
        QTest::newRow("2") << "09:00"
                           << "21:00" << 2 << QStringList{"09:00", "15:00"} << "≈ every 6h";
        QTest::newRow("6") << "09:00"
                           << "21:00" << 6 << QStringList{"09:00", "11:00", "13:00", "15:00", "17:00", "19:00"}
                           << "≈ every 2h";
        // The step is 1:42:51, and fire time and label treat the seconds differently: the second
        // slot at 10:42:51 is cut down to 10:42, while the label rounds the step up to 1h 43m.
        QTest::newRow("7, seconds dropped")
            << "09:00"
            << "21:00" << 7 << QStringList{"09:00", "10:42", "12:25", "14:08", "15:51", "17:34", "19:17"}
            << "≈ every 1h 43m";
        QTest::newRow("4 in half an hour, 7.5m shows as 8m")
            << "08:15"
            << "08:45" << 4 << QStringList{"08:15", "08:22", "08:30", "08:37"} << "≈ every 8m";
        QStringList nine_oclock;
        for (int i = 0; i < 24; ++i)
            nine_oclock.append(QStringLiteral("09:00"));
        // The slots lie 2.5 seconds apart, the last at 09:00:57.5, so they share one minute. They
        // are still 24 jobs with ids of their own, and the label rounds down to 0m.
        QTest::newRow("24 in one minute") << "09:00"
                                          << "09:01" << 24 << nine_oclock << "≈ every 0m";
        // An end that is not later than the start is not carried over into the next day: it gives
        // no jobs and an empty label.
        QTest::newRow("window crossing midnight") << "21:00"
                                                  << "09:00" << 3 << QStringList{} << "";
        QTest::newRow("empty window") << "09:00"
                                      << "09:00" << 3 << QStringList{} << "";
        QTest::newRow("count 0") << "09:00"
                                 << "21:00" << 0 << QStringList{} << "";
    }

    void dailySlots_fireTimesAndLabels()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, count);
        QFETCH(QStringList, fire_times);
        QFETCH(QString, label);
        reminder_scheduler::schedule_reminders(daily(start, end, count), *m_sched);
        QStringList times;
        for (int i = 0; i < fire_times.size(); ++i) {
            const auto job = m_sched->get_job(QStringLiteral("reminder_%1").arg(i));
            QVERIFY(job);
            QCOMPARE(std::get<CronTrigger>(job->trigger).day_of_week, QStringLiteral("mon,tue,wed,thu,fri,sat,sun"));
            times.append(hhmm(*job));
        }
        QCOMPARE(times, fire_times);
        // The loop looks up just the expected ids, so a surplus job shows up here. For rows
        // without fire times the loop does not run, and this is the check that nothing was
        // registered.
        QCOMPARE(m_sched->get_jobs().size(), fire_times.size());
        QCOMPARE(reminder_scheduler::interval_label(start, end, count), label);
    }

    void slotTimes_keepMicroseconds_andRoundHalvesToEven()
    {
        // 12 h / 7 = 1:42:51.428571428... → 1:42:51.428571.
        const QList<Micros> seven = reminder_scheduler::compute_slot_times("09:00", "21:00", 7);
        QCOMPARE(seven.at(1), at(10, 42, 51, 428571));
        // The step is rounded before it is multiplied. Six times 6171428571 is 37028571426,
        // whereas rounding the exact sixth offset would give 37028571429, three microseconds
        // later.
        QCOMPARE(seven.at(6), at(9, 0) + 6 * Micros(6171428571));
        // 3 min / 512 = 351562.5 µs: the half goes to the even 351562.
        const QList<Micros> fine = reminder_scheduler::compute_slot_times("09:00", "09:03", 512);
        QCOMPARE(fine.at(1) - fine.at(0), Micros(351562));
        // 1 min / 512 = 117187.5 µs → 117188.
        const QList<Micros> finer = reminder_scheduler::compute_slot_times("09:00", "09:01", 512);
        // Together with the case above this pins the rounding: always rounding halves up would
        // have given 351563 there, and cutting them off would give 117187 here.
        QCOMPARE(finer.at(1) - finer.at(0), Micros(117188));
    }

    // The start and end times bound the period as a whole and not each day in it. From 03-01 09:00
    // to 03-08 21:00 is 180 hours, so six slots lie 30 hours apart and one of them falls at 03:00
    // at night.
    void periodSlots_exampleAndLabel()
    {
        const auto slots =
            reminder_scheduler::compute_period_slot_datetimes("2026-03-01", "09:00", "2026-03-08", "21:00", 6);
        QStringList got;
        for (const auto &slot : slots)
            got.append(slot.to_qdatetime().toString(QStringLiteral("MM-dd HH:mm:ss.zzz")));
        QCOMPARE(got, (QStringList{"03-01 09:00:00.000", "03-02 15:00:00.000", "03-03 21:00:00.000",
                                   "03-05 03:00:00.000", "03-06 09:00:00.000", "03-07 15:00:00.000"}));
        QCOMPARE(reminder_scheduler::period_interval_label("2026-03-01", "09:00", "2026-03-08", "21:00", 6),
                 QStringLiteral("≈ every 1d 6h"));
        // A period that ends before it starts has no interval, and the label is empty.
        QCOMPARE(reminder_scheduler::period_interval_label("2026-03-08", "09:00", "2026-03-01", "21:00", 6), QString());
        // A single slot goes to the middle here too: 24 hours into a period of 48.
        const auto one =
            reminder_scheduler::compute_period_slot_datetimes("2026-03-01", "00:00", "2026-03-03", "00:00", 1);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one.first().to_qdatetime(), QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::LocalTime));
    }

    void periodMode_registersOneShotJobs_skippingSlotsAlreadyPast()
    {
        m_clock->set_now(QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::LocalTime));
        // With a mask of 0 daily mode would register nothing, so the jobs found below show that a
        // period ignores the mask.
        ReminderSettings s = daily("09:00", "21:00", 6, 0); // weekdays play no part
        s.start_date = "2026-03-01";
        s.end_date = "2026-03-08";
        reminder_scheduler::schedule_reminders(s, *m_sched);
        // Slots 0 to 2 lie before Wednesday noon, the last of them on 03-03 at 21:00. The
        // remaining jobs keep the numbers of their slots and are not counted anew from 0.
        QCOMPARE(job_ids(*m_sched), (QStringList{"reminder_3", "reminder_4", "reminder_5"}));
        const auto job = m_sched->get_job("reminder_3");
        QCOMPARE(std::get<scheduler::DateTrigger>(job->trigger).run_date,
                 QDateTime(QDate(2026, 3, 5), QTime(3, 0), Qt::LocalTime));
    }

    void dailyMode_datesAndWeekdaysShapeTheTrigger_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("start_date");
        QTest::addColumn<QString>("end_date");
        QTest::addColumn<QString>("weekdays");
        QTest::newRow("mon, wed, fri, no dates") << 21 << ""
                                                 << ""
                                                 << "mon,wed,fri";
        // Period mode needs both dates. With one of them the slots stay daily and the date merely
        // limits the trigger. The mask 96 is 32 + 64, Saturday and Sunday.
        QTest::newRow("only a start date keeps daily mode") << 96 << "2026-03-10"
                                                            << ""
                                                            << "sat,sun";
        QTest::newRow("only an end date keeps daily mode") << 127 << ""
                                                           << "2026-03-20"
                                                           << "mon,tue,wed,thu,fri,sat,sun";
    }

    void dailyMode_datesAndWeekdaysShapeTheTrigger()
    {
        QFETCH(int, days);
        QFETCH(QString, start_date);
        QFETCH(QString, end_date);
        QFETCH(QString, weekdays);
        ReminderSettings s = daily("09:00", "21:00", 2, days);
        // An empty column leaves the optional unset. Assigning the empty text would make it a date
        // that is present but unreadable.
        if (!start_date.isEmpty())
            s.start_date = start_date;
        if (!end_date.isEmpty())
            s.end_date = end_date;
        reminder_scheduler::schedule_reminders(s, *m_sched);
        QCOMPARE(job_ids(*m_sched), (QStringList{"reminder_0", "reminder_1"}));
        const auto cron = std::get<CronTrigger>(m_sched->get_job("reminder_1")->trigger);
        QCOMPARE(cron.day_of_week, weekdays);
        QCOMPARE(cron.start_date.has_value(), !start_date.isEmpty());
        if (cron.start_date)
            QCOMPARE(*cron.start_date, QDate::fromString(start_date, Qt::ISODate));
        QCOMPARE(cron.end.has_value(), !end_date.isEmpty());
        // The end date counts to its last second, so the slots of that day still belong to the
        // range.
        if (cron.end)
            QCOMPARE(*cron.end, QDateTime(QDate::fromString(end_date, Qt::ISODate), QTime(23, 59, 59), Qt::LocalTime));
    }

    void rescheduling_replacesEveryReminderJobAndNothingElse()
    {
        // A job with an id outside the reminder_ family, which must survive each registration
        // below.
        m_sched->add_job("notif_5", scheduler::IntervalTrigger{5}, [] {});
        reminder_scheduler::schedule_reminders(daily("09:00", "21:00", 6), *m_sched);
        QCOMPARE(m_sched->get_jobs().size(), 7);

        // Shrinking 6 → 2 leaves no stale slot behind.
        reminder_scheduler::schedule_reminders(daily("09:00", "21:00", 2), *m_sched);
        QCOMPARE(job_ids(*m_sched), (QStringList{"notif_5", "reminder_0", "reminder_1"}));

        // No weekday: nothing registered.
        reminder_scheduler::schedule_reminders(daily("09:00", "21:00", 2, 0), *m_sched);
        QCOMPARE(job_ids(*m_sched), QStringList{"notif_5"});

        reminder_scheduler::schedule_reminders(daily("09:00", "21:00", 3), *m_sched);
        // Three slots were registered just before, so switching reminders off has something to
        // remove.
        ReminderSettings off = daily("09:00", "21:00", 3);
        off.enabled = false;
        reminder_scheduler::schedule_reminders(off, *m_sched);
        QCOMPARE(job_ids(*m_sched), QStringList{"notif_5"});
    }

    // After the machine was off: the one reminder of today that still matters, if any.
    void slotThatMatters_latestOfTodayWhileTheWindowRuns_data()
    {
        QTest::addColumn<ReminderSettings>("settings");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("slot"); // invalid: none
        const auto monday = [](int h, int m, int s = 0) { return QDateTime(QDate(2026, 3, 2), QTime(h, m, s)); };
        const ReminderSettings two = daily("09:00", "21:00", 2); // 09:00 and 15:00
        QTest::newRow("before the first slot") << two << monday(8, 30) << QDateTime();
        QTest::newRow("after the first") << two << monday(10, 0) << monday(9, 0);
        QTest::newRow("after both: the latest") << two << monday(16, 0) << monday(15, 0);
        // A slot exactly at the current time counts as already reached.
        QTest::newRow("at a slot") << two << monday(15, 0) << monday(15, 0);
        // Once the window has closed, the 15:00 slot no longer matters, although it was today.
        QTest::newRow("window over") << two << monday(21, 30) << QDateTime();
        // 126 is 127 without the lowest bit, so Monday is the one day off.
        QTest::newRow("day off") << daily("09:00", "21:00", 2, 126) << monday(16, 0) << QDateTime();
        ReminderSettings off = two;
        off.enabled = false;
        QTest::newRow("reminders off") << off << monday(16, 0) << QDateTime();
        ReminderSettings later = two;
        later.start_date = QStringLiteral("2026-03-03");
        QTest::newRow("before the start date") << later << monday(16, 0) << QDateTime();
        ReminderSettings ended = two;
        ended.end_date = QStringLiteral("2026-03-01");
        QTest::newRow("after the end date") << ended << monday(16, 0) << QDateTime();
        // Seven in an hour: the second falls at 09:08:34 and fires at 09:08.
        QTest::newRow("whole minutes, as fired") << daily("09:00", "10:00", 7) << monday(9, 8, 10) << monday(9, 8);
        // Unlike schedule_reminders, which throws on such a text, this lookup answers with no
        // slot.
        QTest::newRow("unreadable time") << daily("9h", "21:00", 2) << monday(16, 0) << QDateTime();
        // Four over 2026-03-01 09:00 .. 03-04 21:00, every 21 h: 03-02 06:00 is Monday's.
        ReminderSettings period = daily("09:00", "21:00", 4);
        period.start_date = QStringLiteral("2026-03-01");
        period.end_date = QStringLiteral("2026-03-04");
        QTest::newRow("period: today's") << period << monday(10, 0) << monday(6, 0);
        // At 05:00 Monday's slot at 06:00 is still to come, and the one that has passed belongs to
        // Sunday.
        QTest::newRow("period: only yesterday's passed") << period << monday(5, 0) << QDateTime();
        QTest::newRow("period over") << period << QDateTime(QDate(2026, 3, 5), QTime(1, 0)) << QDateTime();
    }

    void slotThatMatters_latestOfTodayWhileTheWindowRuns()
    {
        QFETCH(ReminderSettings, settings);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, slot);
        const std::optional<QDateTime> found = reminder_scheduler::slot_that_matters(settings, now);
        // No slot becomes an invalid QDateTime, which is how the table writes "none".
        QCOMPARE(found.value_or(QDateTime()), slot);
    }

    void unreadableStoredTexts_failAfterTheOldJobsAreGone_data()
    {
        QTest::addColumn<QString>("start_time");
        QTest::addColumn<QString>("start_date");
        QTest::newRow("time with seconds") << "09:00:00"
                                           << "";
        QTest::newRow("time not numbers") << "nine:00"
                                          << "";
        QTest::newRow("hour out of range") << "24:00"
                                           << "";
        QTest::newRow("date not ISO") << "09:00"
                                      << "10/03/2026";
    }

    // Registration removes the old jobs before it reads the new texts, so a failure leaves no
    // reminder jobs rather than the previous ones. The four good jobs registered first make that
    // visible. The row with the bad date has readable times, so its label, which takes no dates,
    // is still shown.
    void unreadableStoredTexts_failAfterTheOldJobsAreGone()
    {
        QFETCH(QString, start_time);
        QFETCH(QString, start_date);
        reminder_scheduler::schedule_reminders(daily("09:00", "21:00", 4), *m_sched);
        ReminderSettings bad = daily(start_time, "21:00", 2);
        if (!start_date.isEmpty())
            bad.start_date = start_date;
        QVERIFY_THROWS_EXCEPTION(reminder_scheduler::ReminderError,
                                 reminder_scheduler::schedule_reminders(bad, *m_sched));
        QVERIFY(m_sched->get_jobs().isEmpty());
        // The live label shows nothing rather than failing.
        QCOMPARE(reminder_scheduler::interval_label(start_time, "21:00", 2).isEmpty(), start_date.isEmpty());
    }
};

TW_TEST_MAIN(TestReminderPolicy)
#include "tst_reminder_policy.moc"
