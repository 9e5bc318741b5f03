/*
 * Checks job timing, job management and threading of the scheduler on a clock that the tests move
 * by hand, so hours and weeks pass without real waiting. Apart from the first test, which works on
 * the shared scheduler, each test builds its own started scheduler, registers jobs that record
 * their name and time, moves the clock and compares the record. Jobs run on the scheduler's
 * threads, so a test must let it settle before reading results. The start time, Monday 2026-03-02
 * 08:00, underlies all expected times.
 */
#include "scheduling/scheduler.h"
#include "testsupport.h"

#include <atomic>
#include <latch>
#include <thread>

using namespace std::chrono_literals;
using scheduler::CronTrigger;
using scheduler::DateTrigger;
using scheduler::IntervalTrigger;
using scheduler::ManualClock;
using scheduler::Scheduler;

namespace {

// The text is read as local time and must match the pattern digit for digit, as in "2026-03-02
// 08:00"; otherwise Qt returns an invalid QDateTime instead of raising an error.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A started scheduler on a manual clock, and a thread-safe record of job runs.
struct Fixture
{
    // Declared before the scheduler because members are initialised in declaration order and the
    // scheduler's initialiser uses this pointer.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at("2026-03-02 08:00"));
    Scheduler sched{clock};
    // Guards the run list, which job threads append to while the test thread takes from it.
    std::mutex mutex;
    QStringList runs;

    Fixture() { sched.start(); }

    // The returned callable holds a pointer to this fixture, so it must not run after the fixture
    // is gone. It stamps the clock time at which the job runs, not the slot it was due for: a job
    // due at 09:30 but noticed at 14:00 is recorded with 14:00.
    std::function<void()> record(const QString &name)
    {
        return [this, name] {
            std::lock_guard lock(mutex);
            runs.append(name + QLatin1Char('@') + clock->now().toString(QStringLiteral("MM-dd HH:mm")));
        };
    }
    // Empties the record as it reads it, so each comparison covers just the runs since the
    // previous call.
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(runs, {});
    }
    // Moves the clock and waits until the scheduler has acted on it.
    void advance(std::chrono::milliseconds by)
    {
        // A jump over several slots of one job yields a single run, so tests that count repeated
        // runs move the clock slot by slot.
        clock->advance(by);
        // QFAIL marks the test as failed but returns from this helper alone; the calling test goes
        // on with its next statement.
        if (!sched.wait_until_idle())
            QFAIL("the scheduler did not settle");
    }
};

} // namespace

class TestScheduler final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls slots in declaration order, which makes this the first use of the shared
    // scheduler. A test placed ahead of it that touches that scheduler would take away the case of
    // shutting down before first use.
    void sharedShutdownBeforeFirstUse_doesNothing()
    {
        scheduler::shutdown();
        Scheduler &a = scheduler::get_scheduler();
        QCOMPARE(&scheduler::get_scheduler(), &a);
        QVERIFY(!a.running());
        scheduler::start();
        QVERIFY(a.running());
        scheduler::shutdown();
        QVERIFY(!a.running());
    }

    void intervalJob_firstRunsOneIntervalAfterRegistration_thenRepeats()
    {
        Fixture f;
        f.sched.add_job(QStringLiteral("tick"), IntervalTrigger{5}, f.record(QStringLiteral("tick")));
        // At 08:04 the job is one minute short of its first slot, which shows that registering it
        // does not run it.
        f.advance(4min);
        QCOMPARE(f.taken(), QStringList());
        f.advance(1min);
        QCOMPARE(f.taken(), QStringList{QStringLiteral("tick@03-02 08:05")});
        f.advance(5min);
        QCOMPARE(f.taken(), QStringList{QStringLiteral("tick@03-02 08:10")});
    }

    void addingUnderExistingId_replacesTheJob()
    {
        Fixture f;
        f.sched.add_job(QStringLiteral("job"), IntervalTrigger{1}, f.record(QStringLiteral("old")));
        f.sched.add_job(QStringLiteral("job"), IntervalTrigger{2}, f.record(QStringLiteral("new")));
        QCOMPARE(f.sched.get_jobs().size(), 1);
        // Two steps of one minute give a surviving "old" job the chance to show up at 08:01 as
        // well as 08:02; the replacement alone is due at 08:02.
        f.advance(1min);
        f.advance(1min);
        QCOMPARE(f.taken(), QStringList{QStringLiteral("new@03-02 08:02")});
    }

    void removeAndReschedule_unknownIdIsAnError_knownIdTakesEffect()
    {
        Fixture f;
        QVERIFY_THROWS_EXCEPTION(scheduler::JobLookupError, f.sched.remove_job(QStringLiteral("nope")));
        QVERIFY_THROWS_EXCEPTION(scheduler::JobLookupError,
                                 f.sched.reschedule_job(QStringLiteral("nope"), IntervalTrigger{1}));

        f.sched.add_job(QStringLiteral("a"), IntervalTrigger{5}, f.record(QStringLiteral("a")));
        f.sched.add_job(QStringLiteral("b"), IntervalTrigger{5}, f.record(QStringLiteral("b")));
        // Stops at 08:03, before either job's first slot at 08:05, so the record is still empty
        // when the changes are made.
        f.advance(3min);
        // The new trigger counts from the moment of rescheduling: 08:03 + 1.
        f.sched.reschedule_job(QStringLiteral("a"), IntervalTrigger{1});
        f.sched.remove_job(QStringLiteral("b"));
        QCOMPARE(f.sched.get_jobs().size(), 1);
        QCOMPARE(f.sched.get_jobs().first().id, QStringLiteral("a"));
        // Single minutes are needed to see three runs, as one jump of three minutes would merge
        // the slots. The second step also passes 08:05, where "b" would have run had it stayed.
        f.advance(1min);
        f.advance(1min);
        f.advance(1min);
        QCOMPARE(f.taken(), (QStringList{QStringLiteral("a@03-02 08:04"), QStringLiteral("a@03-02 08:05"),
                                         QStringLiteral("a@03-02 08:06")}));
    }

    void cronJob_firesOnlyOnListedWeekdaysWithinItsDates_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("expected");
        // 2026-03-02 is a Monday; the clock starts there at 08:00.
        QTest::newRow("mon,wed within bounds")
            << "mon,wed"
            << "2026-03-04"
            << "2026-03-11 23:59:59" << QStringList{"03-04 09:30", "03-09 09:30", "03-11 09:30"};
        // The first day counts because its 09:30 slot is still ahead of the 08:00 start. Monday
        // 03-09 falls outside, one day after the end.
        QTest::newRow("end date included whole, start of today counts")
            << "mon,sun"
            << "2026-03-02"
            << "2026-03-08 23:59:59" << QStringList{"03-02 09:30", "03-08 09:30"};
        QTest::newRow("window already over") << "mon"
                                             << ""
                                             << "2026-03-01 23:59:59" << QStringList{};
        // The end is compared with the slot's time, not just its date: on Friday 03-13 the limit
        // of 09:00 lies before 09:30, which leaves 03-06 as the single run.
        QTest::newRow("last moment before the slot on the last day")
            << "fri"
            << ""
            << "2026-03-13 09:00:00" << QStringList{"03-06 09:30"};
    }

    void cronJob_firesOnlyOnListedWeekdaysWithinItsDates()
    {
        QFETCH(QString, days);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QStringList, expected);
        Fixture f;
        f.sched.add_job(QStringLiteral("c"), scheduler::cron_trigger(9, 30, days, first, last),
                        f.record(QStringLiteral("c")));
        QStringList fired;
        // Walk the clock through three weeks in steps of six hours.
        for (int step = 0; step < 4 * 21; ++step) {
            f.advance(6h);
            for (const QString &run : f.taken())
                fired.append(run);
        }
        // Each run happens at the first clock step after its slot; compare the slots.
        QStringList slots;
        for (const QString &run : fired)
            slots.append(run.mid(2, 5));
        QStringList expected_days;
        for (const QString &e : expected)
            expected_days.append(e.left(5));
        QCOMPARE(slots, expected_days);
        // A job whose window has no slot left is dropped from the scheduler, and one that had none
        // from the start is not kept either.
        QVERIFY(!f.sched.get_job(QStringLiteral("c")));
    }

    void cronJob_nextRunTimesFollowTheSlots()
    {
        Fixture f;
        f.sched.add_job(QStringLiteral("c"), scheduler::cron_trigger(7, 5, QStringLiteral("tue,sat")),
                        f.record(QStringLiteral("c")));
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            const auto job = f.sched.get_job(QStringLiteral("c"));
            QVERIFY(job);
            // Jumps exactly to the announced time, so the recorded time must equal the slot. From
            // Monday 08:00 the Tuesday and Saturday slots come after 1, 5, 8 and 12 days.
            f.clock->set_now(job->next_run_time);
            QVERIFY(f.sched.wait_until_idle());
            seen += f.taken();
        }
        QCOMPARE(seen, (QStringList{"c@03-03 07:05", "c@03-07 07:05", "c@03-10 07:05", "c@03-14 07:05"}));
    }

    // Covers a full day name, a missing day list, a date without leading zeros and an interval of
    // zero. The last check makes sure that the refused job left nothing behind.
    void invalidTriggers_areRejected()
    {
        Fixture f;
        QVERIFY_THROWS_EXCEPTION(scheduler::TriggerError, scheduler::cron_trigger(9, 0, QStringLiteral("monday")));
        QVERIFY_THROWS_EXCEPTION(scheduler::TriggerError, scheduler::cron_trigger(9, 0, QString()));
        QVERIFY_THROWS_EXCEPTION(scheduler::TriggerError,
                                 scheduler::cron_trigger(9, 0, QStringLiteral("mon"), QStringLiteral("2026-3-1")));
        QVERIFY_THROWS_EXCEPTION(scheduler::TriggerError,
                                 f.sched.add_job(QStringLiteral("x"), IntervalTrigger{0}, [] {}));
        QVERIFY(f.sched.get_jobs().isEmpty());
    }

    void dateJob_firesOnceAndIsGone_pastDateIsSkipped()
    {
        Fixture f;
        f.sched.add_job(QStringLiteral("once"), DateTrigger{at("2026-03-02 09:00")}, f.record(QStringLiteral("once")));
        f.sched.add_job(QStringLiteral("past"), DateTrigger{at("2026-03-02 07:59")}, f.record(QStringLiteral("past")));
        // The job dated 07:59 lies one minute before the clock and is not registered at all, which
        // leaves "once" as the single entry.
        QCOMPARE(f.sched.get_jobs().size(), 1);
        f.advance(59min);
        QCOMPARE(f.taken(), QStringList());
        f.advance(1min);
        QCOMPARE(f.taken(), QStringList{QStringLiteral("once@03-02 09:00")});
        QVERIFY(f.sched.get_jobs().isEmpty());
        f.advance(24h);
        QCOMPARE(f.taken(), QStringList());
    }

    void pause_holdsEveryJob_resumeFiresMissedSlotsOnce()
    {
        Fixture f;
        f.sched.add_job(QStringLiteral("i"), IntervalTrigger{5}, f.record(QStringLiteral("i")));
        f.sched.add_job(QStringLiteral("c"), scheduler::cron_trigger(8, 10, QStringLiteral("mon")),
                        f.record(QStringLiteral("c")));
        f.sched.pause();
        QVERIFY(f.sched.paused());
        f.advance(22min); // 08:22: four interval slots and the cron slot passed
        QCOMPARE(f.taken(), QStringList());
        f.sched.resume();
        QVERIFY(f.sched.wait_until_idle());
        QStringList runs = f.taken();
        // The two jobs are due together and may finish in either order on different threads, so
        // the record is sorted before comparing.
        runs.sort();
        QCOMPARE(runs, (QStringList{QStringLiteral("c@03-02 08:22"), QStringLiteral("i@03-02 08:22")}));
        // The interval keeps its grid: the next slot is 08:25, not 08:27.
        f.advance(3min);
        QCOMPARE(f.taken(), QStringList{QStringLiteral("i@03-02 08:25")});
        // The late run at 08:22 does not shift the weekly slot: the next one is the following
        // Monday at 08:10.
        QCOMPARE(f.sched.get_job(QStringLiteral("c"))->next_run_time, at("2026-03-09 08:10"));
    }

    void failingJob_isLoggedAndTheSchedulerKeepsRunning()
    {
        Fixture f;
        std::atomic<int> runs{0};
        f.sched.add_job(QStringLiteral("bad"), IntervalTrigger{1}, [&runs] {
            ++runs;
            throw std::runtime_error("backend unreachable");
        });
        f.sched.add_job(QStringLiteral("good"), IntervalTrigger{2}, f.record(QStringLiteral("good")));
        // Each call accounts for one matching message, and Qt Test fails the test if it does not
        // arrive. It must therefore come before the step that triggers the warning, once per step.
        QTest::ignoreMessage(QtWarningMsg, "Job \"bad\" raised an exception: backend unreachable");
        f.advance(1min);
        QTest::ignoreMessage(QtWarningMsg, "Job \"bad\" raised an exception: backend unreachable");
        f.advance(1min);
        QCOMPARE(runs.load(), 2);
        QCOMPARE(f.taken(), QStringList{QStringLiteral("good@03-02 08:02")});
    }

    void shutdown_stopsDispatching_startRunsJobsAgain()
    {
        Fixture f;
        f.sched.shutdown();
        QVERIFY(!f.sched.running());
        // Jobs can be added while the scheduler is stopped. This one is due from 08:01 on, so by
        // 08:05 five slots have passed without a run.
        f.sched.add_job(QStringLiteral("j"), IntervalTrigger{1}, f.record(QStringLiteral("j")));
        f.advance(5min);
        QCOMPARE(f.taken(), QStringList());
        f.sched.start();
        QVERIFY(f.sched.wait_until_idle());
        // Kept across the restart; the slots missed while it was down fire once.
        QCOMPARE(f.taken(), QStringList{QStringLiteral("j@03-02 08:05")});
        f.advance(1min);
        QCOMPARE(f.taken(), QStringList{QStringLiteral("j@03-02 08:06")});
        // Repeated restarts must neither lose the job nor leave a second dispatcher behind, so a
        // single run is expected at 08:07.
        for (int i = 0; i < 3; ++i) {
            f.sched.shutdown();
            f.sched.start();
        }
        f.advance(1min);
        QCOMPARE(f.taken(), QStringList{QStringLiteral("j@03-02 08:07")});
    }

    void shutdown_doesNotWaitForRunningJobs()
    {
        Fixture f;
        std::latch release(1);
        std::atomic<bool> finished{false};
        f.sched.add_job(QStringLiteral("slow"), IntervalTrigger{1}, [&] {
            release.wait();
            finished = true;
        });
        // Moves the clock directly, because the fixture's own helper would wait for a job that
        // blocks until the latch opens.
        f.clock->advance(1min);
        // Repeats until the scheduler reports that it is busy, so that the shutdown below meets a
        // job in progress and not one still waiting to be dispatched.
        QTRY_VERIFY(!f.sched.wait_until_idle(1ms));
        f.sched.shutdown(); // returns although "slow" is still blocked
        QVERIFY(!finished);
        release.count_down();
        // Waiting still covers the running job after shutdown. It must finish before the test
        // returns, since it holds references to the latch and the flag.
        QVERIFY(f.sched.wait_until_idle());
        QVERIFY(finished);
    }

    void jobsDueTogether_runOnSeveralThreads()
    {
        Fixture f;
        std::latch both_running(2);
        for (const char *id : {"a", "b"}) {
            f.sched.add_job(QString::fromLatin1(id), IntervalTrigger{1}, [&both_running] {
                // Deadlocks unless the two run at the same time.
                both_running.arrive_and_wait();
            });
        }
        // Settling is the whole check here: jobs run one after the other would leave the first
        // stuck on the latch.
        f.advance(1min);
    }

    void operationsFromManyThreadsAndFromJobsThemselves_areSafe()
    {
        Fixture f;
        std::atomic<int> self_removals{0};
        // A job that removes and re-adds jobs from its own thread, itself included.
        f.sched.add_job(QStringLiteral("self"), IntervalTrigger{1}, [&] {
            f.sched.reschedule_job(QStringLiteral("self"), IntervalTrigger{2});
            // This closure outlives the call that creates it, but its references lead to the
            // test's own locals, not to anything local to the outer job.
            f.sched.add_job(QStringLiteral("child"), IntervalTrigger{1}, [&] {
                f.sched.remove_job(QStringLiteral("child"));
                ++self_removals;
            });
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&f, t] {
                for (int i = 0; i < 200; ++i) {
                    // Each thread works on five ids of its own, such as t0_0 to t0_4, so threads
                    // compete for the scheduler but not for the same job.
                    const QString id = QStringLiteral("t%1_%2").arg(t).arg(i % 5);
                    f.sched.add_job(id, IntervalTrigger{1 + i % 3}, [] {});
                    if (i % 2)
                        f.sched.get_jobs();
                    else
                        try {
                            // An exception that leaves a thread function ends the whole process,
                            // so a failed lookup is caught here.
                            f.sched.remove_job(id);
                        } catch (const scheduler::JobLookupError &) {
                        }
                }
            });
        }
        // These steps do not wait, so that jobs come due while the threads are still adding and
        // removing.
        for (int i = 0; i < 20; ++i)
            f.clock->advance(1min);
        for (auto &t : threads)
            t.join();
        // Settled single minutes give "child" its turn: if "self" runs at minute m, the child is
        // due at m+1, before "self" replaces it at m+2.
        for (int i = 0; i < 4; ++i)
            f.advance(1min);
        QVERIFY(self_removals.load() >= 1);
        QVERIFY(f.sched.get_job(QStringLiteral("self")));
        // Each thread's last word on an id wins: added last for _0, _2, _4, removed for _1, _3.
        for (int t = 0; t < 4; ++t) {
            // The last rounds, 195 to 199, decide the outcome: odd rounds keep the job and even
            // ones remove it, so 195, 197 and 199 leave _0, _2 and _4.
            for (int k = 0; k < 5; ++k)
                QCOMPARE(bool(f.sched.get_job(QStringLiteral("t%1_%2").arg(t).arg(k))), k % 2 == 0);
        }
    }
};

// The moc include that follows supplies the meta-object code needed for a Q_OBJECT class declared
// in a .cpp file.
TW_TEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
