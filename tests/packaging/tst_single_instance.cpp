// One program per user: a later start hands over to the running one, and a lock left by
// a process that is gone does not block.
#include "testsupport.h"

#include "import_arguments.h"
#include "single_instance.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

// Plays several program starts inside one test process by creating SingleInstance objects over the
// same temporary directory. The object whose claim() succeeds owns the lock and reports what it
// receives as signals. One whose claim() fails passes its request on through hand_over() or
// hand_over_import(), so the tests claim first, attach signal spies next and send last. Parsing of
// the import option is checked apart from this, as a plain function from arguments to absolute
// paths.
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
        // The check above passes as soon as one raise arrives. The pause gives a wrongly raised
        // second request time to show up as a count of 2.
        QTest::qWait(100);
        QCOMPARE(raised.count(), 1);
    }

    // File names may hold anything a file system allows but a NUL.
    void laterStartWithFiles_handsTheirPathsOverWhole()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path());
        QVERIFY(first.claim());
        QSignalSpy raised(&first, &SingleInstance::raise_requested);
        QSignalSpy imports(&first, &SingleInstance::import_requested);

        // The newline matters most: requests on the socket end with one, so a path sent unescaped
        // would be cut in two.
        const QStringList paths{QStringLiteral("/home/a b/plan \"one\".md"), QStringLiteral("/tmp/line\nbreak.md"),
                                QStringLiteral("/tmp/خطة/计划 ✅.md"), QStringLiteral("/tmp/back\\slash.md")};
        SingleInstance later(dir.path());
        QVERIFY(!later.claim());
        QVERIFY(later.hand_over_import(paths));
        QTRY_COMPARE(imports.count(), 1);
        QCOMPARE(imports.at(0).at(0).toStringList(), paths);
        // An import request is reported only as an import, without a raise signal beside it.
        QCOMPARE(raised.count(), 0);

        // A request that names no file readably asks for nothing.
        for (const QByteArray &garbled : {QByteArray("import"), QByteArray("import []"), QByteArray("import [\"/a"),
                                          QByteArray("import {\"a\":1}"), QByteArray("import [1, \"\"]")}) {
            // A raw socket is used because hand_over_import() takes a list of paths and could not
            // send these: no list, an empty one, one cut short, an object, and a list without a
            // usable name.
            QLocalSocket socket;
            socket.connectToServer(first.server_name());
            QVERIFY(socket.waitForConnected(2000));
            socket.write(garbled + '\n');
            QVERIFY(socket.waitForBytesWritten(2000));
            socket.disconnectFromServer();
        }
        QVERIFY(later.hand_over(SingleInstance::RAISE)); // after the garbled ones, in order
        // That nothing happened cannot be waited for, so the raise serves as a marker. Once it
        // arrives, an import count still at 1 covers the garbled requests too.
        QTRY_COMPARE(raised.count(), 1);
        QCOMPARE(imports.count(), 1);
    }

    void importArguments_areTheFilesAfterTheOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files"); // empty: no import
        const QString app = QStringLiteral("trailwright");
        QTest::newRow("none") << QStringList{app} << QStringList{};
        QTest::newRow("option without files (Open with, nothing chosen)")
            << QStringList{app, QStringLiteral("--import")} << QStringList{};
        // Relative names are resolved against the directory passed in, and absolute ones are
        // tidied: /srv/x/../b.md becomes /srv/b.md.
        QTest::newRow("relative and absolute")
            << QStringList{app, QStringLiteral("--import"), QStringLiteral("plan.md"), QStringLiteral("/srv/x/../b.md")}
            << QStringList{QStringLiteral("/work/here/plan.md"), QStringLiteral("/srv/b.md")};
        QTest::newRow("up to the next option") << QStringList{app, QStringLiteral("--import"), QStringLiteral("a.md"),
                                                              QStringLiteral("--hidden"), QStringLiteral("b.md")}
                                               << QStringList{QStringLiteral("/work/here/a.md")};
        QTest::newRow("after a double dash, dashes are names")
            << QStringList{app, QStringLiteral("--import"), QStringLiteral("--"), QStringLiteral("--odd.md")}
            << QStringList{QStringLiteral("/work/here/--odd.md")};
        QTest::newRow("the preview option is another one")
            << QStringList{app, QStringLiteral("--import-preview"), QStringLiteral("a.md")} << QStringList{};
        QTest::newRow("the program's own name is not the option")
            << QStringList{QStringLiteral("--import"), QStringLiteral("a.md")} << QStringList{};
    }

    void importArguments_areTheFilesAfterTheOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        const std::optional<QStringList> read = import_arguments::files(arguments, QStringLiteral("/work/here"));
        // No files must come back as nullopt, not as an empty list.
        QCOMPARE(read.has_value(), !files.isEmpty());
        if (read)
            QCOMPARE(*read, files);
    }

    void nobodyListening_handOverGivesUp()
    {
        QTemporaryDir dir;
        SingleInstance alone(dir.path());
        // Must come before the call that logs the warning. QtTest also fails the test if the
        // message never appears.
        QTest::ignoreMessage(QtWarningMsg, "Trailwright already runs for this user but does not answer");
        QVERIFY(!alone.hand_over(SingleInstance::RAISE, 200));
    }

    // A crash leaves the lock file (and the socket file) behind.
    void lockOfAProcessThatIsGone_isTakenOver()
    {
        QTemporaryDir dir;
        SingleInstance probe(dir.path());
        // A real second process is needed, so that the lock names a process that has ended. The
        // probe never claims and only supplies the paths.
        const pid_t child = ::fork();
        if (child == 0) {
            QLockFile lock(probe.lock_path());
            ::_exit(lock.tryLock(0) ? 0 : 1); // no unlock: the file stays
        }
        int status = -1;
        // Waiting also reaps the child. Until then its process id still exists, and the lock would
        // look held.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(probe.lock_path()));
        // An ordinary empty file stands in for the socket file, so claim() has to get past both
        // leftovers.
        QFile leftover(probe.server_name());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        SingleInstance next(dir.path());
        QVERIFY(next.claim());
        QSignalSpy raised(&next, &SingleInstance::raise_requested);
        // Winning the lock is not enough: a request that arrives shows the new owner is really
        // listening at the reused path.
        SingleInstance later(dir.path());
        QVERIFY(!later.claim());
        QVERIFY(later.hand_over(SingleInstance::RAISE));
        QTRY_COMPARE(raised.count(), 1);
    }
};

TW_TEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
