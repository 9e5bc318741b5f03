// The one way the app runs blocking work: results reach the context object's thread,
// a destroyed context gets nothing, a lane keeps the order jobs were given in, and
// pieces run side by side report the first failure after all have ended.
#include "testsupport.h"

#include "async/async_task.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// The QTRY_ macros used here run the event loop while they wait, which lets results posted to the
// main thread arrive. A plain QCOMPARE in their place would block delivery.
class TestAsyncTask final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void result_andError_reachTheContextsThread()
    {
        QObject context;
        QThread *job_thread = nullptr;
        QThread *done_thread = nullptr;
        int value = 0;
        QString error;
        async::run(
            &context,
            [&job_thread] {
                job_thread = QThread::currentThread();
                return 42;
            },
            [&](int result) {
                done_thread = QThread::currentThread();
                value = result;
            });
        // A job that throws must reach the error callback only; the QFAIL in the success callback
        // catches a result delivered as well.
        async::run(
            &context, [] { throw std::runtime_error("backend said no"); }, [] { QFAIL("no result expected"); },
            [&error](std::exception_ptr failure) { error = async::message(failure); });
        QTRY_COMPARE(value, 42);
        QTRY_COMPARE(error, QStringLiteral("backend said no"));
        QVERIFY(job_thread != QThread::currentThread());
        QCOMPARE(done_thread, QThread::currentThread());
        // Polled, so the test does not depend on whether the count drops before or after the
        // callbacks run.
        QTRY_COMPARE(async::in_flight(), 0);
    }

    void destroyedContext_getsNothing_andTheJobStillEnds()
    {
        // Shared pointers, captured by value, because the job outlives its context and must not
        // depend on this function's variables.
        auto release = std::make_shared<std::atomic_bool>(false);
        auto finished = std::make_shared<std::atomic_bool>(false);
        bool delivered = false;
        auto *context = new QObject;
        async::run(
            context,
            [release, finished] {
                // Keeps the job from ending until the test allows it, so the context is certain to
                // be deleted first.
                while (!release->load())
                    QThread::msleep(1);
                finished->store(true);
            },
            [&delivered] { delivered = true; });
        QCOMPARE(async::in_flight(), 1);
        delete context; // a dialog closed while its request runs
        // The count is 0 although the job is still held by `release`: it follows results somebody
        // waits for, not busy threads.
        QCOMPARE(async::in_flight(), 0);
        release->store(true);
        QTRY_VERIFY(finished->load());
        // Processes pending events, so a delivery queued by mistake would arrive before the check.
        QTest::qWait(0);
        QVERIFY(!delivered);
    }

    void lane_runsJobsOneAtATime_inTheOrderGiven()
    {
        QObject context;
        std::mutex mutex;
        std::vector<int> ran;
        std::atomic<int> running{0};
        std::atomic<bool> overlapped{false};
        QList<int> delivered;
        for (int i = 0; i < 20; ++i) {
            async::write(
                &context,
                [&, i] {
                    // A count above 1 means another job of the lane has started and not yet ended.
                    if (++running > 1)
                        overlapped = true;
                    // Stretches each job, so that jobs run in parallel would be likely to overlap.
                    QThread::usleep(200);
                    {
                        // Keeps `ran` intact even if jobs do overlap, so that shows as a failed
                        // check and not as a crash.
                        std::lock_guard lock(mutex);
                        ran.push_back(i);
                    }
                    --running;
                    return i;
                },
                [&delivered](int i) { delivered.append(i); });
        }
        QTRY_COMPARE(delivered.size(), 20);
        QVERIFY(!overlapped);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(ran[size_t(i)], i);
            QCOMPARE(delivered[i], i);
        }
    }

    void together_runsPiecesSideBySide_andRethrowsAfterAllEnded()
    {
        // Three pieces that each wait for the others prove they ran at the same time.
        std::atomic<int> arrived{0};
        const auto piece = [&arrived] {
            ++arrived;
            // Gives up after 5000 waits of 1 ms, so pieces run one after another end in an
            // exception instead of a hang.
            for (int spins = 0; arrived.load() < 3 && spins < 5000; ++spins)
                QThread::msleep(1);
            if (arrived.load() < 3)
                throw std::runtime_error("pieces ran one after another");
        };
        async::together({piece, piece, piece});
        QCOMPARE(arrived.load(), 3);

        std::atomic<bool> slow_piece_ended{false};
        try {
            async::together({[] { throw std::runtime_error("first"); },
                             [&slow_piece_ended] {
                                 // The other piece throws at once. If together() rethrew without
                                 // waiting, the flag would still be false when it is checked after
                                 // the catch.
                                 QThread::msleep(50);
                                 slow_piece_ended = true;
                             }});
            QFAIL("the failure was swallowed");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("first"));
        }
        QVERIFY(slow_piece_ended.load());
    }
};

TW_TEST_MAIN(TestAsyncTask)
#include "tst_async_task.moc"
