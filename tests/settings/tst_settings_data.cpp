// The data page of the settings dialog against the local backend: the last-synced row
// in local time, Sync Now with its progress and outcomes, a sync outliving the dialog,
// and exporting in the background through a stand-in for the save-file dialog.
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "backup_controller.h"
#include "client.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_dialog.h"
#include "export/export_service.h"
#include "locale_service.h"
#include "repository.h"
#include "settings_controller.h"
#include "string_keys.h"
#include "update_controller.h"
#include "widgets/buttons.h"
#include "widgets/labels.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <ctime>
#include <optional>

namespace ls = locale_service;
using namespace std::chrono_literals;

namespace {

const QString MARKDOWN_FILTER = QStringLiteral("Markdown (*.md)");
const QString PDF_FILTER = QStringLiteral("PDF (*.pdf)");

// A file that can't be opened gives the same empty result as an empty file, so a test that expects
// no content has to check that the file exists as well.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test opens a dialog with open(), clicks a button of the data page, then waits for the
// outcome while the event loop runs. The page is driven through the real controller, and results
// are checked on the page, in the backend and in a temporary folder.
class TestSettingsData final : public QObject
{
    Q_OBJECT

    UpdateController m_updates;
    BackupController m_backup;
    // Takes the addresses of the two controllers above, so they must be declared before it and
    // outlive it.
    SettingsController m_controller{&m_updates, &m_backup};
    std::unique_ptr<SettingsDialog> m_dialog;
    // Points into m_dialog and is set again by open(). After m_dialog.reset() it must not be used.
    SettingsDataPage *m_page = nullptr;
    // An optional, so that init() can replace it: emplace() removes the folder of the previous
    // test with its files and creates an empty one.
    std::optional<QTemporaryDir> m_dir;
    // What the stand-in save-file dialog answers, and how often it was asked.
    QString m_chosen_path;
    // Empty stands for a dialog that reports no filter.
    QString m_chosen_filter;
    int m_asked = 0;

    // The two arguments are what the last-synced row shows at first. They needn't match what the
    // backend has stored for the user, and several tests rely on the difference.
    void open(const std::optional<QString> &at = std::nullopt, const std::optional<QString> &device = std::nullopt)
    {
        m_dialog = std::make_unique<SettingsDialog>(SettingsDialog::SECTION_DATA, at, device);
        m_controller.attach(m_dialog.get());
        m_page = m_dialog->data_page();
        m_page->set_save_file_chooser(
            [this](QWidget *parent, const QString &title, const QString &filters, QString *chosen) {
                // Counted before the arguments are checked, so a chooser asked the wrong way still
                // counts as asked.
                ++m_asked;
                if (parent != m_page || title != ls::tr(strings::SETTINGS_EXPORT_DIALOG_TITLE) ||
                    filters != QLatin1String("Markdown (*.md);;PDF (*.pdf)"))
                    return QString(); // asked the wrong way: behaves as cancelled
                *chosen = m_chosen_filter;
                // An empty path means the user cancelled, whatever filter was reported.
                return m_chosen_path;
            });
        m_dialog->show();
    }

    QString last_synced() const { return m_page->last_synced_label()->text(); }

    // A failed check in this helper or the next one marks the test as failed but returns only from
    // the helper; the calling test goes on.
    void wait_for_export()
    {
        // The waiting runs the event loop, which the page needs to hear from the background work.
        // A plain sleep would never see the export end.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->is_exporting(), 30000);
        QVERIFY(m_page->export_button()->isEnabled());
        QCOMPARE(m_page->export_button()->text(), ls::tr(strings::SETTINGS_EXPORT_PROGRESS));
    }

    // Covers what success and failure have in common: the button is back and the progress display
    // is gone. The result text is left to the caller.
    void wait_for_sync_outcome()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->is_syncing(), 30000);
        QVERIFY(m_page->sync_button()->isEnabled());
        // isHidden() asks whether the widget itself was hidden; isVisible() would also be false
        // just because a parent is not shown.
        QVERIFY(m_page->progress_bar()->isHidden());
        QVERIFY(m_page->percent_label()->isHidden());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When this fails, QtTest skips all the test functions, which could only fail without the
        // backend.
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        // One hour east of UTC, all year round.
        qputenv("TZ", "XXX-1");
        // Makes the C library read TZ again. The sign in TZ is reversed, so "XXX-1" is UTC+1 and
        // 14:03 UTC shows as 15:03.
        tzset();
    }

    void init()
    {
        // Has to come before the sign-up, which a fault left from earlier could hit.
        localbase_admin::clear_faults();
        client::get_client().set_timeouts(10s, 30s);
        // Some tests switch to German and don't switch back.
        ls::set_locale(QStringLiteral("en"));
        // A new account for each test, so no topics are left over and the sync stamp is that of
        // the sign-up.
        testsupport::sign_up_user();
        m_dir.emplace();
        m_chosen_path.clear();
        m_chosen_filter.clear();
        m_asked = 0;
    }

    void cleanup()
    {
        m_dialog.reset();
        localbase_admin::clear_faults();
    }

    void lastSynced_showsLocalTimeAndDevice_data()
    {
        // Shown in German, whose short form is fixed: "07.03.2025 15:03".
        QTest::addColumn<std::optional<QString>>("at");
        QTest::addColumn<std::optional<QString>>("device");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("from");
        const std::optional<QString> laptop = QStringLiteral("Laptop");
        // The table holds the key, not the text: the locale becomes German only in the test body,
        // which does the translation.
        const QString desktop_key = QString::fromLatin1(strings::SETTINGS_DEVICE_DESKTOP);
        // Without a time the device is not shown at all, even though one is given. An empty time
        // in the next row counts the same as none.
        QTest::newRow("never synced") << std::optional<QString>() << laptop << QString() << QString();
        QTest::newRow("empty time") << std::optional<QString>(QString()) << laptop << QString() << QString();
        QTest::newRow("UTC offset") << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00+00:00")) << laptop
                                    << QStringLiteral("07.03.2025 15:03") << QStringLiteral("Laptop");
        // One hour on crosses midnight and the year: 23:30:59 on 31 December becomes 00:30 on 1
        // January. Seconds are cut off, not rounded up to 00:31.
        QTest::newRow("backend microseconds")
            << std::optional<QString>(QStringLiteral("2025-12-31T23:30:59.123456+00:00")) << laptop
            << QStringLiteral("01.01.2026 00:30") << QStringLiteral("Laptop");
        // 14:03 at five hours behind UTC is 19:03 UTC, which is 20:03 local time.
        QTest::newRow("other offset") << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00-05:00")) << laptop
                                      << QStringLiteral("07.03.2025 20:03") << QStringLiteral("Laptop");
        QTest::newRow("no offset is local") << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00")) << laptop
                                            << QStringLiteral("07.03.2025 14:03") << QStringLiteral("Laptop");
        // A time that can't be parsed is shown as it was stored instead of being dropped.
        QTest::newRow("not ISO-8601") << std::optional<QString>(QStringLiteral("last Tuesday")) << laptop
                                      << QStringLiteral("last Tuesday") << QStringLiteral("Laptop");
        QTest::newRow("this program's own name is translated")
            << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00+00:00"))
            << std::optional<QString>(QStringLiteral("Desktop")) << QStringLiteral("07.03.2025 15:03") << desktop_key;
        QTest::newRow("no device") << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00+00:00"))
                                   << std::optional<QString>() << QStringLiteral("07.03.2025 15:03")
                                   << QString::fromLatin1(strings::SETTINGS_UNKNOWN_DEVICE);
    }

    void lastSynced_showsLocalTimeAndDevice()
    {
        QFETCH(std::optional<QString>, at);
        QFETCH(std::optional<QString>, device);
        QFETCH(QString, when);
        QFETCH(QString, from);
        ls::set_locale(QStringLiteral("de"));
        open(at, device);
        // Tells translation keys from plain device names by their prefix; "Laptop" is taken as it
        // is.
        const QString device_shown = from.startsWith(QLatin1String("SETTINGS_")) ? ls::tr(from) : from;
        // An empty "when" in the table stands for the row that says the account was never synced.
        QCOMPARE(last_synced(),
                 when.isEmpty() ? ls::tr(strings::SETTINGS_LAST_SYNCED_NEVER)
                                : ls::tr(strings::SETTINGS_LAST_SYNCED_FROM,
                                         {{QStringLiteral("when"), when}, {QStringLiteral("device"), device_shown}}));
        // Makes sure the German text differs from the stored name. If they were equal, the
        // comparison above would pass without any translation.
        QVERIFY(device_shown != QStringLiteral("Desktop")); // German, not the stored English name
        // Opening the page alone starts no sync and reports nothing.
        QVERIFY(m_page->result_label()->text().isEmpty());
        QVERIFY(m_page->progress_bar()->isHidden());
    }

    void syncThatFindsChanges_recordsItAndUpdatesTheRow()
    {
        // Signing up stamps a sync; a topic added since is a change.
        const std::optional<QString> stamped = auth::current_user()->last_sync_at;
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        // The account does have a stamp, but open() passed none: the row shows what the dialog was
        // given and does not ask the backend.
        QCOMPARE(last_synced(), QStringLiteral("Never"));

        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        // Checked right after the click, before the event loop runs again: the button must be off
        // by the time the click returns, or a second click could start another sync.
        QVERIFY(!m_page->sync_button()->isEnabled());
        QVERIFY(m_page->progress_bar()->isVisible());
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNCING));
        wait_for_sync_outcome();

        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_DONE));
        // The bar is hidden by now but keeps its last value, which shows that the progress ran to
        // its end.
        QCOMPARE(m_page->progress_bar()->value(), 100);
        const std::optional<User> user = auth::current_user();
        QVERIFY(user && user->last_sync_at);
        QVERIFY(user->last_sync_at != stamped);
        QCOMPARE(user->last_sync_device, std::optional<QString>(QStringLiteral("Desktop")));
        // The expected text comes from the page's own formatter, so it proves which values are
        // shown. The check below looks at the wording itself.
        QCOMPARE(last_synced(), SettingsDataPage::last_synced_text(user->last_sync_at, user->last_sync_device));
        QVERIFY2(last_synced().endsWith(QStringLiteral(" from Desktop")), qPrintable(last_synced()));

        // Nothing changed since: the outcome says so, and the sync is recorded all the same.
        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        wait_for_sync_outcome();
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_UP_TO_DATE));
        const std::optional<User> again = auth::current_user();
        // This compares the stored texts, which gives time order as long as both stamps have the
        // same format and offset. An absent stamp counts as smaller than any other.
        QVERIFY(again->last_sync_at > user->last_sync_at);
        QCOMPARE(last_synced(), SettingsDataPage::last_synced_text(again->last_sync_at, again->last_sync_device));
    }

    void syncOnAStaleRow_upToDate_movesTheRow()
    {
        // The row shows an old sync; nothing changed since the sign-up's stamp.
        const QString old = QStringLiteral("2025-03-07T14:03:00+00:00");
        // The row starts with values that differ from the account's, so a sync that finds nothing
        // must still replace both time and device.
        open(old, QStringLiteral("Laptop"));
        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        wait_for_sync_outcome();
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_UP_TO_DATE));
        QVERIFY(last_synced() != SettingsDataPage::last_synced_text(old, QStringLiteral("Laptop")));
        const std::optional<User> user = auth::current_user();
        QCOMPARE(last_synced(), SettingsDataPage::last_synced_text(user->last_sync_at, user->last_sync_device));
    }

    void failedSync_saysSo_andLeavesTheRow()
    {
        const QString stored = QStringLiteral("2025-03-07T14:03:00+00:00");
        // An unsynced change, so that the retry at the end reports a finished sync and not "up to
        // date". It also shows that the failed try did not use up the change.
        repository::create_topic(QStringLiteral("Graphs"));
        // Read before the fault is set, so that the fault is left for the sync.
        const std::optional<QString> before = auth::current_user()->last_sync_at;
        open(stored, QStringLiteral("Laptop"));
        // The sync's first read fails, whichever it is.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/"), QStringLiteral("GET"), 500));
        // Must be set before the click. It also fails the test if the warning never comes, so the
        // log entry is required, not just tolerated.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sync Now failed: .+")));

        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        wait_for_sync_outcome();
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_ERROR));
        QCOMPARE(last_synced(), SettingsDataPage::last_synced_text(stored, QStringLiteral("Laptop")));
        // The failed try was not recorded for the account either, not just kept off the page.
        QCOMPARE(auth::current_user()->last_sync_at, before);

        // Re-translated with the page, and a new sync can start at once.
        ls::set_locale(QStringLiteral("de"));
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_ERROR));
        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        wait_for_sync_outcome();
        // The fault was spent on the first try, so this one gets through and finds the topic.
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_DONE));
    }

    void closingDuringASync_letsItFinishAlone()
    {
        const std::optional<QString> before = auth::current_user()->last_sync_at;
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/rest/v1/"), QStringLiteral("GET"), 1500));
        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        // Shows that the click returned with the sync still under way; otherwise the reset below
        // would not be closing the dialog in the middle of it.
        QVERIFY(m_page->is_syncing());

        m_dialog.reset(); // returns without waiting for the stalled request
        // Blocks this thread without running its event loop, so the sync has to finish on the
        // worker threads alone.
        QVERIFY(async::pool().waitForDone(30000));
        // The sync went through even though nobody was left to hear about it.
        QVERIFY(auth::current_user()->last_sync_at != before);
    }

    // "name" is what the chooser returns and "written" the file expected on disk. A suffix of .md
    // or .pdf decides the format; with any other suffix, or none, the filter does. Only a name
    // without a suffix gets one added: "report" becomes "report.pdf", while "progress.txt" stays.
    void export_writesTheChosenFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("markdown");
        QTest::newRow("Markdown filter, other suffix")
            << QStringLiteral("progress.txt") << MARKDOWN_FILTER << QStringLiteral("progress.txt") << true;
        QTest::newRow("PDF filter") << QStringLiteral("progress.pdf") << PDF_FILTER << QStringLiteral("progress.pdf")
                                    << false;
        QTest::newRow("PDF filter, no suffix")
            << QStringLiteral("report") << PDF_FILTER << QStringLiteral("report.pdf") << false;
        QTest::newRow("Markdown filter, no suffix")
            << QStringLiteral("report") << MARKDOWN_FILTER << QStringLiteral("report.md") << true;
        QTest::newRow(".md name under the PDF filter")
            << QStringLiteral("progress.md") << PDF_FILTER << QStringLiteral("progress.md") << true;
        // Letter case doesn't matter when the format is decided, and the file keeps the name as
        // typed.
        QTest::newRow(".PDF name under the Markdown filter")
            << QStringLiteral("progress.PDF") << MARKDOWN_FILTER << QStringLiteral("progress.PDF") << false;
        // No filter is needed as long as the suffix names the format.
        QTest::newRow("no filter reported, .md name")
            << QStringLiteral("progress.md") << QString() << QStringLiteral("progress.md") << true;
    }

    void export_writesTheChosenFormat()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        const QString written_path = m_dir->filePath(written);
        QFETCH(bool, markdown);
        const Topic graphs = repository::create_topic(QStringLiteral("Graphs"), QStringLiteral("BFS, DFS and friends"));
        // Created first but at position 1, with DFS at position 0 after it, so creation order and
        // roadmap order differ.
        const RoadmapItem bfs = repository::create_roadmap_item(*graphs.id, QStringLiteral("BFS"), {}, 1, 20);
        repository::create_roadmap_item(*graphs.id, QStringLiteral("DFS"), {}, 0, 25);
        repository::update_item_done(*bfs.id, true);
        // A second topic gives the request count below its meaning: one read of items per topic
        // would make three reads instead of two.
        repository::create_topic(QStringLiteral("Tries"));
        open();
        m_chosen_path = m_dir->filePath(name);
        m_chosen_filter = filter;

        // Reset after the set-up, so that the requests made for it don't count towards the export.
        QVERIFY(localbase_admin::reset_request_counts());
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        QCOMPARE(m_asked, 1);
        wait_for_export();
        QCOMPARE(m_page->result_label()->text(),
                 ls::tr(strings::SETTINGS_EXPORT_DONE, {{QStringLiteral("file"), written}}));
        // Topics, then the items of all of them at once.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/"), QStringLiteral("GET")), 2);
        // Exactly one file: neither a temporary one nor one under the name without its suffix is
        // left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{written});
        const QByteArray content = read_all(written_path);
        if (markdown) {
            export_service::ItemsByTopic items;
            // These reads use the backend too, so they have to come after the request count is
            // checked.
            const QList<Topic> topics = repository::get_all_topics();
            for (const Topic &t : topics)
                items.insert(*t.id, repository::get_items_by_topic(*t.id));
            QCOMPARE(QString::fromUtf8(content), export_service::export_markdown(topics, items));
            // Roadmap order, not creation order.
            QVERIFY(content.indexOf("- [ ] DFS (25 min)") < content.indexOf("- [x] BFS (20 min)"));
        } else {
            QVERIFY(content.startsWith("%PDF-"));
        }
    }

    void export_ofAUserWithoutTopics_writesAnEmptyMarkdownFile()
    {
        QVERIFY(repository::get_all_topics().isEmpty());
        open();
        m_chosen_path = m_dir->filePath(QStringLiteral("empty.md"));
        m_chosen_filter = MARKDOWN_FILTER;
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        wait_for_export();
        // Needed beside the next check, as read_all() returns an empty result for a missing file
        // as well.
        QVERIFY(QFile::exists(m_chosen_path));
        QCOMPARE(read_all(m_chosen_path), QByteArray());
    }

    void exporting_keepsTheWindowLive_andAClosedDialogStillGetsTheFile()
    {
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        m_chosen_path = m_dir->filePath(QStringLiteral("progress.md"));
        m_chosen_filter = MARKDOWN_FILTER;
        // Only the read of the items is held, for 1.5 seconds, so the export gets past the topics
        // and is still busy when the timer below fires.
        QVERIFY(
            localbase_admin::inject_stall(QStringLiteral("/rest/v1/roadmap_items"), QStringLiteral("GET"), 1500, 2));

        // Queued after the click: it runs while the backend still holds the read.
        bool busy_when_events_ran = false;
        QTimer::singleShot(0, this, [&] {
            busy_when_events_ran =
                m_page->is_exporting() && !m_page->export_button()->isEnabled() && !QFile::exists(m_chosen_path);
        });
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        // Checked before the event loop runs again, so the label must change within the click
        // itself.
        QCOMPARE(m_page->export_button()->text(), ls::tr(strings::SETTINGS_EXPORTING));
        QVERIFY(m_page->sync_button()->isEnabled()); // the rest of the page stays usable
        QTRY_VERIFY(busy_when_events_ran);
        wait_for_export();
        QVERIFY(read_all(m_chosen_path).contains("\n# Graphs\n"));

        // Closed mid-export: the file is written all the same and nothing else happens.
        m_chosen_path = m_dir->filePath(QStringLiteral("after-close.md"));
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        QVERIFY(m_page->is_exporting());
        m_dialog.reset();
        QVERIFY(async::pool().waitForDone(30000));
        // Delivers whatever the export queued for this thread, so a handler that still touched the
        // closed dialog would run here.
        QCoreApplication::processEvents();
        QVERIFY(read_all(m_chosen_path).contains("\n# Graphs\n"));
    }

    void cancellingTheSaveDialog_writesNothing()
    {
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        m_chosen_path.clear();
        m_chosen_filter = MARKDOWN_FILTER;
        localbase_admin::reset_request_counts();
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        // Without this the test would also pass if the click did nothing at all.
        QCOMPARE(m_asked, 1);
        QVERIFY(QDir(m_dir->path()).isEmpty());
        // No data is read before a file is chosen, so cancelling costs no request.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QVERIFY(m_page->result_label()->text().isEmpty());
    }

    void saveDialog_opensWithAnEmptyName_andTheChosenFilterNamesTheFile()
    {
        // The real chooser (a Qt dialog here): HOME has no Documents folder, which must
        // not end up as the file's name.
        QVERIFY(!QFileInfo::exists(QDir::home().filePath(QStringLiteral("Documents"))));
        m_dialog = std::make_unique<SettingsDialog>(SettingsDialog::SECTION_DATA);
        m_page = m_dialog->data_page();
        m_dialog->show();
        QSignalSpy asked(m_page, &SettingsDataPage::export_requested);
        QString name_shown = QStringLiteral("(no dialog)");
        // export_progress() below blocks in the modal dialog, so the steps are queued first and
        // run in the dialog's own event loop. If no file dialog came up, name_shown keeps its
        // start value and the comparison fails.
        QTimer::singleShot(0, this, [&] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            // The name Qt gives the line edit inside its own file dialog; a native dialog has no
            // such child.
            auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name_shown = name->text();
            chooser->setDirectory(m_dir->path());
            chooser->selectNameFilter(PDF_FILTER);
            // selectNameFilter() does not send this signal itself, so it is sent by hand, as when
            // a user picks the filter.
            Q_EMIT chooser->filterSelected(PDF_FILTER);
            name->setText(QStringLiteral("report"));
            // Called by name because accept() is protected in QFileDialog.
            QMetaObject::invokeMethod(chooser, "accept"); // what the Save button does
        });
        m_page->export_progress();
        QCOMPARE(name_shown, QString());
        QCOMPARE(asked.count(), 1);
        // "report" got its suffix from the PDF filter before the signal was sent, so the receiver
        // gets the final path.
        QCOMPARE(asked.at(0).at(0).toString(), m_dir->filePath(QStringLiteral("report.pdf")));
        QCOMPARE(asked.at(0).at(1).toBool(), false);
    }

    void failedExport_isToldOnThePage_andKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("backend_fails");
        QTest::addColumn<QString>("key");
        QTest::newRow("data can't be read") << true << QString(strings::SETTINGS_EXPORT_ERR_READ);
        QTest::newRow("file can't be written") << false << QString(strings::SETTINGS_EXPORT_ERR_WRITE);
    }

    void failedExport_isToldOnThePage_andKeepsTheOldFile()
    {
        QFETCH(bool, backend_fails);
        QFETCH(QString, key);
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        m_chosen_filter = MARKDOWN_FILTER;
        if (backend_fails) {
            // A file from an earlier export is already there; the failed read must neither empty
            // nor remove it.
            m_chosen_path = m_dir->filePath(QStringLiteral("progress.md"));
            QFile old(m_chosen_path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the previous export");
            old.close();
            QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 500));
        } else {
            // The folder does not exist and the export must not create it, so the write fails
            // although the data could be read.
            m_chosen_path = m_dir->filePath(QStringLiteral("no-such-folder/progress.md"));
        }

        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        wait_for_export();
        // In the user's words; why it failed is in the log.
        QCOMPARE(m_page->result_label()->text(),
                 ls::tr(key, {{QStringLiteral("file"), QStringLiteral("progress.md")}}));
        // Plain text, so that a file name containing markup characters is shown as it is.
        QCOMPARE(m_page->result_label()->textFormat(), Qt::PlainText);
        if (backend_fails)
            QCOMPARE(read_all(m_chosen_path), QByteArray("the previous export"));
        else
            QVERIFY(!QFile::exists(m_chosen_path));

        // A later export that works says so instead.
        localbase_admin::clear_faults();
        // The same page is used again: a failure must leave it able to export, and the new outcome
        // must replace the error.
        m_chosen_path = m_dir->filePath(QStringLiteral("again.md"));
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        wait_for_export();
        QCOMPARE(m_page->result_label()->text(),
                 ls::tr(strings::SETTINGS_EXPORT_DONE, {{QStringLiteral("file"), QStringLiteral("again.md")}}));
        QVERIFY(read_all(m_chosen_path).contains("\n# Graphs\n"));
    }
};

TW_TEST_MAIN(TestSettingsData)
#include "tst_settings_data.moc"
