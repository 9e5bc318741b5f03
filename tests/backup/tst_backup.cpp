// Backup and restore against the local backend over real HTTP: a backup restored into a
// second account gives the same data, a failure anywhere in a restore leaves nothing
// behind (or a clean-up finished at the next load when the backend is gone), damaged
// files are refused before anything is written.
#include "localbase_admin.h"
#include "outbox_support.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/session_actions.h"
#include "backup/backup_service.h"
#include "backup_controller.h"
#include "bulk_repository.h"
#include "client.h"
#include "dialogs/data_summary_dialog.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_registry.h"
#include "locale_service.h"
#include "prefs.h"
#include "repository.h"
#include "session_store.h"
#include "settings_controller.h"
#include "string_keys.h"
#include "update_controller.h"
#include "widgets/buttons.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// The backup as JSON without the moment it was made (the topics' creation times stay:
// a restore keeps them).
QJsonObject comparable(const backup::Backup &data)
{
    QJsonObject root = QJsonDocument::fromJson(backup::to_json(data)).object();
    root.remove(QStringLiteral("created_at"));
    return root;
}

// A bit of everything the account can hold, with item orders that differ from the ids'
// order and one topic larger than a page of reads and a batch of inserts.
void fill_account()
{
    const Topic rust = repository::create_topic(QStringLiteral("Rust <b>"), QStringLiteral("systems\nlanguage"),
                                                QStringLiteral("#FF5722"), QStringLiteral("programming"));
    const RoadmapItem first =
        repository::create_roadmap_item(*rust.id, QStringLiteral("Ownership"), QStringLiteral("notes"), 2, 45);
    const RoadmapItem second = repository::create_roadmap_item(*rust.id, QStringLiteral("Borrowing"), {}, 1, 1);
    const RoadmapItem same = repository::create_roadmap_item(*rust.id, QStringLiteral("Borrowing"), {}, 1, 1);
    repository::update_item_done(*first.id, true);
    repository::create_task(*first.id, QStringLiteral("Explain moves"));
    repository::create_task(*first.id, QStringLiteral("Write a list"),
                            QString::fromLatin1(ComprehensionTask::PRACTICE_EXERCISE));
    repository::create_task(*same.id, QStringLiteral("Only on the second twin"));
    repository::record_progress(*first.id, QStringLiteral("2026-03-01"));
    repository::record_progress(*first.id, QStringLiteral("2026-03-02"));
    repository::record_progress(*second.id, QStringLiteral("2026-03-02"));
    repository::insert_study_sessions({{*first.id, QStringLiteral("2026-03-01T07:00:00Z"), 50, true, {}, {}},
                                       {*first.id, QStringLiteral("2026-03-02T18:30:00Z"), 30, false, {}, {}},
                                       {*same.id, QStringLiteral("2026-03-02T19:00:00Z"), 5, false, {}, {}}});
    repository::upsert_schedule(*rust.id, 50, QStringLiteral("07:30"), QStringLiteral("2026-02-27"));

    const Topic big = repository::create_topic(QStringLiteral("Big"));
    QStringList titles;
    for (int at = 0; at < repository::PAGE_ROWS + 200; ++at)
        titles.append(QStringLiteral("Step %1").arg(at));
    repository::create_roadmap_items(*big.id, titles);
    repository::upsert_schedule(*big.id, 20);

    repository::upsert_reminder_settings(true, QStringLiteral("08:00"), QStringLiteral("20:00"), 3, 31,
                                         QStringLiteral("2026-01-01"), std::nullopt);
    repository::dismiss_tip(QStringLiteral("tip-a"));
    repository::dismiss_tip(QStringLiteral("tip-b"));
}

struct AccountState
{
    int topics = 0;
    QSet<QString> tips;
    std::optional<ReminderSettings> settings;

    friend bool operator==(const AccountState &, const AccountState &) = default;
};

AccountState state()
{
    return {static_cast<int>(repository::get_all_topics().size()), repository::get_dismissed_tip_ids(),
            repository::get_reminder_settings()};
}

QJsonObject pending_cleanups()
{
    return prefs::read_settings().value(QLatin1String(prefs::PENDING_CLEANUP.name)).toObject();
}

} // namespace

class TestBackup final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    backup::Backup m_saved; // filled by the first test, restored by the later ones

    backup::Backup saved()
    {
        if (m_saved.topics.isEmpty()) {
            testsupport::sign_up_user();
            fill_account();
            m_saved = backup::read_account();
        }
        return m_saved;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        client::get_client().set_timeouts(10s, 30s);
    }

    void init() { localbase_admin::clear_faults(); }
    void cleanup() { localbase_admin::clear_faults(); }

    void restoreIntoAnotherAccount_givesTheSameDataInBulkRequests()
    {
        const QString path = m_dir.filePath(QStringLiteral("backup.json"));
        backup::write_file(saved(), path);
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        const backup::Backup read = backup::read_file(path);
        QCOMPARE(backup::count(read), (backup::Counts{2, 1203, 3, 2, 3, 1, 2, 3}));

        testsupport::sign_up_user(QStringLiteral("Second"));
        repository::dismiss_tip(QStringLiteral("tip-b"));
        repository::dismiss_tip(QStringLiteral("tip-own"));
        localbase_admin::reset_request_counts();
        const backup::Counts added = backup::restore(read);
        QCOMPARE(added, (backup::Counts{2, 1203, 3, 2, 3, 1, 1, 3}));
        // One request per table per batch (1203 items: two batches), never one per row.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/topics"), QStringLiteral("POST")), 1);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/roadmap_items"), QStringLiteral("POST")), 2);
        for (const char *table : {"comprehension_tasks", "daily_schedules", "progress", "study_sessions",
                                  "dismissed_tips", "reminder_settings"}) {
            QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/") + QLatin1String(table),
                                                    QStringLiteral("POST")),
                     1);
        }

        backup::Backup restored = backup::read_account();
        QCOMPARE(restored.dismissed_tip_ids,
                 (QStringList{QStringLiteral("tip-a"), QStringLiteral("tip-b"), QStringLiteral("tip-own")}));
        restored.dismissed_tip_ids = m_saved.dismissed_tip_ids;
        QCOMPARE(comparable(restored), comparable(m_saved));

        // Restored again: the topics are added a second time, the settings the account
        // now has stay as they are.
        backup::Backup again = read;
        again.reminder_settings->count = 9;
        QCOMPARE(backup::restore(again).reminder_settings, 0);
        QCOMPARE(repository::get_all_topics().size(), 4);
        QCOMPARE(repository::get_reminder_settings()->count, 3);
    }

    // The order of a bulk insert's answer is not promised: rows are matched to the rows
    // sent by their values, identical ones by ascending id; a row never sent fails.
    void bulkInsertAnswerInAnyOrder_isMatchedToTheRowsSent()
    {
        testsupport::sign_up_user(QStringLiteral("Order"));
        const QString user_id = repository::current_user_id();
        QList<Topic> sent(3);
        sent[0].name = QStringLiteral("Same");
        sent[1].name = QStringLiteral("Other");
        sent[1].color = QStringLiteral("#FF5722");
        sent[2].name = QStringLiteral("Same");
        const auto row = [&user_id](qint64 id, const Topic &topic) {
            return QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("user_id"), user_id},
                               {QStringLiteral("name"), topic.name},
                               {QStringLiteral("description"), topic.description},
                               {QStringLiteral("color"), topic.color},
                               {QStringLiteral("category"), QJsonValue::Null},
                               {QStringLiteral("created_at"), QStringLiteral("2026-03-01T00:00:00+00:00")}};
        };
        const QJsonArray answer{row(32, sent[2]), row(31, sent[1]), row(30, sent[0])};
        localbase_admin::Fault fault;
        fault.path_prefix = QStringLiteral("/rest/v1/topics");
        fault.method = QStringLiteral("POST");
        fault.status = 201;
        fault.body = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        QVERIFY(localbase_admin::inject_fault(fault));
        const QList<Topic> stored = repository::insert_topics(sent);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[0].id, std::optional<qint64>(30));
        QCOMPARE(stored[1].id, std::optional<qint64>(31));
        QCOMPARE(stored[1].color, QStringLiteral("#FF5722"));
        QCOMPARE(stored[2].id, std::optional<qint64>(32));

        QJsonArray stranger = answer;
        stranger[1] = row(31, Topic{});
        fault.body = QString::fromUtf8(QJsonDocument(stranger).toJson(QJsonDocument::Compact));
        QVERIFY(localbase_admin::inject_fault(fault));
        QVERIFY_THROWS_EXCEPTION(BackendError, repository::insert_topics(sent));
    }

    void failureMidRestore_leavesNothingBehind_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("items") << QStringLiteral("/rest/v1/roadmap_items");
        QTest::addRow("reading log") << QStringLiteral("/rest/v1/progress");
        QTest::addRow("dismissed tips") << QStringLiteral("/rest/v1/dismissed_tips");
        QTest::addRow("reminder settings, the last write") << QStringLiteral("/rest/v1/reminder_settings");
    }

    void failureMidRestore_leavesNothingBehind()
    {
        QFETCH(QString, path);
        const backup::Backup data = saved();
        testsupport::sign_up_user(QStringLiteral("Failing"));
        repository::dismiss_tip(QStringLiteral("tip-own"));
        const AccountState before = state();
        QVERIFY(localbase_admin::inject_fault(path, QStringLiteral("POST"), 500));
        QVERIFY_THROWS_EXCEPTION(backup::RestoreError, backup::restore(data));
        QCOMPARE(state(), before);
        QVERIFY(repository::get_all_schedules().isEmpty());
        QVERIFY(pending_cleanups().isEmpty());
    }

    void backendWithoutBudgetStartDays_takesTheBudgetsWithoutThem()
    {
        const backup::Backup data = saved();
        testsupport::sign_up_user(QStringLiteral("Unmigrated"));
        QVERIFY(
            localbase_admin::inject_unknown_column(QStringLiteral("daily_schedules"), QStringLiteral("start_date")));
        QCOMPARE(backup::restore(data).budgets, 2);
        const QList<DailySchedule> budgets = repository::get_all_schedules();
        QCOMPARE(budgets.size(), 2);
        for (const DailySchedule &budget : budgets)
            QCOMPARE(budget.start_date, std::nullopt);
    }

    void cleanupWithoutBackend_isRememberedAndFinishedLater()
    {
        const backup::Backup data = saved();
        const testsupport::TestUser user = testsupport::sign_up_user(QStringLiteral("Offline"));
        const AccountState before = state();
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/progress"), QStringLiteral("POST"), 500));
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("DELETE"), 503, 0));
        QVERIFY_THROWS_EXCEPTION(backup::RestoreError, backup::restore(data));
        QCOMPARE(repository::get_all_topics().size(), 2); // left, for now
        QCOMPARE(pending_cleanups().value(user.id).toObject().value(QStringLiteral("topics")).toArray().size(), 2);

        backup::finish_pending_cleanup(); // still unreachable: kept
        QCOMPARE(repository::get_all_topics().size(), 2);
        QVERIFY(pending_cleanups().contains(user.id));

        localbase_admin::clear_faults();
        backup::finish_pending_cleanup();
        QCOMPARE(state(), before);
        QVERIFY(!pending_cleanups().contains(user.id));
    }

    void damagedFile_isRefusedWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("reason");
        const auto damaged = static_cast<int>(backup::FileError::Reason::Damaged);
        const QByteArray head = R"({"format":"trailwright-backup","version":1,)";
        QTest::addRow("not JSON") << QByteArray("{\"format\": \"trail") << damaged;
        QTest::addRow("not an object") << QByteArray("[1, 2]") << damaged;
        QTest::addRow("another program's file") << QByteArray(R"({"format":"other","version":1})") << damaged;
        QTest::addRow("version as text") << QByteArray(R"({"format":"trailwright-backup","version":"1"})") << damaged;
        QTest::addRow("newer version") << R"({"format":"trailwright-backup","version":)" +
                                              QByteArray::number(backup::FORMAT_VERSION + 1) +
                                              R"(,"topics":"anything"})"
                                       << static_cast<int>(backup::FileError::Reason::Newer);
        QTest::addRow("topics not a list") << head + R"("topics":{}})" << damaged;
        QTest::addRow("name a number") << head + R"("topics":[{"name":5}]})" << damaged;
        QTest::addRow("done as text") << head + R"("topics":[{"name":"a","items":[{"title":"t","is_done":"yes"}]}]})"
                                      << damaged;
        QTest::addRow("fractional minutes")
            << head + R"("topics":[{"name":"a","items":[{"title":"t","estimated_minutes":1.5}]}]})" << damaged;
        QTest::addRow("impossible reading day")
            << head + R"("topics":[{"name":"a","items":[{"title":"t","reading_log":["2026-02-30"]}]}]})" << damaged;
        QTest::addRow("unknown task type")
            << head + R"("topics":[{"name":"a","items":[{"title":"t","tasks":[{"body":"b","task_type":"quiz"}]}]}]})"
            << damaged;
        QTest::addRow("budget time not text")
            << head + R"("topics":[{"name":"a","daily_budget":{"notify_time":900}}]})" << damaged;
        QTest::addRow("creation time not a time")
            << head + R"("topics":[{"name":"a","created_at":"yesterday"}]})" << damaged;
        QTest::addRow("tip id not text") << head + R"("dismissed_tips":[null]})" << damaged;
    }

    void damagedFile_isRefusedWithItsReason()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, reason);
        try {
            backup::from_json(json);
            QFAIL("a damaged file was accepted");
        } catch (const backup::FileError &error) {
            QCOMPARE(static_cast<int>(error.reason()), reason);
        }
    }

    // Through Settings → Data: a refused file is told in words and nothing reaches the
    // backend; a checklist is previewed, added on confirmation and announced.
    void settingsPage_refusesBadFilesAndAddsAChecklist()
    {
        testsupport::sign_up_user(QStringLiteral("Page"));
        const QString oversized = m_dir.filePath(QStringLiteral("huge.json"));
        QFile big(oversized);
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(backup::MAX_FILE_BYTES + 1));
        big.close();
        const QString newer = m_dir.filePath(QStringLiteral("newer.json"));
        QFile file(newer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"format":"trailwright-backup","version":7})");
        file.close();
        const QString checklist = m_dir.filePath(QStringLiteral("plan.md"));
        QFile md(checklist);
        QVERIFY(md.open(QIODevice::WriteOnly));
        md.write("# Plan\n- [x] One (1h)\n- [ ] Two\n- [ ] Three\n- [ ] Four\n- [ ] Five\n");
        md.close();

        SessionStore store;
        SessionActions actions(&store);
        testsupport::open_outbox(actions);
        QVERIFY(testsupport::load_store(actions));
        SettingsRegistry registry;
        SettingsDataPage page(registry, std::nullopt, std::nullopt);
        UpdateController updates;
        BackupController controller;
        controller.set_session_source([&] { return BackupController::Session{&store, &actions}; });
        SettingsController settings(&updates, &controller);
        settings.attach_data(&page);
        QString chosen;
        page.set_open_file_chooser([&chosen](QWidget *, const QString &, const QString &) { return chosen; });
        QStringList shown;
        controller.set_confirmer([&shown](DataSummaryDialog &dialog) {
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                shown.append(label->text().remove(QChar(0x200E)).remove(QChar(0x200F)));
            return true;
        });
        QSignalSpy added(&controller, &BackupController::data_added);

        localbase_admin::reset_request_counts();
        const QList<std::pair<QString, QString>> refused{
            {oversized,
             locale_service::tr(strings::DATA_FILE_TOO_LARGE,
                                {{QStringLiteral("file"), QStringLiteral("huge.json")}, {QStringLiteral("size"), 50}})},
            {newer,
             locale_service::tr(strings::DATA_BACKUP_NEWER, {{QStringLiteral("file"), QStringLiteral("newer.json")}})},
        };
        for (const auto &[path, message] : refused) {
            chosen = path;
            QTest::mouseClick(page.restore_button(), Qt::LeftButton);
            QVERIFY(page.is_moving_data());
            QTRY_VERIFY(!page.is_moving_data());
            QCOMPARE(page.result_label()->text(), message);
        }
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QVERIFY(shown.isEmpty());

        chosen = checklist;
        QTest::mouseClick(page.import_button(), Qt::LeftButton);
        QTRY_VERIFY(!page.is_moving_data());
        QCOMPARE(page.result_label()->text(), locale_service::tr(strings::DATA_ADDED, {{QStringLiteral("count"), 1}}));
        QCOMPARE(added.size(), 1);
        // The preview names the topic, counts its items and shows the first ones.
        QVERIFY(shown.contains(QStringLiteral("Plan")));
        QVERIFY(shown.contains(QStringLiteral("5")));
        QVERIFY(shown.contains(QStringLiteral("One")) && shown.contains(QStringLiteral("Three")));
        QVERIFY(!shown.contains(QStringLiteral("Four")));
        QCOMPARE(store.topics().size(), 1); // shown before the backend has it
        QVERIFY(testsupport::all_saved(actions));
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        const QList<RoadmapItem> items = repository::get_items_by_topic(*topics.first().id);
        QCOMPARE(items.size(), 5);
        QVERIFY(items.first().is_done);
        QCOMPARE(items.first().estimated_minutes, 60);
        QCOMPARE(items.last().title, QStringLiteral("Five"));
    }
};

TW_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
