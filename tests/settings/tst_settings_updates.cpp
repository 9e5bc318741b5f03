// The updates page of the settings dialog against a real HTTP update host: the last
// check's time, the check's outcomes and updating in place, with a package signed by
// the test's own key; both run in the background and may outlive the dialog.
#include "testsupport.h"

#include "fakes/fake_update_host.h"
#include "signing_key.h"
#include "url_recorder.h"

#include "app_version.h"
#include "async/async_task.h"
#include "backup_controller.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_registry.h"
#include "dialogs/settings_updates_page.h"
#include "locale_service.h"
#include "prefs.h"
#include "settings_controller.h"
#include "string_keys.h"
#include "update/update_platform.h"
#include "update/update_service.h"
#include "update/update_verify.h"
#include "update_controller.h"
#include "widgets/buttons.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <ctime>
#include <optional>

namespace ls = locale_service;
using namespace std::chrono_literals;

namespace {

// Serves both as the key under which the host keeps the package and as part of its download
// address; the signature sits at the same path plus ".sig".
const QString PACKAGE_PATH = QStringLiteral("/releases/Trailwright-9.1.0-x86_64.AppImage");
// Written as the installed AppImage and compared byte for byte after failed installs, to show that
// the file was left alone.
const QByteArray INSTALLED = "#!/bin/sh\necho 'the installed build'\n";

// The deb address is in every answer built here, so an installation that is not an AppImage is
// denied the button even though the answer does hold a Linux download.
QByteArray version_answer(const QString &version, const QString &appimage_url)
{
    const QJsonObject urls{{QStringLiteral("linux_appimage"), appimage_url},
                           {QStringLiteral("linux_deb"), QStringLiteral("https://example.invalid/t.deb")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("download_urls"), urls}})
        .toJson();
}

// A file that cannot be opened gives the same empty result as an empty file. The callers compare
// with content that is not empty, so a missing file still fails the test.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parsing yields the written clock time, and setTimeSpec() then relabels it as UTC without
// shifting it: 14:03 stays 14:03. The C locale keeps parsing independent of the language under
// test. Text in another form gives an invalid QDateTime, which the caller has to check.
QDateTime minute_of(const QString &stored)
{
    QDateTime t = QLocale::c().toDateTime(stored, QLatin1String(SettingsController::LAST_CHECK_FORMAT));
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

// Drives the updates page by clicking its buttons while a local host, shared by all the tests,
// serves the version answer, the package and its signature. A test usually prepares the host with
// publish(), opens the dialog with open() and runs check(), then reads the labels, the stored
// preferences, the opened addresses and the restart count. Environment variables, language and
// preferences belong to the whole process, so init() puts them back before every test and every
// data row. Tests that close the dialog early must let the background work end before they judge
// its effects.
class TestSettingsUpdates final : public QObject
{
    Q_OBJECT

    FakeUpdateHost m_host;
    SigningKey m_key;
    UrlRecorder m_urls;
    // Optional so that each test can have a fresh folder; resetting it deletes the folder together
    // with the AppImage inside.
    std::optional<QTemporaryDir> m_install_dir;
    QString m_appimage;
    UpdateController m_updates;
    BackupController m_backup;
    SettingsController m_settings{&m_updates, &m_backup};
    std::unique_ptr<SettingsDialog> m_dialog;
    // Borrowed from m_dialog and left dangling once that is reset, so it may be used only while
    // the dialog opened by open() is alive.
    SettingsUpdatesPage *m_page = nullptr;
    // Counted by the callback set in initTestCase(), which takes the place of a real restart;
    // init() sets it back to zero.
    int m_restarts = 0;

    void open()
    {
        m_dialog = std::make_unique<SettingsDialog>(SettingsDialog::SECTION_UPDATES);
        m_page = m_dialog->updates_page();
        m_settings.attach_updates(m_page);
        m_dialog->show();
    }

    // Needs open() first. The wait runs the event loop until the page reports that the check is
    // over, whatever its outcome, and then expects the button to be back in its idle state. A
    // failed QVERIFY here returns from this helper only, so the calling test carries on to its own
    // comparisons.
    void check()
    {
        QTest::mouseClick(m_page->check_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->is_checking(), 15000);
        QVERIFY(m_page->check_button()->isEnabled());
        QCOMPARE(m_page->check_button()->text(), settings_kit::button_text(ls::tr(strings::SETTINGS_BTN_CHECK_NOW)));
    }

    // An installation that can replace itself: running as an AppImage.
    void run_as_appimage()
    {
        m_install_dir.emplace();
        m_appimage = m_install_dir->filePath(QStringLiteral("Trailwright.AppImage"));
        QFile file(m_appimage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(INSTALLED);
        file.close();
        // The owner's execute right makes the file look like a program that can be run, as an
        // installed AppImage is.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // This variable is what marks the process as running from an AppImage. It is set before
        // open() in every test that needs it, and both init() and cleanup() clear it.
        qputenv("APPIMAGE", QFile::encodeName(m_appimage));
    }

    // The host keeps its files from one test to the next, so an unsigned package must also remove
    // the signature that an earlier test may have left at the same path. Tests that expect an
    // update rely on the program's own version being lower than 9.1.0.
    void publish(const QByteArray &package, bool signed_package)
    {
        m_host.set_file(PACKAGE_PATH, package);
        if (signed_package)
            m_host.set_file(PACKAGE_PATH + QStringLiteral(".sig"), m_key.sign(package));
        else
            m_host.remove_file(PACKAGE_PATH + QStringLiteral(".sig"));
        m_host.set_version_answer(version_answer(QStringLiteral("9.1.0"), m_host.url(PACKAGE_PATH)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One hour east of UTC, all year round.
        qputenv("TZ", "XXX-1");
        // Makes the C library read TZ again. In this notation the sign counts westwards, so -1
        // means local time is one hour ahead of UTC, and no summer time is given.
        tzset();
        // Without this callback a successful install would try to restart the test program itself.
        m_updates.set_restart_for_testing([this] { ++m_restarts; });
        QVERIFY(m_host.is_running());
        // The address comes from the running host, so this has to follow the check that the host
        // has started.
        qputenv(update_service::ENDPOINT_ENV, m_host.version_url().toUtf8());
        // publish() signs with the private half of the same key, so its signatures verify and a
        // package without one is refused.
        update_verify::set_trusted_public_key_for_testing(m_key.raw_public_key());
        // Web addresses the page opens go to m_urls, where tests can count them, instead of
        // starting a browser.
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "open");
    }

    void cleanupTestCase()
    {
        // The handlers point at a member of this object, so they are removed before it is
        // destroyed.
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    void init()
    {
        QFile::remove(prefs::settings_path());
        ls::set_locale(QStringLiteral("en"));
        qunsetenv("APPIMAGE");
        update_platform::reset_hooks();
        // Kept well under the 15 seconds that check() allows, so that a request without an answer
        // can end before the test gives up.
        update_service::set_network_wait(3s);
        m_urls.opened.clear();
        m_restarts = 0;
    }

    void cleanup()
    {
        // The dialog goes before the folder holding the AppImage it may refer to. Tests that
        // closed the dialog themselves leave a null pointer here, for which reset() does nothing.
        m_dialog.reset();
        m_install_dir.reset();
        qunsetenv("APPIMAGE");
    }

    void rows_showTheVersionAndTheStoredLastCheck_data()
    {
        // Shown in German, whose short form is fixed, in local time (UTC+1 here).
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A null string means the preference is never written, while the empty text in the next
        // row is written as it is; both must show the dash.
        QTest::newRow("first visit") << QString() << QStringLiteral("—");
        QTest::newRow("empty text") << QStringLiteral("") << QStringLiteral("—");
        QTest::newRow("earlier check") << QStringLiteral("2025-03-07 14:03 UTC") << QStringLiteral("07.03.2025 15:03");
        // One hour added to 23:30 gives 00:30 on the next day, so day, month and year all change.
        QTest::newRow("across the new year")
            << QStringLiteral("2025-12-31 23:30 UTC") << QStringLiteral("01.01.2026 00:30");
        QTest::newRow("another form, as stored") << QStringLiteral("yesterday") << QStringLiteral("yesterday");
    }

    void rows_showTheVersionAndTheStoredLastCheck()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        ls::set_locale(QStringLiteral("de"));
        // isNull() tells the first visit from the empty text; isEmpty() would treat both rows
        // alike and leave the second case untested.
        if (!stored.isNull())
            prefs::set(prefs::LAST_UPDATE_CHECK, stored);
        open();
        QCOMPARE(m_page->version_label()->text(), QString::fromLatin1(app_version::TEXT));
        QCOMPARE(m_page->last_checked_label()->text(), shown);
        QVERIFY(m_page->result_label()->text().isEmpty());
        // isHidden() reads the button's own state, so this cannot pass merely because a parent
        // widget is not on screen.
        QVERIFY(m_page->update_button()->isHidden());
    }

    void failedCheck_keepsTheLastCheck_andSaysSo_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        // The body is a well-formed answer, so the status code alone has to make this check fail.
        QTest::newRow("server error") << QByteArray("{\"version\": \"9.0.0\"}") << 503 << true;
        QTest::newRow("malformed answer") << QByteArray("<html>maintenance</html>") << 200 << true;
        // Body and status play no part here, because the test points the endpoint at a local port
        // where no server is expected.
        QTest::newRow("no network") << QByteArray() << 200 << false;
    }

    void failedCheck_keepsTheLastCheck_andSaysSo()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, reachable);
        m_host.set_version_answer(body, status);
        if (!reachable)
            qputenv(update_service::ENDPOINT_ENV, "http://127.0.0.1:1/api/version");
        // An unrelated preference, stored so that the end of the test can tell whether recording a
        // check overwrites the rest of the settings.
        prefs::set(prefs::THEME, QStringLiteral("dark"));
        const QString earlier = QStringLiteral("2025-03-07 14:03 UTC");
        // Must be stored before open(), since the label is read right after opening and before any
        // check.
        prefs::set(prefs::LAST_UPDATE_CHECK, earlier);
        open();
        const QString earlier_shown = m_page->last_checked_label()->text();

        check();
        // Gives the second half of the test, and the tests after it, the real host again. It runs
        // even if check() failed, as a failure there leaves only check().
        qputenv(update_service::ENDPOINT_ENV, m_host.version_url().toUtf8());
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_UPDATE_CHECK_FAILED));
        // Nothing was checked: the row and the stored time stay.
        QCOMPARE(prefs::get(prefs::LAST_UPDATE_CHECK), earlier);
        QCOMPARE(m_page->last_checked_label()->text(), earlier_shown);
        QVERIFY(m_page->update_button()->isHidden());

        // The next check that gets an answer is recorded.
        publish("package", true);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        check();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        const QString stored = prefs::read_settings().value(QStringLiteral("last_update_check")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d UTC$)")).match(stored).hasMatch(),
                 qPrintable(stored));
        const QDateTime checked = minute_of(stored);
        QVERIFY(checked.isValid());
        // The stored time has no seconds, so it may lie up to 59 seconds before the check began.
        // With a start at 14:03:40 and 14:03 stored, secsTo() gives 40, which passes; a time from
        // an earlier check would be far above 60.
        QVERIFY(checked.secsTo(before) < 60 && checked <= after);
        // The label must match the stored minute turned into local time, not the exact moment of
        // the check.
        QCOMPARE(m_page->last_checked_label()->text(), ls::format_date_time(checked.toLocalTime()));
        // Other preferences survive the write.
        QCOMPARE(prefs::read_settings().value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
    }

    void availableUpdate_offersTheButtonOnlyWhereItCanInstallInPlace_data()
    {
        QTest::addColumn<bool>("in_place");
        QTest::newRow("deb install: no button") << false;
        QTest::newRow("AppImage: update and restart") << true;
    }

    void availableUpdate_offersTheButtonOnlyWhereItCanInstallInPlace()
    {
        QFETCH(bool, in_place);
        if (in_place)
            run_as_appimage();
        publish("package", true);
        open();
        check();
        QCOMPARE(m_page->result_label()->text(), QStringLiteral("Version 9.1.0 is available."));
        QCOMPARE(m_page->update_button()->isVisible(), in_place);
        // The page keeps a pending result only where it can install it, so the button and the
        // result appear together or not at all.
        QCOMPARE(m_page->pending_result().has_value(), in_place);
        // "&" shown as itself, not as a shortcut mark.
        if (in_place)
            QCOMPARE(m_page->update_button()->text(), QStringLiteral("Update && restart"));
        // Finding an update must not open a download page by itself, not even where there is no
        // button.
        QVERIFY(m_urls.opened.isEmpty());
    }

    void availableUpdate_withoutAPackageForThisSystem_offersNoButton()
    {
        // Running as an AppImage rules out the installation type as the reason for the missing
        // button; the answer simply lists no Linux package.
        run_as_appimage();
        m_host.set_version_answer(
            "{\"version\": \"9.1.0\", \"download_urls\": {\"windows\": \"https://example.org/x.exe\"}}");
        open();
        check();
        QCOMPARE(m_page->result_label()->text(), QStringLiteral("Version 9.1.0 is available."));
        QVERIFY(!m_page->update_button()->isVisible());
        QVERIFY(!m_page->pending_result());
    }

    void newCheck_hidesTheButtonOfAnEarlierOne_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result_key");
        // The answer repeats the running version, so there is nothing newer. The row carries a
        // text key, not the text, because rows are built before init() sets the language.
        QTest::newRow("now up to date") << version_answer(QString::fromLatin1(app_version::TEXT), QString()) << 200
                                        << QStringLiteral("SETTINGS_UP_TO_DATE");
        QTest::newRow("now failing") << QByteArray("{}") << 500 << QStringLiteral("SETTINGS_UPDATE_CHECK_FAILED");
    }

    void newCheck_hidesTheButtonOfAnEarlierOne()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, result_key);
        run_as_appimage();
        publish("package", true);
        open();
        check();
        // Proves that the first check did show the button; otherwise one that never appeared would
        // pass the checks below.
        QVERIFY(m_page->update_button()->isVisible());

        m_host.set_version_answer(body, status);
        check();
        QVERIFY(m_page->update_button()->isHidden());
        QVERIFY(!m_page->pending_result());
        QCOMPARE(m_page->result_label()->text(), ls::tr(result_key));
        // Without a pending release the button does nothing.
        m_page->update_and_restart();
        // The method is called directly because the button is hidden. With the pending result
        // gone, it must return without entering the updating state.
        QVERIFY(!m_page->is_updating());
    }

    void failedInstall_reenablesTheButton_andOpensTheDownloadPage()
    {
        run_as_appimage();
        // The package can be downloaded but has no signature, so the install fails at verification
        // and not for lack of a file.
        publish("not a signed package", false);
        open();
        check();
        Md3FilledButton *update = m_page->update_button();

        // The second round shows that a failure keeps the pending result and leaves the button
        // usable.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QTest::mouseClick(update, Qt::LeftButton);
            // Checked straight after the click, without waiting, so the page has to enter the
            // updating state inside the click itself. Both buttons are off meanwhile, which keeps
            // a new check from starting during an install.
            QVERIFY(m_page->is_updating());
            QVERIFY(!update->isEnabled());
            QCOMPARE(update->text(), settings_kit::button_text(ls::tr(strings::SETTINGS_UPDATING)));
            QVERIFY(!m_page->check_button()->isEnabled());

            QTRY_VERIFY_WITH_TIMEOUT(!m_page->is_updating(), 20000);
            QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_UPDATE_APPLY_FAILED));
            QVERIFY(update->isEnabled());
            QVERIFY(update->isVisible());
            QCOMPARE(update->text(), settings_kit::button_text(ls::tr(strings::SETTINGS_BTN_UPDATE_RESTART)));
            QVERIFY(m_page->check_button()->isEnabled());
            // One address is opened per failed attempt: the list holds 1 after the first round and
            // 2 after the second.
            QCOMPARE(m_urls.opened.size(), attempt);
            QCOMPARE(m_urls.opened.last(), QUrl(m_host.url(PACKAGE_PATH)));
        }
        QCOMPARE(m_restarts, 0);
        QCOMPARE(read_all(m_appimage), INSTALLED);
    }

    void signedPackage_isInstalledAndTheAppRestarts()
    {
        run_as_appimage();
        // The test program itself is the package, which gives a real executable of realistic size.
        // The size check below also catches a failed read, which would return nothing.
        const QByteArray package = read_all(QCoreApplication::applicationFilePath());
        QVERIFY(package.size() > 100000);
        publish(package, true);
        open();
        check();
        QTest::mouseClick(m_page->update_button(), Qt::LeftButton);
        // Waiting for the restart first matters: by then the new file must be fully in place, and
        // the comparison below relies on it.
        QTRY_COMPARE_WITH_TIMEOUT(m_restarts, 1, 30000);
        QCOMPARE(read_all(m_appimage), package);
        QVERIFY(m_urls.opened.isEmpty());
    }

    void closingMidInstall_neitherBlocksNorRestarts()
    {
        run_as_appimage();
        // The package is properly signed, so a refused signature cannot be what holds back the
        // restart; only closing the dialog can.
        publish("package", true);
        m_host.set_stalled(PACKAGE_PATH, true);
        open();
        check();
        // The host is shared between tests and its count may already be above zero, so only the
        // increase is compared.
        const int hits_before = m_host.hits(PACKAGE_PATH);
        QTest::mouseClick(m_page->update_button(), Qt::LeftButton);
        // Waits until the host has received the request, so that the dialog closes during the
        // download and not before it.
        QTRY_COMPARE(m_host.hits(PACKAGE_PATH), hits_before + 1);

        m_dialog.reset(); // returns at once: the download is still stalled
        m_host.set_stalled(PACKAGE_PATH, false);
        // The worker has to finish first, and the events it queued for this thread have to be
        // handled next. Without both steps, an unwanted restart could still be on its way when the
        // count is read.
        QVERIFY(async::pool().waitForDone(20000));
        QCoreApplication::processEvents();
        QCOMPARE(m_restarts, 0);
        QVERIFY(m_urls.opened.isEmpty());
    }

    void checking_keepsTheWindowLive_andAClosedDialogRecordsNothing()
    {
        const QString version_path = QString::fromLatin1(FakeUpdateHost::VERSION_PATH);
        publish("package", true);
        m_host.set_stalled(version_path, true);
        open();
        const int hits_before = m_host.hits(version_path);

        // Queued after the click: it runs while the host still holds the request.
        bool busy_when_events_ran = false;
        // The callback runs inside the event loop of the wait below, while the local flag is still
        // alive. Had the check blocked this thread, the callback would only run after the answer,
        // find the page idle and leave the flag false.
        QTimer::singleShot(0, this, [&] {
            busy_when_events_ran = m_page->is_checking() && !m_page->check_button()->isEnabled() &&
                                   m_page->result_label()->text().isEmpty();
        });
        QTest::mouseClick(m_page->check_button(), Qt::LeftButton);
        QCOMPARE(m_page->check_button()->text(), settings_kit::button_text(ls::tr(strings::SETTINGS_CHECKING_UPDATES)));
        QTRY_VERIFY(busy_when_events_ran);
        // The request must have arrived before the host is released, or the later count of two
        // more hits would not be reliable.
        QTRY_COMPARE(m_host.hits(version_path), hits_before + 1);
        m_host.set_stalled(version_path, false);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->is_checking(), 15000);
        QCOMPARE(m_page->result_label()->text(), QStringLiteral("Version 9.1.0 is available."));

        // Closed while the host holds the next check: its answer changes nothing.
        const QString earlier = QStringLiteral("2000-01-01 00:00 UTC");
        // A date this old cannot equal the minute of a new check, so anything recorded after
        // closing would show.
        prefs::set(prefs::LAST_UPDATE_CHECK, earlier);
        m_host.set_stalled(version_path, true);
        QTest::mouseClick(m_page->check_button(), Qt::LeftButton);
        QTRY_COMPARE(m_host.hits(version_path), hits_before + 2);
        m_dialog.reset();
        m_host.set_stalled(version_path, false);
        // Same order as after a closed install: let the worker end, deliver its events, then see
        // that nothing was written.
        QVERIFY(async::pool().waitForDone(15000));
        QCoreApplication::processEvents();
        QCOMPARE(prefs::get(prefs::LAST_UPDATE_CHECK), earlier);
    }

    void results_followALanguageSwitch()
    {
        publish("package", true);
        open();
        check();
        ls::set_locale(QStringLiteral("de"));
        // No second check is made after the switch, so the page has to rebuild the sentence,
        // version included, from the result it already holds.
        QCOMPARE(m_page->result_label()->text(),
                 ls::tr(strings::SETTINGS_UPDATE_AVAILABLE, {{QStringLiteral("version"), QStringLiteral("9.1.0")}}));
        QCOMPARE(m_page->check_button()->text(), settings_kit::button_text(ls::tr(strings::SETTINGS_BTN_CHECK_NOW)));
        // Guards against a missing German text: if tr() fell back to English, the comparison above
        // would pass without any change of language.
        QVERIFY(m_page->result_label()->text() != QLatin1String("Version 9.1.0 is available."));
    }
};

TW_TEST_MAIN(TestSettingsUpdates)
#include "tst_settings_updates.moc"
