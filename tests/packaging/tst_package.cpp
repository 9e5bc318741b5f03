// The Debian package, built with cpack from this build: what it holds and depends on,
// its desktop entry and metainfo, and the program unpacked from it (dpkg -x) starting to
// its sign-in dialog with its own catalogues and icons, handing a second start over to
// the first, and starting and stopping the local backend it ships, also when it is told
// to quit while that backend starts.
#include "cleanup_on_exit.h"
#include "testsupport.h"

#include "app_version.h"
#include "dialogs/local_backend_dialog.h"
#include "local_backend_starter.h"
#include "localbase/local_backend.h"
#include "prefs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <unistd.h>

namespace {

// Both the desktop entry and the metainfo file carry this id as their file name.
constexpr char APP_ID[] = "app.trailwright.Trailwright";

// Runs a program to its end; its exit code (-1: did not start or end in time).
int run(const QString &program, const QStringList &args, QByteArray *out = nullptr, int limit_ms = 60000)
{
    // The error channel is folded into the output, so a failing tool's own message reaches the
    // caller through `out`.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // `limit_ms` bounds only the wait for the end; the start has Qt's default limit. On failure
    // `out` is left as it was.
    if (!process.waitForStarted() || !process.waitForFinished(limit_ms)) {
        // Killed and then waited for, so that no child is still running when the QProcess goes out
        // of scope.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAll();
    // A crash also gives -1, so a result of 0 always means a normal, successful end.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The folder the backend of the data folder `data` keeps its cluster and the server's
// files in: the data folder itself, or for root the postgres user's folder named after it
// (as localbase.sh makes it).
QString backend_state_dir(const QString &data)
{
    if (::geteuid() != 0)
        return data;
    const QByteArray key = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return "/var/lib/trailwright-localbase/" + QString::fromLatin1(key);
}

// The live processes whose command line names one of `folders` or a path inside one: the
// localbase server (--jwt-secret-file <state>/jwt_secret), the PostgreSQL postmaster of
// the cluster (-D <state>/pg) and the script while it runs (--data <data>). Read from
// /proc, each as "<pid> <command line>".
QStringList processes_using(const QStringList &folders)
{
    QStringList found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QByteArray status = stat.readAll();
        const qsizetype name_end = status.lastIndexOf(')');
        if (name_end < 0 || status.mid(name_end + 2, 1) == "Z")
            continue; // ended, not yet collected by its parent
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        const bool uses = std::any_of(args.begin(), args.end(), [&folders](const QByteArray &arg) {
            const QString text = QString::fromUtf8(arg);
            return std::any_of(folders.begin(), folders.end(), [&text](const QString &folder) {
                return text == folder || text.startsWith(folder + '/');
            });
        });
        if (uses) {
            QStringList shown;
            for (const QByteArray &arg : args)
                shown << QString::fromUtf8(arg);
            found << entry + " " + shown.join(' ').trimmed();
        }
    }
    return found;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPackage final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_deb;
    QString m_root; // the package unpacked

    // Plain joining: `path` must be absolute as in the installed system, with its leading slash.
    QString in_root(const QString &path) const { return m_root + path; }

    // A fresh home and runtime folder for one start of the unpacked program.
    QProcessEnvironment program_env(const QString &home, const QString &locale) const
    {
        QDir().mkpath(home + "/.config/trailwright");
        QFile settings(home + "/.config/trailwright/settings.json");
        if (settings.open(QIODevice::WriteOnly))
            settings.write(QJsonDocument(QJsonObject{{"locale", locale}}).toJson());
        QDir().mkpath(home + "/run");
        QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_STATE_HOME", home + "/.local/state");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // A configured project: the sign-in shows without the local backend.
        env.insert("SUPABASE_URL", "http://127.0.0.1:9");
        env.insert("SUPABASE_KEY", "key");
        env.remove("TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW");
        return env;
    }

    // Reads from the unpacked package, not from the source tree. A missing file, broken JSON, an
    // unknown key or a value that is not a string all give an empty string, so callers have to
    // tell that from a real text.
    QString catalogue_text(const QString &locale, const QString &key) const
    {
        QFile file(in_root("/usr/share/trailwright/locales/" + locale + ".json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(key).toString();
    }

private Q_SLOTS:
    // Qt Test runs this before the tests and skips them all if it fails, so they can rely on
    // `m_deb` and `m_root` being set.
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        const QString build = qEnvironmentVariable("TW_BINARY_DIR");
        const QString out = m_work.filePath("out");
        QByteArray log;
        // The package is written below the temporary folder, and packing gets six minutes instead
        // of the usual one.
        QCOMPARE(run("cpack", {"-G", "DEB", "-B", out, "--config", build + "/CPackConfig.cmake"}, &log, 360000), 0);
        const QStringList debs = QDir(out).entryList({"trailwright_*.deb"}, QDir::Files);
        // The folder is new, so a single match is the package just built and never one left from
        // an earlier run.
        QCOMPARE(debs.size(), 1);
        m_deb = out + "/" + debs.first();
        m_root = m_work.filePath("root");
        // `dpkg -x` only unpacks the files: it needs no root rights, runs no maintainer scripts
        // and leaves the system's package database alone.
        QCOMPARE(run("dpkg", {"-x", m_deb, m_root}), 0);
    }

    void package_holdsTheProgramItsFilesAndDependencies()
    {
        QByteArray listing;
        QCOMPARE(run("dpkg-deb", {"-c", m_deb}, &listing), 0);
        QStringList paths;
        for (const QByteArray &line : listing.split('\n')) {
            const qsizetype at = line.indexOf(" ./");
            if (at >= 0)
                paths.append(QString::fromUtf8(line.mid(at + 2)).section(" -> ", 0, 0));
        }
        QStringList expected{"/usr/bin/trailwright",
                             "/usr/lib/trailwright/localbase",
                             "/usr/lib/trailwright/localbase.sh",
                             "/usr/lib/trailwright/require.sh",
                             "/usr/share/trailwright/localbase/bootstrap.sql",
                             "/usr/share/trailwright/assets/icons/app_icon.png",
                             "/usr/share/trailwright/assets/icons/check.svg",
                             QString("/usr/share/applications/%1.desktop").arg(APP_ID),
                             QString("/usr/share/metainfo/%1.metainfo.xml").arg(APP_ID),
                             "/usr/share/icons/hicolor/scalable/apps/trailwright.svg"};
        for (const int size : {16, 24, 32, 48, 64, 128, 256, 512})
            expected.append(QString("/usr/share/icons/hicolor/%1x%1/apps/trailwright.png").arg(size));
        const QDir sources(testsupport::source_path("src/locales"));
        for (const QString &catalogue : sources.entryList({"*.json"}, QDir::Files))
            expected.append("/usr/share/trailwright/locales/" + catalogue);
        for (const QString &migration : QDir(testsupport::source_path("backend/migrations")).entryList({"*.sql"}))
            expected.append("/usr/share/trailwright/localbase/migrations/" + migration);
        for (const QString &path : std::as_const(expected))
            QVERIFY2(paths.contains(path), qPrintable(path + " is missing"));
        // The program alone in bin: no test, tool or benchmark came along.
        QCOMPARE(paths.filter(QRegularExpression("^/usr/bin/.")), QStringList{"/usr/bin/trailwright"});
        QVERIFY(QFileInfo(in_root("/usr/lib/trailwright/localbase.sh")).isExecutable());

        QByteArray fields;
        QCOMPARE(run("dpkg-deb", {"-f", m_deb, "Package", "Version", "Depends", "Recommends"}, &fields), 0);
        const QString text = QString::fromUtf8(fields);
        QVERIFY(text.contains("Package: trailwright\n"));
        QVERIFY(text.contains("Version: " + QString::fromLatin1(app_version::TEXT) + "\n"));
        // Computed from what the binaries link, plus what is loaded or run.
        for (const char *dependency :
             {"libqt6widgets6", "libqt6svg6", "libqt6websockets6", "libcurl4", "libpq5", "qt6-qpa-plugins", "curl"})
            QVERIFY2(text.section("Depends:", 1, 1).section('\n', 0, 0).contains(dependency), dependency);
        QVERIFY(text.section("Recommends:", 1, 1).contains("postgresql"));
    }

    void shippedDesktopEntryAndMetainfo_validate()
    {
        const QString desktop = in_root(QString("/usr/share/applications/%1.desktop").arg(APP_ID));
        QByteArray out;
        QVERIFY2(run("desktop-file-validate", {desktop}, &out) == 0, out.constData());
        QVERIFY2(!out.contains("error"), out.constData());
        QVERIFY2(run("appstreamcli",
                     {"validate", "--no-net", in_root(QString("/usr/share/metainfo/%1.metainfo.xml").arg(APP_ID))},
                     &out) == 0,
                 out.constData());

        QFile file(desktop);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        QVERIFY(lines.contains("Categories=Education;Office;"));
        // The window's class is the application's name, the same in every catalogue.
        QVERIFY(lines.contains("StartupWMClass=Trailwright"));
        for (const QString &locale : QDir(in_root("/usr/share/trailwright/locales")).entryList({"*.json"}))
            QCOMPARE(catalogue_text(locale.chopped(5), "APP_NAME"), QStringLiteral("Trailwright"));
        QVERIFY(lines.contains("Icon=trailwright"));
        // A file manager's "Open with" hands Markdown files to the preview of an import.
        QVERIFY(lines.contains("MimeType=text/markdown;"));
        QVERIFY(lines.contains("Exec=trailwright --import %F"));
    }

    // project(VERSION) is the one place the version is set: the metainfo's newest release
    // is the version the program compares offered updates against and the package carries.
    void shippedMetainfo_newestReleaseIsThisVersion()
    {
        QFile file(in_root(QString("/usr/share/metainfo/%1.metainfo.xml").arg(APP_ID)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString newest;
        while (newest.isEmpty() && !xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("release"))
                newest = xml.attributes().value(QLatin1String("version")).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(newest, QString::fromLatin1(app_version::TEXT));
    }

    // Qt Test calls this first and then runs the test of the same name once for each row.
    void unpackedProgram_startsToSignIn_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }

    void unpackedProgram_startsToSignIn()
    {
        QFETCH(QString, locale);
        QProcess program;
        QProcessEnvironment env = program_env(m_work.filePath("home-" + locale), locale);
        // Lets the program end by itself once its first window is up; otherwise the wait below
        // would run into its limit.
        env.insert("TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW", "1");
        program.setProcessEnvironment(env);
        // Started away from the source tree, so that relative paths cannot find files there.
        program.setWorkingDirectory(m_work.path());
        program.start(in_root("/usr/bin/trailwright"), {});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split('\n');
        const QString title = catalogue_text(locale, "AUTH_SIGNIN_ACTION");
        // With an empty title the next check would be satisfied by a bare " ms: ".
        QVERIFY(!title.isEmpty());
        // The program's output is read by position: first the time and window title, then the
        // three folders. `value` gives an empty string for a line that is not there, so short
        // output fails the check instead of crashing.
        QVERIFY2(lines.value(0).endsWith(" ms: " + title), qPrintable(lines.value(0)));
        // Its own files, not the source tree's.
        QCOMPARE(lines.value(1), "locales: " + in_root("/usr/share/trailwright/locales"));
        QCOMPARE(lines.value(2), "icons: " + in_root("/usr/share/trailwright/assets/icons"));
        QCOMPARE(lines.value(3), "local backend: " + in_root("/usr/lib/trailwright"));
    }

    void secondStart_bringsTheFirstToTheFront()
    {
        const QString home = m_work.filePath("home-twice");
        QProcessEnvironment env = program_env(home, "en");
        env.insert("QT_LOGGING_RULES", "trailwright.ui.info=true");
        QProcess first;
        testsupport::end_with_test(first, SIGTERM);
        first.setProcessEnvironment(env);
        first.setWorkingDirectory(m_work.path());
        first.start(in_root("/usr/bin/trailwright"), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(home + "/run").entryList({"trailwright-*.socket"}, QDir::System).isEmpty(),
                                 30000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(in_root("/usr/bin/trailwright"), {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += first.readAllStandardError()).contains("A later start asked for the window"),
                                 10000);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // A logout or `kill` ends the program like Quit: the backend it started does not
    // outlive it.
    void terminatedProgram_stopsTheBackendItStarted()
    {
        const QString home = m_work.filePath("home-terminated");
        QProcessEnvironment env = program_env(home, "en");
        env.remove("SUPABASE_URL"); // no project configured: the shipped backend starts
        env.remove("SUPABASE_KEY");
        const QString data = home + "/.local/share/trailwright/localbase";
        const testsupport::CleanupOnAnyExit destroy(in_root("/usr/lib/trailwright/localbase.sh"),
                                                    {"destroy", "--data", data});
        QProcess program;
        // Ended as a logout would end it, so it stops what it started.
        testsupport::end_with_test(program, SIGTERM);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_work.path());
        program.start(in_root("/usr/bin/trailwright"), {});
        QVERIFY(program.waitForStarted());

        QString url;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(data + "/env");
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const QString text = QString::fromUtf8(file.readAll());
                const qsizetype at = text.indexOf("SUPABASE_URL=");
                if (at < 0)
                    return false;
                url = text.mid(at + 13).section('\n', 0, 0).trimmed();
                return run("curl", {"-fsS", "-o", "/dev/null", "--max-time", "2", url + "/health"}) == 0;
            }(),
            90000);
        QCOMPARE(program.state(), QProcess::Running);

        program.terminate(); // SIGTERM
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(run("curl", {"-fsS", "-o", "/dev/null", "--max-time", "2", url + "/health"}) != 0);
    }

    // Told to quit while the backend starts, the program lets the start finish, stops what
    // it brought up and ends with status 0: nothing of the backend outlives it, whether
    // the signal comes before the database exists, or once PostgreSQL runs and the
    // server does not answer yet.
    void terminatedWhileTheBackendStarts_leavesNoBackendRunning_data()
    {
        QTest::addColumn<bool>("once_postgres_runs");
        QTest::newRow("as the start begins") << false;
        QTest::newRow("once PostgreSQL runs") << true;
    }

    void terminatedWhileTheBackendStarts_leavesNoBackendRunning()
    {
        QFETCH(bool, once_postgres_runs);
        const QString home = m_work.filePath(QString("home-quit-%1").arg(once_postgres_runs));
        QProcessEnvironment env = program_env(home, "en");
        env.remove("SUPABASE_URL"); // no project configured: the shipped backend starts
        env.remove("SUPABASE_KEY");
        const QString data = home + "/.local/share/trailwright/localbase";
        const QString state = backend_state_dir(data);
        const testsupport::CleanupOnAnyExit destroy(in_root("/usr/lib/trailwright/localbase.sh"),
                                                    {"destroy", "--data", data});
        QProcess program;
        testsupport::end_with_test(program, SIGTERM);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_work.path());
        program.start(in_root("/usr/bin/trailwright"), {});
        QVERIFY(program.waitForStarted());

        // A fresh home: the start makes the data folder, then the database (seconds).
        if (once_postgres_runs)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(state + "/pg/postmaster.pid"), 90000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(data).isDir(), 30000);
        QVERIFY2(!QFile::exists(data + "/env"), "the backend was up before the signal");
        QCOMPARE(program.state(), QProcess::Running);

        program.terminate(); // SIGTERM
        QVERIFY(program.waitForFinished(120000));
        const QByteArray said = program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, said.constData());
        const QStringList left = processes_using({data, state});
        QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));

        // The program's log file holds what standard error showed.
        const QByteArray log = read_file(home + "/.local/state/trailwright/trailwright.log");
        QVERIFY(log.contains("Quitting while the local backend starts"));
        QVERIFY(said.contains("Quitting while the local backend starts"));
    }

    // Closing the starting window is quitting too: the start runs to its end and the
    // starter stops the backend when it goes.
    void closingTheStartingWindow_stopsTheBackendOnceUp()
    {
        const QString data = m_work.filePath("localbase-closed");
        local_backend::Setup setup{.script = in_root("/usr/lib/trailwright/localbase.sh"),
                                   .server = in_root("/usr/lib/trailwright/localbase"),
                                   .schema_dir = in_root("/usr/share/trailwright/localbase"),
                                   .data_dir = data,
                                   .extra_args = {"--test-mode"}};
        const testsupport::CleanupOnAnyExit destroy(setup.script, {"destroy", "--data", data});
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, &closer, [&closer] {
            auto *dialog = qobject_cast<LocalBackendDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            closer.stop();
            // Escape does not end it; closing the window does.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            dialog->close();
        });
        closer.start();
        const QByteArray url_before = qgetenv("SUPABASE_URL");
        {
            LocalBackendStarter starter(setup);
            QCOMPARE(starter.run(), LocalBackendStarter::Outcome::Quit);
            QCOMPARE(qgetenv("SUPABASE_URL"), url_before); // nobody is pointed at it
            QVERIFY(QFile::exists(data + "/env"));         // the start ran to its end
        }
        const QStringList left = processes_using({data, backend_state_dir(data)});
        QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
    }

    void shippedLocalBackend_startsAndStops()
    {
        local_backend::Setup setup{.script = in_root("/usr/lib/trailwright/localbase.sh"),
                                   .server = in_root("/usr/lib/trailwright/localbase"),
                                   .schema_dir = in_root("/usr/share/trailwright/localbase"),
                                   .data_dir = m_work.filePath("localbase"),
                                   .extra_args = {"--test-mode"}};

        // Without PostgreSQL the user is told how to install it or to configure a project.
        qputenv("LOCALBASE_PGBIN", m_work.filePath("no-postgres").toUtf8());
        const local_backend::StartResult missing = local_backend::start(setup);
        qunsetenv("LOCALBASE_PGBIN");
        QCOMPARE(int(missing.outcome), int(local_backend::Outcome::PostgresMissing));
        const QString told = LocalBackendStarter::problem_text(missing);
        QVERIFY(told.contains("sudo apt install postgresql"));
        QVERIFY(told.contains(prefs::config_dir() + "/.env"));

        const testsupport::CleanupOnAnyExit destroy(setup.script, {"destroy", "--data", setup.data_dir});
        const local_backend::StartResult started = local_backend::start(setup);
        QCOMPARE(int(started.outcome), int(local_backend::Outcome::Started));
        QVERIFY(started.url.startsWith("http://127.0.0.1:"));
        QVERIFY(!started.key.isEmpty());
        QCOMPARE(run("curl", {"-fsS", "-o", "/dev/null", started.url + "/health"}), 0);
        QVERIFY(local_backend::stop(setup));
        QVERIFY(run("curl", {"-fsS", "-o", "/dev/null", "--max-time", "2", started.url + "/health"}) != 0);
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output must be included here, after the class
// definition.
TW_TEST_MAIN(TestPackage)
#include "tst_package.moc"
