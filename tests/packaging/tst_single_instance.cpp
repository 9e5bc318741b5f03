// One program per user: a later start hands over to the running one, and a lock left by
// a process that is gone does not block.
#include "testsupport.h"

#include "single_instance.h"

#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterStart_handsOverAndOnlyARaiseRaises()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        QVERIFY(first.claim());
        QSignalSpy raised(&first, &SingleInstance::raise_requested);

        SingleInstance later(dir.path());
        QVERIFY(!later.claim());
        QVERIFY(later.hand_over(SingleInstance::STAY_HIDDEN)); // a second autostart
        QVERIFY(later.hand_over(SingleInstance::RAISE));
        QTRY_COMPARE(raised.count(), 1);
        QTest::qWait(100);
        QCOMPARE(raised.count(), 1);
    }

    void nobodyListening_handOverGivesUp()
    {
        QTemporaryDir dir;
        SingleInstance alone(dir.path());
        QTest::ignoreMessage(QtWarningMsg, "Trailwright already runs for this user but does not answer");
        QVERIFY(!alone.hand_over(SingleInstance::RAISE, 200));
    }

    // A crash leaves the lock file (and the socket file) behind.
    void lockOfAProcessThatIsGone_isTakenOver()
    {
        QTemporaryDir dir;
        SingleInstance probe(dir.path());
        const pid_t child = ::fork();
        if (child == 0) {
            QLockFile lock(probe.lock_path());
            ::_exit(lock.tryLock(0) ? 0 : 1); // no unlock: the file stays
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(probe.lock_path()));
        QFile leftover(probe.server_name());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        SingleInstance next(dir.path());
        QVERIFY(next.claim());
        QSignalSpy raised(&next, &SingleInstance::raise_requested);
        SingleInstance later(dir.path());
        QVERIFY(!later.claim());
        QVERIFY(later.hand_over(SingleInstance::RAISE));
        QTRY_COMPARE(raised.count(), 1);
    }
};

TW_TEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
