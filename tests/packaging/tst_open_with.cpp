// "Open with Trailwright": the program started with --import FILE… opens the import's
// summary for those files, in the running program when there is one (a later start hands
// them over, as absolute paths, and ends) or in itself once the stored session shows its
// data. Two real processes of the built program against the local backend.
#include "cleanup_on_exit.h"
#include "test_users.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

QString program()
{
    return qEnvironmentVariable("TW_BINARY_DIR") + QStringLiteral("/src/app/trailwright");
}

} // namespace

class TestOpenWith final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    // The environment of a start: the test's home (with the session file of its signed-in
    // account) and a runtime folder of its own, so the two starts find each other.
    QProcessEnvironment start_env(const QString &runtime) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("trailwright.ui.info=true"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        return env;
    }

    QString make_runtime(const QString &name) const
    {
        const QString runtime = m_work.filePath(name);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return runtime;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable(program()));
        testsupport::sign_up_user(); // its session file is what both starts find
        QFile plan(m_work.filePath(QStringLiteral("plan.md")));
        QVERIFY(plan.open(QIODevice::WriteOnly));
        plan.write("# Week one\n\n- [ ] Read the chapter\n- [x] Watch the talk\n");
    }

    void laterStart_handsItsFilesToTheRunningProgramsImport()
    {
        const QString runtime = make_runtime(QStringLiteral("run-later"));
        QProcess first;
        testsupport::end_with_test(first, SIGTERM);
        first.setProcessEnvironment(start_env(runtime));
        first.start(program(), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(runtime).entryList({QStringLiteral("trailwright-*.socket")}, QDir::System).isEmpty(), 30000);

        // Started in the file's folder with a relative name, as a shell would: the running
        // program, elsewhere, still finds the file.
        QProcess later;
        later.setProcessEnvironment(start_env(runtime));
        later.setWorkingDirectory(m_work.path());
        later.start(program(), {QStringLiteral("--import"), QStringLiteral("plan.md")});
        QVERIFY(later.waitForFinished(30000));
        QCOMPARE(later.exitCode(), 0);

        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (said += first.readAllStandardError()).contains("Asking before anything is added: Import checklist"),
            said.constData(), 30000);
        QVERIFY(said.contains("A later start asked to import 1 file(s)"));
        QVERIFY2(!said.contains("could not be used"), said.constData());
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    void firstStartWithFiles_opensTheImportOnceSignedIn()
    {
        const QString runtime = make_runtime(QStringLiteral("run-first"));
        QProcess first;
        testsupport::end_with_test(first, SIGTERM);
        first.setProcessEnvironment(start_env(runtime));
        first.start(program(), {QStringLiteral("--import"), m_work.filePath(QStringLiteral("plan.md"))});
        QVERIFY(first.waitForStarted());
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (said += first.readAllStandardError()).contains("Asking before anything is added: Import checklist"),
            said.constData(), 30000);
        QVERIFY2(!said.contains("could not be used"), said.constData());
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }
};

TW_TEST_MAIN(TestOpenWith)
#include "tst_open_with.moc"
