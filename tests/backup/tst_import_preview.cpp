// `trailwright --import-preview` as a script runs it: the real program, no display, no
// backend, its JSON on standard output.
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Run
{
    // Stays -1 when the program does not start or finish, so such a run cannot pass for the 0 or 1
    // the tests expect.
    int status = -1;
    QByteArray out;
};

Run preview(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display and without a backend, the command still answers.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The xcb platform cannot start without a display, so a command that tried to open one would
    // fail here.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Points at this machine, so a run cannot reach a real backend.
    environment.insert(QStringLiteral("SUPABASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    process.setProcessEnvironment(environment);
    // TW_BINARY_DIR has to be set to the build folder, or the program is not found and the result
    // is the default Run.
    process.start(qEnvironmentVariable("TW_BINARY_DIR") + QStringLiteral("/src/app/trailwright"),
                  QStringList{QStringLiteral("--import-preview")} + arguments);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput()};
}

// The file is closed when the QFile goes out of scope, so the bytes are on disk before the program
// is started.
QString write_file(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

class TestImportPreview final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneFile_printsItsTopicsStepsAndSubSteps()
    {
        // Removes its folder when it is destroyed, so it has to outlive both runs below.
        QTemporaryDir dir;
        const QString path =
            write_file(dir, QStringLiteral("plan.md"),
                       "# Plan \"A\"\n## One\n- [ ] Read (45 min)\n  - [x] part 1\n## Two\n- [x] Write\n");
        const Run run = preview({path});
        QCOMPARE(run.status, 0);
        const QByteArray expected = "[{\"file\": \"" + path.toUtf8() +
                                    "\", \"topics\": [{\"name\": \"Plan \\\"A\\\"\", \"steps\": ["
                                    "{\"title\": \"Read\", \"done\": false, \"minutes\": 45, \"substeps\": "
                                    "[{\"title\": \"part 1\", \"done\": true}]},"
                                    "{\"title\": \"Write\", \"done\": true, \"minutes\": null, \"substeps\": []}]}]}]";
        // Malformed JSON parses to a null document, and two null documents are equal; without this
        // check a typo above could match broken output.
        QVERIFY(!QJsonDocument::fromJson(expected).isNull());
        // Comparing parsed documents leaves spacing and the order of keys free.
        QCOMPARE(QJsonDocument::fromJson(run.out), QJsonDocument::fromJson(expected));

        // Two sections with two steps are not split by default, so the option alone brings the two
        // topics.
        const Run split = preview({QStringLiteral("--per-section"), path});
        QCOMPARE(split.status, 0);
        QJsonArray topics = QJsonDocument::fromJson(split.out).array().first()[QLatin1String("topics")].toArray();
        QCOMPARE(topics.size(), 2);
        QCOMPARE(topics.at(0)[QLatin1String("name")].toString(), QStringLiteral("One"));
        QCOMPARE(topics.at(1)[QLatin1String("name")].toString(), QStringLiteral("Two"));
    }

    void unreadableFile_isNamedAndTheStatusSaysSo()
    {
        QTemporaryDir dir;
        const QString good = write_file(dir, QStringLiteral("good.md"), "- [ ] one\n");
        // Only the path is made; no file is written there.
        const QString missing = dir.filePath(QStringLiteral("missing.md"));
        const Run run = preview({good, missing});
        // One failed file sets the status, yet the good one is still printed, and the entries keep
        // the order of the arguments.
        QCOMPARE(run.status, 1);
        const QJsonArray files = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0)[QLatin1String("topics")].toArray().size(), 1);
        QCOMPARE(files.at(1)[QLatin1String("file")].toString(), missing);
        QVERIFY(!files.at(1)[QLatin1String("error")].toString().isEmpty());
    }
};

TW_TEST_MAIN(TestImportPreview)
#include "tst_import_preview.moc"
