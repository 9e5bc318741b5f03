// Backup and restore against the local backend over real HTTP: a backup restored into a
// second account gives the same data, a failure anywhere in a restore leaves nothing
// behind (or a clean-up finished at the next load when the backend is gone), damaged
// files are refused before anything is written.
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "backup/backup_check.h"
#include "backup/backup_service.h"
#include "backup_controller.h"
#include "bulk_repository.h"
#include "client.h"
#include "dialogs/data_summary_dialog.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_page_kit.h"
#include "locale_service.h"
#include "prefs.h"
#include "repository.h"
#include "string_keys.h"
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

// The texts the page's result label would show for a key and its arguments.
QString told(const char *key, const QVariantHash &args = {})
{
    return locale_service::tr(key, args);
}

// Settings → Data with a controller whose summary dialogs are answered "add" and whose
// open-file chooser returns `chosen`; what each summary showed, as (label, count) pairs.
struct DataPage
{
    SettingsRegistry registry;
    SettingsDataPage page{registry, std::nullopt, std::nullopt};
    BackupController controller;
    QString chosen;
    QList<QPair<QString, QString>> summary;

    DataPage()
    {
        controller.attach(&page);
        page.set_open_file_chooser([this](QWidget *, const QString &, const QString &) { return chosen; });
        controller.set_confirmer([this](DataSummaryDialog &dialog) {
            const auto labels = dialog.findChildren<QLabel *>(QStringLiteral("DataSummaryLabel"));
            const auto counts = dialog.findChildren<QLabel *>(QStringLiteral("DataSummaryCount"));
            for (qsizetype at = 0; at < labels.size() && at < counts.size(); ++at)
                summary.append(
                    {labels.at(at)->text().remove(QChar(0x200E)).remove(QChar(0x200F)), counts.at(at)->text()});
            return true;
        });
    }

    // Clicks a button, waits for its job, and answers what the page then says.
    QString click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return !page.is_moving_data(); }, 60000))
            return QStringLiteral("(still working)");
        return page.result_label()->text();
    }
};

void write_text(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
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
    return prefs::read_settings().value(QLatin1String(backup::PENDING_CLEANUP_KEY)).toObject();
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
        QCOMPARE(backup::count(read), (backup::Counts{2, 1203, 3, 2, 3, 1, 2}));

        testsupport::sign_up_user(QStringLiteral("Second"));
        repository::dismiss_tip(QStringLiteral("tip-b"));
        repository::dismiss_tip(QStringLiteral("tip-own"));
        localbase_admin::reset_request_counts();
        const backup::Counts added = backup::restore(read);
        QCOMPARE(added, (backup::Counts{2, 1203, 3, 2, 3, 1, 1}));
        // One request per table per batch (1203 items: two batches), never one per row.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/topics"), QStringLiteral("POST")), 1);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/roadmap_items"), QStringLiteral("POST")), 2);
        for (const char *table :
             {"comprehension_tasks", "daily_schedules", "progress", "dismissed_tips", "reminder_settings"}) {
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
        QTest::addRow("newer version") << QByteArray(
                                              R"({"format":"trailwright-backup","version":2,"topics":"anything"})")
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

    // What a restore would refuse, each named with its place: the reader takes the types,
    // the check the ranges every part of the app keeps and the names the dialogs require.
    void unrestorable_namesEachValueAndItsPlace_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("value");
        using P = backup::Problem;
        const QByteArray head = R"({"format":"trailwright-backup","version":1,)";
        const auto step = [&](const char *item) -> QByteArray {
            return head + R"("topics":[{"name":"Rust","items":[{"title":"ok"},)" + item + "]}]}";
        };
        const auto budget = [&](const char *fields) -> QByteArray {
            return head + R"("topics":[{"name":"Rust","daily_budget":{)" + fields + "}}]}";
        };
        const auto reminders = [&](const char *fields) -> QByteArray {
            return head + R"("reminder_settings":{)" + fields + "}}";
        };
        const int topic = static_cast<int>(P::Where::Topic);
        const int item = static_cast<int>(P::Where::Step);
        const int settings = static_cast<int>(P::Where::Reminders);
        QTest::addRow("estimate of 0") << step(R"({"title":"t","estimated_minutes":0})") << item << 2
                                       << static_cast<int>(P::What::Estimate) << "0";
        QTest::addRow("negative estimate") << step(R"({"title":"t","estimated_minutes":-5})") << item << 2
                                           << static_cast<int>(P::What::Estimate) << "-5";
        QTest::addRow("estimate past a day") << step(R"({"title":"t","estimated_minutes":1441})") << item << 2
                                             << static_cast<int>(P::What::Estimate) << "1441";
        QTest::addRow("empty title") << step(R"({"title":"  "})") << item << 2 << static_cast<int>(P::What::EmptyTitle)
                                     << "";
        QTest::addRow("NUL in notes") << step(R"({"title":"t","body":"a\u0000b"})") << item << 2
                                      << static_cast<int>(P::What::NulCharacter) << "";
        QTest::addRow("NUL in a task") << step(R"({"title":"t","tasks":[{"body":"\u0000"}]})") << item << 2
                                       << static_cast<int>(P::What::NulCharacter) << "";
        QTest::addRow("empty topic name")
            << head + R"("topics":[{"name":""}]})" << topic << 0 << static_cast<int>(P::What::EmptyName) << "";
        QTest::addRow("budget of 0") << budget(R"("minutes_per_day":0)") << topic << 0
                                     << static_cast<int>(P::What::Budget) << "0";
        QTest::addRow("budget time 25:99")
            << budget(R"("notify_time":"25:99")") << topic << 0 << static_cast<int>(P::What::Time) << "25:99";
        QTest::addRow("reminders from 9am")
            << reminders(R"("start_time":"9am")") << settings << 0 << static_cast<int>(P::What::Time) << "9am";
        QTest::addRow("no reminders a day")
            << reminders(R"("count":0)") << settings << 0 << static_cast<int>(P::What::Count) << "0";
        QTest::addRow("weekdays 200") << reminders(R"("days_of_week":200)") << settings << 0
                                      << static_cast<int>(P::What::Days) << "200";
    }

    void unrestorable_namesEachValueAndItsPlace()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, where);
        QFETCH(int, step);
        QFETCH(int, what);
        QFETCH(QString, value);
        const QList<backup::Problem> problems = backup::unrestorable(backup::from_json(json));
        QCOMPARE(problems.size(), 1);
        QCOMPARE(static_cast<int>(problems[0].where), where);
        QCOMPARE(problems[0].step, step);
        QCOMPARE(static_cast<int>(problems[0].what), what);
        QCOMPARE(problems[0].value, value);
        if (problems[0].where != backup::Problem::Where::Reminders) {
            QCOMPARE(problems[0].topic, 1);
            QCOMPARE(problems[0].topic_name, json.contains("\"name\":\"\"") ? QString() : QStringLiteral("Rust"));
        }
        // The edges of each range are restorable.
        const QByteArray head = R"({"format":"trailwright-backup","version":1,)";
        QVERIFY(backup::unrestorable(
                    backup::from_json(head + R"("topics":[{"name":"a","daily_budget":{"minutes_per_day":1440,)"
                                             R"("notify_time":"23:59"},"items":[{"title":"t","estimated_minutes":1},)"
                                             R"({"title":"u","estimated_minutes":1440}]}],"reminder_settings":)"
                                             R"({"start_time":"00:00","count":24,"days_of_week":0}})"))
                    .isEmpty());
    }

    // A thousand steps with 8000 characters of notes each (a file of some 10 MB, well
    // under the 50 MB a backup may have): they go back in several requests, each under
    // the backend's cap on a request's body.
    void tenMegabytesOfNotes_restoreInRequestsUnderTheCap()
    {
        backup::Backup big;
        backup::TopicBackup topic;
        topic.topic.name = QStringLiteral("Notes");
        const QString notes = QString(6000, QLatin1Char('n')) + QString(2000, QChar(0x00FC)); // ü: two bytes
        for (int at = 0; at < 1000; ++at) {
            RoadmapItem item;
            item.title = QStringLiteral("Step %1").arg(at);
            item.body = notes;
            item.item_order = at;
            topic.items.append({item, {}, {}});
        }
        big.topics.append(topic);
        const QString path = m_dir.filePath(QStringLiteral("notes.json"));
        backup::write_file(big, path);
        QVERIFY2(QFileInfo(path).size() > 9 * 1000 * 1000, qPrintable(QString::number(QFileInfo(path).size())));
        const backup::Backup read = backup::read_file(path);
        QVERIFY(backup::unrestorable(read).isEmpty());

        testsupport::sign_up_user(QStringLiteral("Notes"));
        localbase_admin::reset_request_counts();
        QCOMPARE(backup::restore(read).items, 1000);
        QVERIFY(localbase_admin::request_count(QStringLiteral("/rest/v1/roadmap_items"), QStringLiteral("POST")) >= 3);
        const QList<RoadmapItem> stored = repository::get_items_by_topic(*repository::get_all_topics().first().id);
        QCOMPARE(stored.size(), 1000);
        QCOMPARE(stored.last().title, QStringLiteral("Step 999"));
        QCOMPARE(stored.last().body, notes);
    }

    // Rows another client stored before the schema checked them (an estimate of -5, a
    // budget at 25:99, reminders from "9am"): no file is written that a restore would
    // refuse; the page says how many values and which comes first.
    void accountWithOutOfRangeRows_isNotBackedUp()
    {
        testsupport::sign_up_user(QStringLiteral("Legacy"));
        const Topic topic = repository::create_topic(QStringLiteral("Old data"));
        repository::create_roadmap_item(*topic.id, QStringLiteral("Fine"));
        const QString id = QString::number(*topic.id);
        const auto answer = [](const QString &path, const QString &body) {
            localbase_admin::Fault fault;
            fault.path_prefix = path;
            fault.method = QStringLiteral("GET");
            fault.status = 200;
            fault.body = body;
            return localbase_admin::inject_fault(fault);
        };
        QVERIFY(
            answer(QStringLiteral("/rest/v1/roadmap_items"),
                   QStringLiteral(R"([{"id":1,"topic_id":%1,"title":"Negative","estimated_minutes":-5}])").arg(id)));
        QVERIFY(
            answer(QStringLiteral("/rest/v1/daily_schedules"),
                   QStringLiteral(R"([{"id":1,"topic_id":%1,"minutes_per_day":30,"notify_time":"25:99"}])").arg(id)));
        QVERIFY(answer(QStringLiteral("/rest/v1/reminder_settings"),
                       QStringLiteral(R"({"id":1,"enabled":true,"start_time":"9am","end_time":"21:00",)"
                                      R"("count":2,"days_of_week":127})")));

        DataPage data;
        const QString path = m_dir.filePath(QStringLiteral("legacy.json"));
        data.page.set_save_file_chooser(
            [&path](QWidget *, const QString &, const QString &, QString *) { return path; });
        // The budget's time comes first: a topic's own values before its steps'.
        const QString first =
            told(strings::DATA_PROBLEM_AT,
                 {{QStringLiteral("where"),
                   told(strings::DATA_AT_TOPIC, {{QStringLiteral("number"), 1}, {QStringLiteral("name"), "Old data"}})},
                  {QStringLiteral("problem"), told(strings::DATA_BAD_TIME, {{QStringLiteral("value"), "25:99"}})}});
        QCOMPARE(data.click(data.page.backup_button()),
                 told(strings::DATA_BACKUP_UNRESTORABLE,
                      {{QStringLiteral("count"), 3}, {QStringLiteral("problem"), first}}));
        QVERIFY(!QFileInfo::exists(path));
    }

    // A refusal by the backend names what it refused and why; no answer at all is still
    // told as a connection problem.
    void restoreRefused_saysWhatWasRefused()
    {
        const QString path = m_dir.filePath(QStringLiteral("small.json"));
        backup::Backup small;
        backup::TopicBackup topic;
        topic.topic.name = QStringLiteral("Small");
        RoadmapItem item;
        item.title = QStringLiteral("One");
        topic.items.append({item, {}, {}});
        small.topics.append(topic);
        backup::write_file(small, path);

        testsupport::sign_up_user(QStringLiteral("Refused"));
        DataPage data;
        data.chosen = path;
        localbase_admin::Fault fault;
        fault.path_prefix = QStringLiteral("/rest/v1/roadmap_items");
        fault.method = QStringLiteral("POST");
        fault.status = 400;
        const QString reason = QStringLiteral("new row for relation roadmap_items violates check constraint "
                                              "roadmap_items_estimated_minutes_range");
        fault.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("23514")},
                                               {QStringLiteral("message"), reason},
                                               {QStringLiteral("details"), QJsonValue::Null},
                                               {QStringLiteral("hint"), QJsonValue::Null}})
                         .toJson(QJsonDocument::Compact);
        QVERIFY(localbase_admin::inject_fault(fault));
        QCOMPARE(data.click(data.page.restore_button()),
                 told(strings::DATA_ADD_REFUSED,
                      {{QStringLiteral("kind"), told(strings::DATA_KIND_ITEMS)}, {QStringLiteral("reason"), reason}}));
        QVERIFY(repository::get_all_topics().isEmpty());

        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/roadmap_items"), QStringLiteral("POST"), 503));
        QCOMPARE(data.click(data.page.restore_button()), told(strings::DATA_ADD_FAILED));
        QVERIFY(repository::get_all_topics().isEmpty());
    }

    // A file whose names the dialogs would refuse, or whose text the database cannot
    // store, is refused before anything is written, in the dialogs' own words.
    void fileWithEmptyNameOrNul_isRefusedBeforeAnyWrite_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("problem");
        const QByteArray head = R"({"format":"trailwright-backup","version":1,)";
        QTest::addRow("empty topic name")
            << head + R"("topics":[{"name":" ","items":[{"title":"t"}]}]})"
            << told(strings::DATA_PROBLEM_AT,
                    {{QStringLiteral("where"),
                      told(strings::DATA_AT_TOPIC, {{QStringLiteral("number"), 1}, {QStringLiteral("name"), " "}})},
                     {QStringLiteral("problem"), told(strings::VALIDATION_NAME_REQUIRED)}});
        QTest::addRow("NUL in a title") << head + R"("topics":[{"name":"N","items":[{"title":"a\u0000b"}]}]})"
                                        << told(strings::DATA_PROBLEM_AT,
                                                {{QStringLiteral("where"),
                                                  told(strings::DATA_AT_ITEM, {{QStringLiteral("number"), 1},
                                                                               {QStringLiteral("name"), "N"},
                                                                               {QStringLiteral("item"), 1}})},
                                                 {QStringLiteral("problem"), told(strings::DATA_BAD_CHARACTER)}});
    }

    void fileWithEmptyNameOrNul_isRefusedBeforeAnyWrite()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, problem);
        testsupport::sign_up_user(QStringLiteral("Names"));
        const QString path = m_dir.filePath(QStringLiteral("names.json"));
        write_text(path, json);
        DataPage data;
        data.chosen = path;
        localbase_admin::reset_request_counts();
        QCOMPARE(data.click(data.page.restore_button()),
                 told(strings::DATA_RESTORE_INVALID,
                      {{QStringLiteral("file"), QStringLiteral("names.json")}, {QStringLiteral("problem"), problem}}));
        QVERIFY(data.summary.isEmpty());
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/"), QStringLiteral("POST")), 0);
    }

    // The summary counts what the restore adds to this account: no reminder settings when
    // it has its own, only the tips it has not dismissed yet.
    void restoreSummary_promisesOnlyWhatIsAdded()
    {
        const QString path = m_dir.filePath(QStringLiteral("summary.json"));
        backup::write_file(saved(), path);
        testsupport::sign_up_user(QStringLiteral("Summary"));
        repository::upsert_reminder_settings(false, QStringLiteral("10:00"), QStringLiteral("18:00"), 1, 127);
        repository::dismiss_tip(QStringLiteral("tip-a"));
        DataPage data;
        data.chosen = path;
        QCOMPARE(data.click(data.page.restore_button()), told(strings::DATA_ADDED, {{QStringLiteral("count"), 2}}));
        const auto shown = [&data](const char *kind) {
            for (const auto &[label, count] : std::as_const(data.summary))
                if (label == told(kind))
                    return count;
            return QStringLiteral("(not shown)");
        };
        QCOMPARE(shown(strings::DATA_KIND_REMINDERS), QStringLiteral("0"));
        QCOMPARE(shown(strings::DATA_KIND_TIPS), QStringLiteral("1"));
        QCOMPARE(shown(strings::DATA_KIND_TOPICS), QStringLiteral("2"));
        QCOMPARE(repository::get_reminder_settings()->start_time, QStringLiteral("10:00"));
        QCOMPARE(repository::get_dismissed_tip_ids().size(), 2);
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

        SettingsRegistry registry;
        SettingsDataPage page(registry, std::nullopt, std::nullopt);
        BackupController controller;
        controller.attach(&page);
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
