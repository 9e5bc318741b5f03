// The data page of the settings dialog against the local backend: the last-synced row
// in local time, Sync Now with its progress and outcomes, a sync outliving the dialog,
// and exporting in the background through a stand-in for the save-file dialog.
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "async/async_task.h"
#include "auth/auth.h"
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

#include <QFile>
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

const QString MARKDOWN_FILTER = QStringLiteral("Markdown (*.md)");
const QString PDF_FILTER = QStringLiteral("PDF (*.pdf)");

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsData final : public QObject
{
    Q_OBJECT

    UpdateController m_updates;
    SettingsController m_controller{&m_updates};
    std::unique_ptr<SettingsDialog> m_dialog;
    SettingsDataPage *m_page = nullptr;
    std::optional<QTemporaryDir> m_dir;
    // What the stand-in save-file dialog answers, and how often it was asked.
    QString m_chosen_path;
    QString m_chosen_filter;
    int m_asked = 0;

    void open(const std::optional<QString> &at = std::nullopt, const std::optional<QString> &device = std::nullopt)
    {
        m_dialog = std::make_unique<SettingsDialog>(SettingsDialog::SECTION_DATA, at, device);
        m_controller.attach(m_dialog.get());
        m_page = m_dialog->data_page();
        m_page->set_save_file_chooser(
            [this](QWidget *parent, const QString &title, const QString &filters, QString *chosen) {
                ++m_asked;
                if (parent != m_page || title != ls::tr(strings::SETTINGS_EXPORT_DIALOG_TITLE) ||
                    filters != QLatin1String("Markdown (*.md);;PDF (*.pdf)"))
                    return QString(); // asked the wrong way: behaves as cancelled
                *chosen = m_chosen_filter;
                return m_chosen_path;
            });
        m_dialog->show();
    }

    QString last_synced() const { return m_page->last_synced_label()->text(); }

    void wait_for_export()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->is_exporting(), 30000);
        QVERIFY(m_page->export_button()->isEnabled());
        QCOMPARE(m_page->export_button()->text(), ls::tr(strings::SETTINGS_EXPORT_PROGRESS));
    }

    void wait_for_sync_outcome()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->is_syncing(), 30000);
        QVERIFY(m_page->sync_button()->isEnabled());
        QVERIFY(m_page->progress_bar()->isHidden());
        QVERIFY(m_page->percent_label()->isHidden());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        // One hour east of UTC, all year round.
        qputenv("TZ", "XXX-1");
        tzset();
    }

    void init()
    {
        localbase_admin::clear_faults();
        client::get_client().set_timeouts(10s, 30s);
        ls::set_locale(QStringLiteral("en"));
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
        QTest::addColumn<std::optional<QString>>("at");
        QTest::addColumn<std::optional<QString>>("device");
        QTest::addColumn<QString>("shown");
        const std::optional<QString> desktop = QStringLiteral("Desktop");
        QTest::newRow("never synced") << std::optional<QString>() << desktop << QStringLiteral("Never");
        QTest::newRow("empty time") << std::optional<QString>(QString()) << desktop << QStringLiteral("Never");
        QTest::newRow("UTC offset") << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00+00:00")) << desktop
                                    << QStringLiteral("Mar 07, 2025 15:03 from Desktop");
        QTest::newRow("backend microseconds")
            << std::optional<QString>(QStringLiteral("2025-12-31T23:30:59.123456+00:00")) << desktop
            << QStringLiteral("Jan 01, 2026 00:30 from Desktop");
        QTest::newRow("other offset") << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00-05:00")) << desktop
                                      << QStringLiteral("Mar 07, 2025 20:03 from Desktop");
        QTest::newRow("no offset is local") << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00")) << desktop
                                            << QStringLiteral("Mar 07, 2025 14:03 from Desktop");
        QTest::newRow("not ISO-8601") << std::optional<QString>(QStringLiteral("last Tuesday")) << desktop
                                      << QStringLiteral("last Tuesday from Desktop");
        QTest::newRow("no device") << std::optional<QString>(QStringLiteral("2025-03-07T14:03:00+00:00"))
                                   << std::optional<QString>()
                                   << QStringLiteral("Mar 07, 2025 15:03 from an unknown device");
    }

    void lastSynced_showsLocalTimeAndDevice()
    {
        QFETCH(std::optional<QString>, at);
        QFETCH(std::optional<QString>, device);
        QFETCH(QString, shown);
        open(at, device);
        QCOMPARE(last_synced(), shown);
        QVERIFY(m_page->result_label()->text().isEmpty());
        QVERIFY(m_page->progress_bar()->isHidden());
    }

    void syncThatFindsChanges_recordsItAndUpdatesTheRow()
    {
        // Signing up stamps a sync; a topic added since is a change.
        const std::optional<QString> stamped = auth::current_user()->last_sync_at;
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        QCOMPARE(last_synced(), QStringLiteral("Never"));

        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        QVERIFY(!m_page->sync_button()->isEnabled());
        QVERIFY(m_page->progress_bar()->isVisible());
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNCING));
        wait_for_sync_outcome();

        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_DONE));
        QCOMPARE(m_page->progress_bar()->value(), 100);
        const std::optional<User> user = auth::current_user();
        QVERIFY(user && user->last_sync_at);
        QVERIFY(user->last_sync_at != stamped);
        QCOMPARE(user->last_sync_device, std::optional<QString>(QStringLiteral("Desktop")));
        QCOMPARE(last_synced(), SettingsDataPage::last_synced_text(user->last_sync_at, user->last_sync_device));
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^[A-Z][a-z]{2} \d\d, \d{4} \d\d:\d\d from Desktop$)"))
                     .match(last_synced())
                     .hasMatch(),
                 qPrintable(last_synced()));

        // Nothing changed since: the outcome says so and the row stays.
        const QString row = last_synced();
        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        wait_for_sync_outcome();
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_UP_TO_DATE));
        QCOMPARE(last_synced(), row);
        QCOMPARE(auth::current_user()->last_sync_at, user->last_sync_at);
    }

    void failedSync_saysSo_andLeavesTheRow()
    {
        const QString stored = QStringLiteral("2025-03-07T14:03:00+00:00");
        repository::create_topic(QStringLiteral("Graphs"));
        const std::optional<QString> before = auth::current_user()->last_sync_at;
        open(stored, QStringLiteral("Laptop"));
        // The sync's first read fails, whichever it is.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/"), QStringLiteral("GET"), 500));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sync Now failed: .+")));

        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        wait_for_sync_outcome();
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_ERROR));
        QCOMPARE(last_synced(), QStringLiteral("Mar 07, 2025 15:03 from Laptop"));
        QCOMPARE(auth::current_user()->last_sync_at, before);

        // Re-translated with the page, and a new sync can start at once.
        ls::set_locale(QStringLiteral("de"));
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_ERROR));
        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        wait_for_sync_outcome();
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_SYNC_DONE));
    }

    void closingDuringASync_letsItFinishAlone()
    {
        const std::optional<QString> before = auth::current_user()->last_sync_at;
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        QVERIFY(localbase_admin::inject_stall(QStringLiteral("/rest/v1/"), QStringLiteral("GET"), 1500));
        QTest::mouseClick(m_page->sync_button(), Qt::LeftButton);
        QVERIFY(m_page->is_syncing());

        m_dialog.reset(); // returns without waiting for the stalled request
        QVERIFY(async::pool().waitForDone(30000));
        // The sync went through even though nobody was left to hear about it.
        QVERIFY(auth::current_user()->last_sync_at != before);
    }

    void export_writesTheChosenFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("markdown");
        QTest::newRow("Markdown filter, any name") << QStringLiteral("progress.txt") << MARKDOWN_FILTER << true;
        QTest::newRow("PDF filter") << QStringLiteral("progress.pdf") << PDF_FILTER << false;
        QTest::newRow(".md name under the PDF filter") << QStringLiteral("progress.md") << PDF_FILTER << true;
        QTest::newRow("no filter reported, .md name") << QStringLiteral("progress.md") << QString() << true;
    }

    void export_writesTheChosenFormat()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(bool, markdown);
        const Topic graphs = repository::create_topic(QStringLiteral("Graphs"), QStringLiteral("BFS, DFS and friends"));
        const RoadmapItem bfs = repository::create_roadmap_item(*graphs.id, QStringLiteral("BFS"), {}, 1, 20);
        repository::create_roadmap_item(*graphs.id, QStringLiteral("DFS"), {}, 0, 25);
        repository::update_item_done(*bfs.id, true);
        repository::create_topic(QStringLiteral("Tries"));
        open();
        m_chosen_path = m_dir->filePath(name);
        m_chosen_filter = filter;

        QVERIFY(localbase_admin::reset_request_counts());
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        QCOMPARE(m_asked, 1);
        wait_for_export();
        QVERIFY(m_page->result_label()->text().isEmpty());
        // Topics, then the items of all of them at once.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/"), QStringLiteral("GET")), 2);
        const QByteArray written = read_all(m_chosen_path);
        if (markdown) {
            export_service::ItemsByTopic items;
            const QList<Topic> topics = repository::get_all_topics();
            for (const Topic &t : topics)
                items.insert(*t.id, repository::get_items_by_topic(*t.id));
            QCOMPARE(QString::fromUtf8(written), export_service::export_markdown(topics, items));
            // Roadmap order, not creation order.
            QVERIFY(written.indexOf("- [ ] DFS (25 min)") < written.indexOf("- [x] BFS (20 min)"));
        } else {
            QVERIFY(written.startsWith("%PDF-"));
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
        QVERIFY(QFile::exists(m_chosen_path));
        QCOMPARE(read_all(m_chosen_path), QByteArray());
    }

    void exporting_keepsTheWindowLive_andAClosedDialogStillGetsTheFile()
    {
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        m_chosen_path = m_dir->filePath(QStringLiteral("progress.md"));
        m_chosen_filter = MARKDOWN_FILTER;
        QVERIFY(
            localbase_admin::inject_stall(QStringLiteral("/rest/v1/roadmap_items"), QStringLiteral("GET"), 1500, 2));

        // Queued after the click: it runs while the backend still holds the read.
        bool busy_when_events_ran = false;
        QTimer::singleShot(0, this, [&] {
            busy_when_events_ran =
                m_page->is_exporting() && !m_page->export_button()->isEnabled() && !QFile::exists(m_chosen_path);
        });
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        QCOMPARE(m_page->export_button()->text(), ls::tr(strings::SETTINGS_EXPORTING));
        QVERIFY(m_page->sync_button()->isEnabled()); // the rest of the page stays usable
        QTRY_VERIFY(busy_when_events_ran);
        wait_for_export();
        QVERIFY(read_all(m_chosen_path).startsWith("# Graphs"));

        // Closed mid-export: the file is written all the same and nothing else happens.
        m_chosen_path = m_dir->filePath(QStringLiteral("after-close.md"));
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        QVERIFY(m_page->is_exporting());
        m_dialog.reset();
        QVERIFY(async::pool().waitForDone(30000));
        QCoreApplication::processEvents();
        QVERIFY(read_all(m_chosen_path).startsWith("# Graphs"));
    }

    void cancellingTheSaveDialog_writesNothing()
    {
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        m_chosen_path.clear();
        m_chosen_filter = MARKDOWN_FILTER;
        localbase_admin::reset_request_counts();
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        QCOMPARE(m_asked, 1);
        QVERIFY(QDir(m_dir->path()).isEmpty());
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QVERIFY(m_page->result_label()->text().isEmpty());
    }

    void failedExport_isToldOnThePage_andKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("backend_fails");
        QTest::addColumn<QString>("told");
        QTest::newRow("data can't be read") << true << QStringLiteral("Export failed: your progress could not be read");
        QTest::newRow("file can't be written") << false << QStringLiteral("Export failed: Could not write");
    }

    void failedExport_isToldOnThePage_andKeepsTheOldFile()
    {
        QFETCH(bool, backend_fails);
        QFETCH(QString, told);
        repository::create_topic(QStringLiteral("Graphs"));
        open();
        m_chosen_filter = MARKDOWN_FILTER;
        if (backend_fails) {
            m_chosen_path = m_dir->filePath(QStringLiteral("progress.md"));
            QFile old(m_chosen_path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the previous export");
            old.close();
            QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("GET"), 500));
        } else {
            m_chosen_path = m_dir->filePath(QStringLiteral("no-such-folder/progress.md"));
        }

        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        wait_for_export();
        QVERIFY2(m_page->result_label()->text().startsWith(told), qPrintable(m_page->result_label()->text()));
        QCOMPARE(m_page->result_label()->textFormat(), Qt::PlainText);
        if (backend_fails)
            QCOMPARE(read_all(m_chosen_path), QByteArray("the previous export"));
        else
            QVERIFY(!QFile::exists(m_chosen_path));

        // A later export that works clears the failure.
        localbase_admin::clear_faults();
        m_chosen_path = m_dir->filePath(QStringLiteral("again.md"));
        QTest::mouseClick(m_page->export_button(), Qt::LeftButton);
        wait_for_export();
        QVERIFY(m_page->result_label()->text().isEmpty());
        QVERIFY(read_all(m_chosen_path).startsWith("# Graphs"));
    }
};

TW_TEST_MAIN(TestSettingsData)
#include "tst_settings_data.moc"
