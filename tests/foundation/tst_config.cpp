#include "config.h"
#include "prefs.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

class TestConfig final : public QObject
{
    Q_OBJECT

private:
    static QString write_file(const QTemporaryDir &dir, const QByteArray &content)
    {
        const QString path = dir.filePath(QStringLiteral(".env"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        return path;
    }

private Q_SLOTS:
    void dotenv_neverOverridesTheEnvironment()
    {
        QTemporaryDir dir;
        qputenv("TW_TEST_SET", "from-environment");
        qunsetenv("TW_TEST_UNSET");
        QVERIFY(config::load_dotenv(write_file(dir, "TW_TEST_SET=from-file\nTW_TEST_UNSET=from-file\n")));
        QCOMPARE(qEnvironmentVariable("TW_TEST_SET"), QStringLiteral("from-environment"));
        QCOMPARE(qEnvironmentVariable("TW_TEST_UNSET"), QStringLiteral("from-file"));
    }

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
        QVERIFY(config::load_dotenv(write_file(dir, "# comment\n\n" + line + "\nnot a pair\n=x\n")));
        QVERIFY(qEnvironmentVariableIsSet("V"));
        QCOMPARE(qEnvironmentVariable("V"), expected);
    }

    void dotenv_missingFileIsNotAnError() { QVERIFY(!config::load_dotenv(QStringLiteral("/nonexistent/.env"))); }

    void settings_readFromDotenvInTheCurrentFolder()
    {
        QTemporaryDir dir;
        write_file(dir, "SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_KEY=anon-key\n");
        qunsetenv("SUPABASE_URL");
        qputenv("SUPABASE_KEY", "environment-key");
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const config::Settings settings = config::load_settings();
        QDir::setCurrent(old);
        QCOMPARE(settings.supabase_url, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(settings.supabase_key, QStringLiteral("environment-key"));
    }

    void preferences_mergeKeepsOtherKeysWithIndentTwo()
    {
        QDir().mkpath(prefs::config_dir());
        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"locale":"de","last_update_check":"2026-01-02 03:04 UTC","nested":{"a":[1,2]}})");
        file.close();
        prefs::write_setting(QStringLiteral("theme"), QStringLiteral("dark"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        const QJsonObject object = QJsonDocument::fromJson(written).object();
        QCOMPARE(object.value(QStringLiteral("locale")).toString(), QStringLiteral("de"));
        QCOMPARE(object.value(QStringLiteral("last_update_check")).toString(), QStringLiteral("2026-01-02 03:04 UTC"));
        QCOMPARE(object.value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
        QVERIFY(written.contains("\n  \"locale\": \"de\""));
        QVERIFY(written.contains("\n    \"a\": ["));
    }

    void preferences_unreadableFileCountsAsEmptyAndFolderIsCreated()
    {
        QDir(prefs::config_dir()).removeRecursively();
        QCOMPARE(prefs::read_settings(), QJsonObject{});
        prefs::write_setting(QStringLiteral("theme"), QStringLiteral("light"));
        QCOMPARE(prefs::read_settings().value(QStringLiteral("theme")).toString(), QStringLiteral("light"));
        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[\"not an object\"]");
        file.close();
        prefs::write_setting(QStringLiteral("locale"), QStringLiteral("fr"));
        QCOMPARE(prefs::read_settings().keys(), QStringList{QStringLiteral("locale")});
    }
};

TW_TEST_MAIN(TestConfig)
#include "tst_config.moc"
