/*
 * Checks the lookup of translations, the choice and storage of the interface language, and the
 * text direction that goes with it. The current locale and the loaded catalogues belong to the
 * whole process, so init() deletes the settings file and goes back to the fixture catalogues
 * before each test. Lookup tests set a locale, ask for a key and compare, with English and then
 * the key itself as fallbacks. Other tests look at the settings file, the change signal or the
 * direction of a widget. The shipped English catalogue is read straight from its file.
 */
#include "app.h"
#include "locale_service.h"
#include "prefs.h"
#include "string_keys.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>

#include <thread>
#include <vector>

namespace ls = locale_service;

class TestLocale final : public QObject
{
    Q_OBJECT

private:
    // Small catalogues made for the tests, so the expected texts do not change when a real
    // translation does.
    static void use_fixture_catalogues()
    {
        ls::set_catalogue_dir(testsupport::source_path(QStringLiteral("tests/fixtures/locales")));
    }
    static void write_prefs(const QByteArray &content)
    {
        QDir().mkpath(prefs::config_dir());
        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private Q_SLOTS:
    // Runs before each test function and each data row. set_locale() stores its choice in the
    // settings file, so deleting that file keeps one test's language out of the next test's stored
    // preference. The current locale is not reset, which is why tests that need a certain one set
    // it themselves.
    void init()
    {
        QFile::remove(prefs::settings_path());
        use_fixture_catalogues();
    }

    void lookup_data()
    {
        // The rows with an empty `args` expect the text as it stands in the catalogue. With
        // arguments the text is formatted, and one that can't be formatted comes back unchanged.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantHash>("args");
        QTest::addColumn<QString>("expected");
        const QVariantHash none;
        const QVariantHash graphs{{QStringLiteral("name"), QStringLiteral("Graphs")}};
        QTest::newRow("active catalogue") << "de"
                                          << "GREETING" << none << "Hallo";
        QTest::newRow("absent key falls back to English") << "de"
                                                          << "ONLY_EN" << none << "English only";
        // A null counts as a missing translation, while the empty text in the next row is a
        // translation and stays empty.
        QTest::newRow("null falls back to English") << "de"
                                                    << "NULL_IN_DE" << none << "English for null";
        QTest::newRow("empty text is a translation") << "de"
                                                     << "EMPTY_IN_DE" << none << "";
        QTest::newRow("unknown key gives the key") << "de"
                                                   << "NO_SUCH_KEY" << none << "NO_SUCH_KEY";
        QTest::newRow("named argument filled") << "en"
                                               << "DIALOG_DELETE_TOPIC_MSG" << graphs << "Delete Graphs?";
        // Placeholder names are case-sensitive, so {Name} finds no argument "name". The German
        // text is still used, braces included; a formatting problem does not lead to English.
        QTest::newRow("misspelt placeholder stays unformatted")
            << "de"
            << "DIALOG_DELETE_TOPIC_MSG" << graphs << "{Name} löschen?";
        // Without arguments nothing is formatted, so a single {} passes through. Once arguments
        // are given, as in the next row, doubled braces come out as single ones.
        QTest::newRow("no arguments keeps braces") << "en"
                                                   << "BRACES" << none << "Set {} literal";
        QTest::newRow("doubled braces with arguments") << "en"
                                                       << "DOUBLED" << graphs << "Use {braces} for Graphs";
        // Only named placeholders can be filled; a number in braces leaves the whole text as it
        // is.
        QTest::newRow("positional placeholder unformatted") << "en"
                                                            << "POSITIONAL" << graphs << "Item {0}";
        QTest::newRow("lone open brace unformatted") << "en"
                                                     << "LONE_OPEN" << graphs << "Broken {name";
        QTest::newRow("lone close brace unformatted") << "en"
                                                      << "LONE_CLOSE" << graphs << "Broken name} {name}";
        // Formatting is all or nothing: `when` is given but `device` is not, so {when} stays
        // unfilled too.
        QTest::newRow("missing argument unformatted")
            << "en"
            << "TWO_ARGS" << QVariantHash{{QStringLiteral("when"), QStringLiteral("today")}} << "{when} from {device}";
        QTest::newRow("unused arguments ignored") << "en"
                                                  << "GREETING" << QVariantHash{{QStringLiteral("x"), 1}} << "Hello";
        QTest::newRow("numbers become text")
            << "en"
            << "TWO_ARGS" << QVariantHash{{QStringLiteral("when"), 5}, {QStringLiteral("device"), 2.5}} << "5 from 2.5";
    }
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QVariantHash, args);
        QFETCH(QString, expected);
        ls::set_locale(locale);
        QCOMPARE(ls::tr(key, args), expected);
    }

    void listKeys_returnedUnchangedEvenWithArguments()
    {
        ls::set_locale(QStringLiteral("de"));
        const QStringList labels = ls::tr_list(strings::REMINDERS_DAY_LABELS);
        QCOMPARE(labels.size(), 7);
        // "Di" is short for Dienstag, Tuesday. At index 1 it shows that the labels start with
        // Monday.
        QCOMPARE(labels.at(1), QStringLiteral("Di"));
        // tr_value() returns a QVariant, since a key may hold a text or a list. Arguments have no
        // effect on a list.
        const QVariant with_args = ls::tr_value(QStringLiteral("REMINDERS_DAY_LABELS"), {{QStringLiteral("x"), 1}});
        QCOMPARE(with_args.toStringList(), labels);
    }

    void missingCatalogue_isReadFromDiskOnce()
    {
        ls::set_locale(QStringLiteral("en"));
        // Puts English in the cache, so the one disk read counted below can only be the attempt to
        // read French.
        ls::tr("GREETING");                   // English loaded
        ls::set_locale(QStringLiteral("fr")); // supported, but no fixture file
        const int before = ls::catalogue_disk_reads();
        QCOMPARE(ls::tr("GREETING"), QStringLiteral("Hello"));
        const int after_first = ls::catalogue_disk_reads();
        // The attempt counts as a read although there is no file. That it failed is remembered, as
        // the unchanged count after five more lookups shows.
        QCOMPARE(after_first, before + 1);
        for (int i = 0; i < 5; ++i)
            ls::tr("GREETING");
        QCOMPARE(ls::catalogue_disk_reads(), after_first);
    }

    void brokenCatalogue_fallsBackToEnglish()
    {
        QTemporaryDir dir;
        QFile::copy(testsupport::source_path(QStringLiteral("tests/fixtures/locales/en.json")),
                    dir.filePath(QStringLiteral("en.json")));
        // Copied as de.json because catalogues are found by their locale code; this makes the
        // broken file the German one.
        QFile::copy(testsupport::source_path(QStringLiteral("tests/fixtures/locales/xx_broken.json")),
                    dir.filePath(QStringLiteral("de.json")));
        ls::set_catalogue_dir(dir.path());
        ls::set_locale(QStringLiteral("de"));
        QCOMPARE(ls::tr("GREETING"), QStringLiteral("Hello"));
        // Without a catalogue folder English is missing too and the key itself is returned. It
        // also shows that changing the folder drops what was loaded, or "Hello" would still be
        // found.
        ls::set_catalogue_dir(QStringLiteral("/nonexistent"));
        QCOMPARE(ls::tr("GREETING"), QStringLiteral("GREETING"));
    }

    void concurrentFirstLookups_allSucceed()
    {
        ls::set_locale(QStringLiteral("de"));
        // Emptied after the locale is set, so the loading falls to the threads and several of them
        // may ask for the same catalogue at once.
        ls::clear_catalogue_cache();
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&wrong] {
                for (int i = 0; i < 200; ++i) {
                    // One key is in the German catalogue and the other only in the English one, so
                    // both have to be loaded while the threads compete.
                    if (ls::tr("GREETING") != QLatin1String("Hallo") ||
                        ls::tr("ONLY_EN") != QLatin1String("English only"))
                        ++wrong;
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
        // The threads only count mismatches; the check is made once, in the main thread, after
        // they have been joined.
        QCOMPARE(wrong.load(), 0);
    }

    void setLocale_unsupportedStoresAndBroadcastsEnglish()
    {
        QSignalSpy spy(ls::locale_changed(), &ls::LocaleChanged::changed);
        // An unsupported code is replaced, not refused: the signal, the current locale and the
        // settings file must all say "en".
        ls::set_locale(QStringLiteral("xx"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("en"));
        QCOMPARE(ls::current_locale(), QStringLiteral("en"));
        QCOMPARE(prefs::read_settings().value(QStringLiteral("locale")).toString(), QStringLiteral("en"));
        ls::set_locale(QStringLiteral("en"));
        QCOMPARE(spy.count(), 2); // emitted also without a change
    }

    void storedPreference_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        // Worked out at run time, because the language of the machine running the test is not
        // known beforehand.
        const QString os = ls::detect_os_language();
        QTest::newRow("no file: OS language") << QByteArray() << os;
        QTest::newRow("not JSON: OS language") << QByteArray("{oops") << os;
        QTest::newRow("array: OS language") << QByteArray("[1]") << os;
        QTest::newRow("no key: OS language") << QByteArray(R"({"theme":"dark"})") << os;
        QTest::newRow("null: OS language") << QByteArray(R"({"locale":null})") << os;
        QTest::newRow("supported code") << QByteArray(R"({"locale":"fil"})") << "fil";
        // A stored code that is not supported leads to English. The OS language is used only where
        // no code is stored at all.
        QTest::newRow("unsupported code: English") << QByteArray(R"({"locale":"xx"})") << "en";
    }
    void storedPreference()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        // QByteArray() is null and stands for "no file"; init() has already removed an earlier
        // one.
        if (!file.isNull())
            write_prefs(file);
        QCOMPARE(ls::load_locale_preference(), expected);
    }

    void osLanguage_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Filipino") << "fil_PH"
                                  << "fil";
        // Only the part before the underscore counts: "pt_BR" gives "pt". The row above shows that
        // this part may have three letters, so cutting after two would turn "fil" into "fi".
        QTest::newRow("Brazilian Portuguese") << "pt_BR"
                                              << "pt";
        QTest::newRow("upper case") << "DE_de"
                                    << "de";
        QTest::newRow("unsupported") << "xx_YY"
                                     << "en";
        QTest::newRow("empty") << ""
                               << "en";
    }
    void osLanguage()
    {
        QFETCH(QString, system);
        QFETCH(QString, expected);
        // The system name is passed in, so the result does not depend on the machine.
        QCOMPARE(ls::detect_os_language(system), expected);
    }

    // Starting up is not a choice by the user. As nothing is stored, the OS language is looked at
    // again on the next start.
    void initialize_withoutStoredChoice_writesNothing()
    {
        ls::initialize();
        QVERIFY(!QFile::exists(prefs::settings_path()));
    }

    void supportedLocales_areTheEightyTwoInCodeOrder()
    {
        const auto &all = ls::SUPPORTED_LOCALES();
        QCOMPARE(all.size(), 82);
        // Strictly less, so a code listed twice fails as well as one out of order.
        for (qsizetype i = 1; i < all.size(); ++i)
            QVERIFY2(all.at(i - 1).first < all.at(i).first, qPrintable(all.at(i).first));
        QVERIFY(ls::is_supported(QStringLiteral("nb")) && ls::is_supported(QStringLiteral("no")));
        QCOMPARE(ls::RTL_LOCALES().size(), 6);
    }

    void englishCatalogue_holdsEveryKeyWithItsPlaceholders()
    {
        // Read directly, because init() has pointed the service at the fixtures.
        QFile file(testsupport::source_path(QStringLiteral("src/locales/en.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject en = QJsonDocument::fromJson(file.readAll()).object();
        // A lower bound, so new keys do not break the test.
        QVERIFY(en.size() >= 172);
        QCOMPARE(en.value(QStringLiteral("REMINDERS_DAY_LABELS")).toArray().size(), 7);
        QCOMPARE(en.value(QStringLiteral("REMINDERS_DAY_FULL_NAMES")).toArray().size(), 7);
        const QList<QPair<QString, QStringList>> placeholders = {
            {QStringLiteral("DIALOG_DELETE_ITEM_MSG"), {QStringLiteral("title")}},
            {QStringLiteral("DIALOG_DELETE_TOPIC_MSG"), {QStringLiteral("name")}},
            {QStringLiteral("AUTH_AGREE_TERMS_TEMPLATE"),
             {QStringLiteral("terms_link"), QStringLiteral("privacy_link")}},
            {QStringLiteral("SETTINGS_LAST_SYNCED_FROM"), {QStringLiteral("when"), QStringLiteral("device")}},
            {QStringLiteral("SETTINGS_UPDATE_AVAILABLE"), {QStringLiteral("version")}},
            {QStringLiteral("UPDATE_BANNER_MSG"), {QStringLiteral("version")}},
        };
        for (const auto &[key, names] : placeholders) {
            QVariantHash args;
            // Each argument is its own name in angle brackets, so "version" becomes "<version>"
            // and is easy to find in the result.
            for (const QString &name : names)
                args.insert(name, QStringLiteral("<%1>").arg(name));
            QString out;
            // Fails if the text has a placeholder that is not among the names. The loop below
            // catches the opposite, a text that leaves out one of them.
            QVERIFY2(ls::format_named(en.value(key).toString(), args, &out), qPrintable(key));
            for (const QString &name : names)
                QVERIFY2(out.contains(QStringLiteral("<%1>").arg(name)), qPrintable(key));
        }
    }

    void switchingToArabic_turnsWidgetsRightToLeftAndBack()
    {
        // From here on the application's direction follows the locale, so the test ends in English
        // to turn it back.
        app::follow_locale_direction(*qApp);
        QWidget window;
        window.show();
        ls::set_locale(QStringLiteral("ar"));
        // The window has no direction of its own and takes on the application's, even though it is
        // already shown.
        QCOMPARE(window.layoutDirection(), Qt::RightToLeft);
        ls::set_locale(QStringLiteral("en"));
        QCOMPARE(window.layoutDirection(), Qt::LeftToRight);
        ls::set_locale(QStringLiteral("he"));
        QCOMPARE(qApp->layoutDirection(), Qt::RightToLeft);
        ls::set_locale(QStringLiteral("en"));
    }

    // A path or command inside a right-to-left sentence keeps its order; in a
    // left-to-right language it stays unmarked, so a copied command still runs.
    void leftToRight_marksOnlyInRightToLeftLanguages()
    {
        const QString path = QStringLiteral("/home/a/.config/trailwright/.env");
        ls::set_locale(QStringLiteral("ar"));
        // U+2066 and U+2069 open and close a left-to-right isolate. They are invisible but would
        // be copied along with the text, hence the bare path in English.
        QCOMPARE(ls::left_to_right(path), QChar(0x2066) + path + QChar(0x2069));
        ls::set_locale(QStringLiteral("en"));
        QCOMPARE(ls::left_to_right(path), path);
    }
};

TW_TEST_MAIN(TestLocale)
#include "tst_locale.moc"
