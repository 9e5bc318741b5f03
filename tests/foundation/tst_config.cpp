/*
 * Checks how settings reach the program from .env files and how preferences are kept in a JSON
 * file. The .env tests write a small file, run the loader and then read the process environment,
 * since that is where accepted values end up. The preference tests put raw bytes at the settings
 * path, go through the prefs calls and look at what is on disk afterwards. The environment, the
 * current folder and the config folder are shared by the whole process, so tests clear a variable
 * before loading and put the current folder back before comparing.
 */
#include "config.h"
#include "log_capture.h"
#include "prefs.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

class TestConfig final : public QObject
{
    Q_OBJECT

private:
    // Writes the content as .env in the given folder, replacing an earlier one, and returns its
    // path. The QFile is closed when it goes out of scope, so the bytes are on disk before a
    // caller hands the path to the loader. The caller's QTemporaryDir must stay alive meanwhile,
    // because its destructor deletes the folder.
    static QString write_file(const QTemporaryDir &dir, const QByteArray &content)
    {
        const QString path = dir.filePath(QStringLiteral(".env"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        return path;
    }

private Q_SLOTS:
    // One name is set beforehand and the other is unset, and the file offers both. Only the unset
    // one may take the file's value, and the load still reports true although it left the other
    // alone.
    void dotenv_neverOverridesTheEnvironment()
    {
        QTemporaryDir dir;
        qputenv("TW_TEST_SET", "from-environment");
        qunsetenv("TW_TEST_UNSET");
        QVERIFY(config::load_dotenv(write_file(dir, "TW_TEST_SET=from-file\nTW_TEST_UNSET=from-file\n"),
                                    {"TW_TEST_SET", "TW_TEST_UNSET"}));
        QCOMPARE(qEnvironmentVariable("TW_TEST_SET"), QStringLiteral("from-environment"));
        QCOMPARE(qEnvironmentVariable("TW_TEST_UNSET"), QStringLiteral("from-file"));
    }

    // Each row is one raw line assigning V and the value expected after parsing. The quoted rows
    // show that quotes are stripped and that a # inside them is kept, while the unquoted "V=value
    // # note" ends at "value". Only the first equals sign splits, so "V=a=b==" gives "a=b==".
    void dotenv_syntax_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("V=https://x.supabase.co") << "https://x.supabase.co";
        QTest::newRow("double quotes") << QByteArray("V=\"a b\"") << "a b";
        QTest::newRow("single quotes") << QByteArray("V='a#b'") << "a#b";
        QTest::newRow("spaces around") << QByteArray("  V = value  ") << "value";
        QTest::newRow("export prefix") << QByteArray("export V=value") << "value";
        QTest::newRow("equals in value") << QByteArray("V=a=b==") << "a=b==";
        QTest::newRow("trailing comment") << QByteArray("V=value # note") << "value";
        QTest::newRow("empty value") << QByteArray("V=") << "";
        QTest::newRow("CRLF line end") << QByteArray("V=value\r") << "value";
    }
    void dotenv_syntax()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        qunsetenv("V");
        // The line under test sits between a comment, a blank line, a line with no equals sign and
        // one with an empty name. All of these must be passed over without stopping the load. The
        // "\n" added here turns the row ending in \r into a real CRLF ending.
        QVERIFY(config::load_dotenv(write_file(dir, "# comment\n\n" + line + "\nnot a pair\n=x\n"), {"V"}));
        // qEnvironmentVariable returns an empty string for an unset name too, so without this
        // check the "empty value" row would pass even if V had never been set.
        QVERIFY(qEnvironmentVariableIsSet("V"));
        QCOMPARE(qEnvironmentVariable("V"), expected);
    }

    // A missing file is reported through the return value: false, with nothing thrown.
    void dotenv_missingFileIsNotAnError()
    {
        QVERIFY(!config::load_dotenv(QStringLiteral("/nonexistent/.env"), config::APP_SETTINGS));
    }

    void settings_readFromDotenvInTheCurrentFolder()
    {
        QTemporaryDir dir;
        write_file(dir, "SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_KEY=anon-key\n");
        qunsetenv("SUPABASE_URL");
        // The key is given both here and in the file, while the URL is given only in the file. One
        // load therefore shows both the fallback to the file and the precedence of the
        // environment.
        qputenv("SUPABASE_KEY", "environment-key");
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const config::Settings settings = config::load_settings();
        // The folder is restored before the comparisons, because a failing QCOMPARE returns at
        // once and would leave later tests running in a temporary folder that is then deleted.
        QDir::setCurrent(old);
        QCOMPARE(settings.supabase_url, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(settings.supabase_key, QStringLiteral("environment-key"));
    }

    // A .env in whatever folder the app is started from is not the user's own: it may name
    // the backend and the user's AI key, nothing that redirects the key or reaches the
    // programs the app starts. The user's config folder may set the app's own settings.
    void dotenv_whatEachPlaceMaySet_data()
    {
        QTest::addColumn<bool>("config_folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("taken");
        // The rows starting with "working" plant the file in the current folder, those starting
        // with "config" in the user's config folder. The AI address is refused from the first and
        // taken from the second; proxy and loader names are refused from both.
        QTest::newRow("working: backend address") << false << QByteArray("SUPABASE_URL") << true;
        QTest::newRow("working: backend key") << false << QByteArray("SUPABASE_KEY") << true;
        QTest::newRow("working: AI key") << false << QByteArray("ANTHROPIC_API_KEY") << true;
        QTest::newRow("working: AI address") << false << QByteArray("ANTHROPIC_BASE_URL") << false;
        QTest::newRow("working: update endpoint") << false << QByteArray("TRAILWRIGHT_UPDATE_ENDPOINT") << false;
        QTest::newRow("working: proxy") << false << QByteArray("https_proxy") << false;
        QTest::newRow("working: loader") << false << QByteArray("LD_PRELOAD") << false;
        QTest::newRow("config: AI address") << true << QByteArray("ANTHROPIC_BASE_URL") << true;
        QTest::newRow("config: update endpoint") << true << QByteArray("TRAILWRIGHT_UPDATE_ENDPOINT") << true;
        QTest::newRow("config: terms link") << true << QByteArray("TRAILWRIGHT_TERMS_URL") << true;
        QTest::newRow("config: proxy") << true << QByteArray("http_proxy") << false;
        QTest::newRow("config: loader") << true << QByteArray("LD_PRELOAD") << false;
    }
    void dotenv_whatEachPlaceMaySet()
    {
        QFETCH(bool, config_folder);
        QFETCH(QByteArray, name);
        QFETCH(bool, taken);
        QTemporaryDir working;
        // Only one of the two places gets a .env. In the config rows the current folder is an
        // empty temporary one, so a value that appears can only have come from the config folder.
        const QString folder = config_folder ? prefs::config_dir() : working.path();
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/.env"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(name + "=/planted/value\n");
        file.close();
        // Cleared first, since a variable that was already set would count as taken whatever the
        // loader did.
        qunsetenv(name.constData());
        const QString old = QDir::currentPath();
        QDir::setCurrent(working.path());
        config::load_settings();
        QDir::setCurrent(old);
        // Removed in every row, before the comparison can return early, so that a file planted by
        // a config row is not picked up by the next one.
        QFile::remove(prefs::config_dir() + QStringLiteral("/.env"));
        const bool was_taken = qEnvironmentVariableIsSet(name.constData());
        qunsetenv(name.constData());
        QCOMPARE(was_taken, taken);
    }

    // When the app is started inside the config folder, the same .env is both the working and the
    // config file. The wider rules must win: ANTHROPIC_BASE_URL, refused from any other working
    // folder, is taken here.
    void dotenv_configFolderAsWorkingFolder_isTrusted()
    {
        QDir().mkpath(prefs::config_dir());
        QFile file(prefs::config_dir() + QStringLiteral("/.env"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("ANTHROPIC_BASE_URL=http://127.0.0.1:9\n");
        file.close();
        qunsetenv("ANTHROPIC_BASE_URL");
        const QString old = QDir::currentPath();
        QDir::setCurrent(prefs::config_dir());
        config::load_settings();
        QDir::setCurrent(old);
        file.remove();
        QCOMPARE(qEnvironmentVariable("ANTHROPIC_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        qunsetenv("ANTHROPIC_BASE_URL");
    }

    void preferences_mergeKeepsOtherKeysWithIndentTwo()
    {
        QDir().mkpath(prefs::config_dir());
        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"locale":"de","last_update_check":"2026-01-02 03:04 UTC","nested":{"a":[1,2]}})");
        file.close();
        prefs::set(prefs::THEME, QStringLiteral("dark"));
        // The same QFile object is opened again by name, so it reads whatever prefs::set left at
        // that path.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        const QJsonObject object = QJsonDocument::fromJson(written).object();
        QCOMPARE(object.value(QStringLiteral("locale")).toString(), QStringLiteral("de"));
        QCOMPARE(object.value(QStringLiteral("last_update_check")).toString(), QStringLiteral("2026-01-02 03:04 UTC"));
        QCOMPARE(object.value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
        // The quote must follow exactly two spaces after the line break, so an indent of four
        // would not match. The key "a" lies one level deeper and therefore has four.
        QVERIFY(written.contains("\n  \"locale\": \"de\""));
        QVERIFY(written.contains("\n    \"a\": ["));
    }

    void preferences_unreadableFileCountsAsEmptyAndFolderIsCreated()
    {
        QDir(prefs::config_dir()).removeRecursively();
        QCOMPARE(prefs::read_settings(), QJsonObject{});
        prefs::set(prefs::THEME, QStringLiteral("light"));
        QCOMPARE(prefs::read_settings().value(QStringLiteral("theme")).toString(), QStringLiteral("light"));
        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This is valid JSON but not an object, so it counts as empty: after the next write the
        // file holds only "locale", and the "light" theme stored earlier is not in it.
        file.write("[\"not an object\"]");
        file.close();
        prefs::set(prefs::LOCALE, QStringLiteral("fr"));
        QCOMPARE(prefs::read_settings().keys(), QStringList{QStringLiteral("locale")});
    }

    // A file the app can't read may still hold every key the user set: the next write
    // keeps it aside, byte for byte, instead of replacing it with one key.
    void preferences_corruptFile_isKeptAsideBeforeTheNextWrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The trailing comma and the missing brace make the parser fail, whereas the array row
        // parses but holds no keys. Both kinds must be kept aside.
        QTest::newRow("cut short") << QByteArray(R"({"theme":"dark","locale":"de",)");
        QTest::newRow("not JSON") << QByteArray("theme = dark\n");
        QTest::newRow("array") << QByteArray(R"(["theme","dark"])");
    }
    void preferences_corruptFile_isKeptAsideBeforeTheNextWrite()
    {
        QFETCH(QByteArray, content);
        // Clears the whole folder, because files set aside by an earlier row would otherwise be
        // counted below.
        QDir(prefs::config_dir()).removeRecursively();
        QDir().mkpath(prefs::config_dir());
        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        LogCapture log;
        prefs::set(prefs::LOCALE, QStringLiteral("fr"));
        // The second write finds the valid file left by the first. It must not set anything aside
        // again, which is why exactly one kept file and one log line are expected.
        prefs::set(prefs::THEME, QStringLiteral("light"));

        const QStringList aside = QDir(prefs::config_dir()).entryList({QStringLiteral("settings.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(prefs::config_dir()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        QCOMPARE(log.lines_of("trailwright.config").size(), 1);
        // The log line has to name the kept file, so that a user can find the old settings again.
        QVERIFY(log.lines_of("trailwright.config").first().contains(aside.first()));
        const QJsonObject now = prefs::read_settings();
        QCOMPARE(now.value(QStringLiteral("locale")).toString(), QStringLiteral("fr"));
        QCOMPARE(now.value(QStringLiteral("theme")).toString(), QStringLiteral("light"));
    }
};

TW_TEST_MAIN(TestConfig)
#include "tst_config.moc"
