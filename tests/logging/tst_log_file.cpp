// The log file a user can send: it rotates at its size limit keeping three files, takes
// lines from any thread without waiting for the disk, is the user's alone, holds the
// lines standard error shows, and never a secret.
#include "testsupport.h"

#include "log.h"
#include "rotating_log_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines a file holds, without the trailing empty one.
QList<QByteArray> lines_of(const QString &path)
{
    QList<QByteArray> lines = read_all(path).split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Standard error goes to a file while this lives; Qt's default message handler writes
// there instead of the test framework's (which prints its own form to standard output).
class StandardErrorCapture final
{
public:
    explicit StandardErrorCapture(const QString &path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        m_test_handler = qInstallMessageHandler(nullptr);
    }
    ~StandardErrorCapture()
    {
        qInstallMessageHandler(m_test_handler);
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

private:
    int m_saved = -1;
    QtMessageHandler m_test_handler = nullptr;
};

} // namespace

class TestLogFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Numbered lines past three files' worth: the newest three files stay, in order,
    // each within the limit (a line more at most), the oldest lines gone.
    void pastItsLimit_keepsThreeFilesDroppingTheOldest()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("state/trailwright");
        const QByteArray filler(90, 'x');
        constexpr int LINES = 36000; // about 3.6 MB
        {
            RotatingLogFile log(folder);
            for (int n = 0; n < LINES; ++n) {
                log.append(QByteArray::number(n).rightJustified(6, '0') + ' ' + filler);
                if (n % 5000 == 0)
                    log.flush(); // keeps the queue below its cap, so that nothing is dropped
            }
        }
        QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names, (QStringList{"trailwright.log", "trailwright.log.1", "trailwright.log.2"}));

        QList<QByteArray> all;
        for (const char *name : {"trailwright.log.2", "trailwright.log.1", "trailwright.log"}) {
            const QString path = folder + '/' + name;
            QVERIFY2(QFileInfo(path).size() <= RotatingLogFile::DEFAULT_MAX_BYTES + filler.size() + 8, name);
            all += lines_of(path);
        }
        QCOMPARE(all.constLast().left(6), QByteArray::number(LINES - 1).rightJustified(6, '0'));
        const int first = all.constFirst().left(6).toInt();
        QVERIFY2(first > 0, "the oldest lines should be gone");
        for (qsizetype i = 0; i < all.size(); ++i)
            QCOMPARE(all.at(i).left(6).toInt(), first + int(i)); // in order, none lost between files
        // The two older files are full: each ended where the next line would not fit.
        QVERIFY(QFileInfo(folder + "/trailwright.log.1").size() > RotatingLogFile::DEFAULT_MAX_BYTES - 200);
    }

    // The folder and its files are the user's alone, whatever the umask; parents that do
    // not exist yet are made.
    void folderAndFiles_areOwnerOnly()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("new/state/trailwright");
        const mode_t umask_before = ::umask(0);
        {
            RotatingLogFile log(folder, 200);
            for (int n = 0; n < 10; ++n)
                log.append(QByteArray(60, 'a' + n));
        }
        ::umask(umask_before);
        const auto mode_of = [](const QString &path) {
            struct stat info = {};
            ::stat(QFile::encodeName(path).constData(), &info);
            return info.st_mode & 0777;
        };
        QCOMPARE(mode_of(folder), mode_t(0700));
        for (const char *name : {"trailwright.log", "trailwright.log.1", "trailwright.log.2"})
            QCOMPARE(mode_of(folder + '/' + name), mode_t(0600));
    }

    // Lines appended from several threads at once all arrive, none cut into another.
    void linesFromManyThreads_allArriveWhole()
    {
        QTemporaryDir dir;
        constexpr int THREADS = 6;
        constexpr int EACH = 2000; // 12 000 lines of 40 bytes: below the queue's cap
        {
            RotatingLogFile log(dir.path());
            std::vector<std::thread> threads;
            for (int t = 0; t < THREADS; ++t) {
                threads.emplace_back([&log, t] {
                    for (int n = 0; n < EACH; ++n)
                        log.append(
                            QStringLiteral("thread %1 line %2 end").arg(t).arg(n, 5, 10, QLatin1Char('0')).toUtf8());
                });
            }
            for (std::thread &thread : threads)
                thread.join();
        }
        const QList<QByteArray> lines = lines_of(dir.filePath("trailwright.log"));
        QCOMPARE(lines.size(), THREADS * EACH);
        static const QRegularExpression whole(QStringLiteral(R"(^thread \d line \d{5} end$)"));
        std::vector<int> next(THREADS, 0);
        for (const QByteArray &line : lines) {
            QVERIFY2(whole.match(QString::fromUtf8(line)).hasMatch(), line.constData());
            const int thread = line.mid(7, 1).toInt();
            QCOMPARE(line.mid(14, 5).toInt(), next[thread]++); // each thread's lines in its order
        }
    }

    // A disk that does not take the bytes (here a pipe nobody reads) never holds up the
    // caller: lines queue up to the cap, the rest are dropped and counted, and all of it
    // is written once the disk moves again.
    void stalledDisk_neverHoldsUpTheCaller()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("trailwright.log");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const QByteArray line(1000, 'z');
        constexpr int LINES = 1500; // 1.5 MB: past the queue's cap
        QByteArray received;
        std::thread reader;
        {
            RotatingLogFile log(dir.path(), 64 * 1024 * 1024); // no rotation in this test
            // Would hang here (and the test time out) if appending waited for the disk.
            for (int n = 0; n < LINES; ++n)
                log.append(line);
            // The disk moves again: the writer's open returns once a reader is there.
            reader = std::thread([&path, &received] {
                QFile fifo(path);
                if (fifo.open(QIODevice::ReadOnly))
                    received = fifo.readAll(); // up to the writer's close
            });
        }
        reader.join();
        const QList<QByteArray> lines = received.split('\n');
        const qsizetype written = lines.count(line);
        QCOMPARE(written, RotatingLogFile::MAX_PENDING_BYTES / line.size()); // what the queue holds
        QVERIFY2(received.contains(QByteArray(QByteArray::number(LINES - written) + " lines of this log were dropped")),
                 received.right(200).constData());
    }

    void logDir_followsXdgStateHome_data()
    {
        QTest::addColumn<QString>("state_home");
        QTest::addColumn<QString>("expected"); // below HOME when it starts with "~"
        QTest::newRow("set") << "/srv/state"
                             << "/srv/state/trailwright";
        QTest::newRow("unset") << ""
                               << "~/.local/state/trailwright";
        QTest::newRow("relative, ignored") << "state"
                                           << "~/.local/state/trailwright";
    }

    void logDir_followsXdgStateHome()
    {
        QFETCH(QString, state_home);
        QFETCH(QString, expected);
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", before); });
        qputenv("XDG_STATE_HOME", state_home.toUtf8());
        if (expected.startsWith('~'))
            expected = QDir::homePath() + expected.mid(1);
        QCOMPARE(logging::log_dir(), expected);
    }

    // What a message says reaches the file as standard error shows it, after the time;
    // a secret in it reaches neither. Lines are never meant to hold one: this is the last
    // guard should one slip through.
    void secretPassedToTheLogger_isAbsentFromFileAndStandardError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("secret"); // empty: the line stays as it is
        QTest::addColumn<QString>("kept");
        const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiI0MiIsInJvbGUiOiJhbm9uIn0."
                                           "k7Vx3pQ9mZ2rT5sW8yB1cN4fH6jL0dG3aE9uI2oP5qR");
        QTest::newRow("bearer header") << "Request failed: Authorization: Bearer Zm9vYmFyLXRva2VuLTEyMzQ1"
                                       << "Zm9vYmFyLXRva2VuLTEyMzQ1"
                                       << "Request failed: Authorization: Bearer";
        QTest::newRow("bare JWT") << "Refresh refused for " + jwt + " by the server" << jwt << "by the server";
        QTest::newRow("apikey header") << "Sent apikey: sb_publishable_4f9a8b7c6d5e to the host"
                                       << "sb_publishable_4f9a8b7c6d5e"
                                       << "to the host";
        QTest::newRow("apikey in a query")
            << "GET https://x.example/rest/v1/topics?apikey=q1w2e3r4t5y6&select=id failed"
            << "q1w2e3r4t5y6"
            << "&select=id failed";
        QTest::newRow("password in JSON") << R"(Backend said {"email":"a@b.c","password":"hunter2hunter2"})"
                                          << "hunter2hunter2"
                                          << R"("email":"a@b.c")";
        QTest::newRow("refresh token field") << "Answer had refresh_token=v1.MjAyNS0wMy0wN1QxNDowMw and more"
                                             << "v1.MjAyNS0wMy0wN1QxNDowMw"
                                             << "and more";
        QTest::newRow("the configured backend key") << "Configured with local-anon-key-0123456789 today"
                                                    << "local-anon-key-0123456789"
                                                    << "today";
        QTest::newRow("the configured AI key") << "AI call sk-ant-api03-testkey-abcdef0123 failed"
                                               << "sk-ant-api03-testkey-abcdef0123"
                                               << "failed";
        QTest::newRow("plain line") << "The token was refused: signed out"
                                    << ""
                                    << "The token was refused: signed out";
    }

    void secretPassedToTheLogger_isAbsentFromFileAndStandardError()
    {
        QFETCH(QString, message);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        qputenv("SUPABASE_KEY", "local-anon-key-0123456789");
        qputenv("ANTHROPIC_API_KEY", "sk-ant-api03-testkey-abcdef0123");
        const auto unset = qScopeGuard([] {
            qunsetenv("SUPABASE_KEY");
            qunsetenv("ANTHROPIC_API_KEY");
        });
        QTemporaryDir dir;
        const QString errors = dir.filePath("stderr.txt");
        {
            StandardErrorCapture capture(errors);
            logging::FileLog log(dir.filePath("log"));
            qCWarning(lc_auth, "%s", qUtf8Printable(message));
            // From another thread too, as the workers log.
            std::thread([&message] { qCInfo(lc_sync, "%s", qUtf8Printable(message)); }).join();
            log.flush();
        }
        const QList<QByteArray> file_lines = lines_of(dir.filePath("log/trailwright.log"));
        const QList<QByteArray> error_lines = lines_of(errors);
        QCOMPARE(file_lines.size(), 2);
        QCOMPARE(error_lines.size(), 2);
        static const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z $)"));
        for (int i = 0; i < 2; ++i) {
            const QByteArray &line = file_lines.at(i);
            const qsizetype gap = line.indexOf(' ');
            QVERIFY2(stamp.match(QString::fromUtf8(line.left(gap + 1))).hasMatch(), line.constData());
            QCOMPARE(line.mid(gap + 1), error_lines.at(i)); // the same line as standard error
            QVERIFY(error_lines.at(i).contains(kept.toUtf8()));
            if (!secret.isEmpty()) {
                QVERIFY2(!line.contains(secret.toUtf8()), line.constData());
                QVERIFY(line.contains("[removed]"));
            }
        }
        QVERIFY(error_lines.at(0).startsWith("trailwright.auth: "));
        QVERIFY(error_lines.at(1).startsWith("trailwright.sync: "));
    }
};

TW_TEST_MAIN(TestLogFile)
#include "tst_log_file.moc"
