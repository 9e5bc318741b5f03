// What a backup may hold and a restore may write, against the local backend over real
// HTTP: the values a restore would refuse are named with their place (in a backup the
// app is asked to write, and in a file it is asked to restore) before anything is
// written; a large backup goes out through the outbox in requests under the backend's
// cap; a refusal is told; the summary promises only what the restore adds.
#include "localbase_admin.h"
#include "outbox_support.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/action_errors.h"
#include "actions/session_actions.h"
#include "backup/backup_check.h"
#include "backup/backup_service.h"
#include "backup_controller.h"
#include "client.h"
#include "dialogs/data_summary_dialog.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_registry.h"
#include "locale_service.h"
#include "repository.h"
#include "seeds/dsa.h"
#include "session/session_loader.h"
#include "session_store.h"
#include "settings_controller.h"
#include "string_keys.h"
#include "sync/session_outbox.h"
#include "update_controller.h"
#include "widgets/buttons.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// The texts the page's result label would show for a key and its arguments.
QString told(const char *key, const QVariantHash &args = {})
{
    return locale_service::tr(key, args);
}

// Settings → Data with a controller whose summary dialogs are answered "add" and whose
// open-file chooser returns `chosen`, for the signed-in user's session (its store loaded
// from the backend); what each summary showed, as (label, count) pairs.
struct DataPage
{
    SessionStore store;
    SessionActions actions{&store};
    SettingsRegistry registry;
    SettingsDataPage page{registry, std::nullopt, std::nullopt};
    UpdateController updates;
    BackupController controller;
    SettingsController settings{&updates, &controller};
    QString chosen;
    QList<QPair<QString, QString>> summary;

    DataPage()
    {
        testsupport::open_outbox(actions);
        QVERIFY(testsupport::load_store(actions));
        controller.set_session_source([this] { return BackupController::Session{&store, &actions}; });
        settings.attach_data(&page);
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

} // namespace

class TestBackupChecks final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        client::get_client().set_timeouts(10s, 60s);
    }

    void init() { localbase_admin::clear_faults(); }
    void cleanup() { localbase_admin::clear_faults(); }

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
            topic.items.append({item, {}, {}, {}, {}, {}, {}});
        }
        big.topics.append(topic);
        const QString path = m_dir.filePath(QStringLiteral("notes.json"));
        backup::write_file(big, path);
        QVERIFY2(QFileInfo(path).size() > 9 * 1000 * 1000, qPrintable(QString::number(QFileInfo(path).size())));
        const backup::Backup read = backup::read_file(path);
        QVERIFY(backup::unrestorable(read).isEmpty());

        testsupport::sign_up_user(QStringLiteral("Notes"));
        DataPage data;
        data.chosen = path;
        localbase_admin::reset_request_counts();
        QCOMPARE(data.click(data.page.restore_button()), told(strings::DATA_ADDED, {{QStringLiteral("count"), 1}}));
        QCOMPARE(data.store.items_of(*data.store.topics().first().id).size(), 1000); // shown at once
        QVERIFY(testsupport::all_saved(data.actions, 120000));
        // One unit, split by the backend's cap on a request's body.
        QVERIFY(localbase_admin::request_count(QStringLiteral("/rest/v1/rpc/apply_changes"), QStringLiteral("POST")) >=
                3);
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
        DataPage data; // its load reads the account before the faults are set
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

    // A restore is added at once; a backend that does not answer holds it until it does,
    // and one that refuses it for good takes it back and tells the user once.
    void restoreRefusedOrUnanswered_isToldOrSentLater()
    {
        const QString path = m_dir.filePath(QStringLiteral("small.json"));
        backup::Backup small;
        backup::TopicBackup topic;
        topic.topic.name = QStringLiteral("Small");
        RoadmapItem item;
        item.title = QStringLiteral("One");
        topic.items.append({item, {}, {}, {}, {}, {}, {}});
        small.topics.append(topic);
        backup::write_file(small, path);

        testsupport::sign_up_user(QStringLiteral("Refused"));
        DataPage data;
        data.chosen = path;
        QStringList errors;
        QObject::connect(data.actions.errors(), &ActionErrors::failed,
                         [&errors](const QString &message) { errors.append(message); });
        QVERIFY(
            localbase_admin::inject_fault(QStringLiteral("/rest/v1/rpc/apply_changes"), QStringLiteral("POST"), 503));
        QCOMPARE(data.click(data.page.restore_button()), told(strings::DATA_ADDED, {{QStringLiteral("count"), 1}}));
        QVERIFY(testsupport::all_saved(data.actions));
        QVERIFY(errors.isEmpty());
        QCOMPARE(repository::get_all_topics().size(), 1);

        localbase_admin::Fault fault;
        fault.path_prefix = QStringLiteral("/rest/v1/rpc/apply_changes");
        fault.method = QStringLiteral("POST");
        fault.status = 403;
        fault.count = 0;
        fault.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("42501")},
                                               {QStringLiteral("message"), QStringLiteral("permission denied")},
                                               {QStringLiteral("details"), QJsonValue::Null},
                                               {QStringLiteral("hint"), QJsonValue::Null}})
                         .toJson(QJsonDocument::Compact);
        QVERIFY(localbase_admin::inject_fault(fault));
        QCOMPARE(data.click(data.page.restore_button()), told(strings::DATA_ADDED, {{QStringLiteral("count"), 1}}));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
        QVERIFY(testsupport::all_saved(data.actions));
        localbase_admin::clear_faults();
        QCOMPARE(errors, QStringList{told(strings::ERR_SAVE_TOPIC)});
        QCOMPARE(repository::get_all_topics().size(), 1);
        // The store is put back to what the backend holds.
        QTRY_COMPARE_WITH_TIMEOUT(data.store.topics().size(), 1, 15000);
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
        QVERIFY(data.store.topics().isEmpty());
    }

    // The summary counts what the restore adds to this account: no reminder settings when
    // it has its own, only the tips it has not dismissed yet.
    void restoreSummary_promisesOnlyWhatIsAdded()
    {
        backup::Backup data;
        for (const char *name : {"Alpha", "Beta"}) {
            backup::TopicBackup topic;
            topic.topic.name = QString::fromLatin1(name);
            data.topics.append(topic);
        }
        data.reminder_settings = ReminderSettings{};
        data.dismissed_tip_ids = {QStringLiteral("tip-a"), QStringLiteral("tip-b")};
        const QString path = m_dir.filePath(QStringLiteral("summary.json"));
        backup::write_file(data, path);

        testsupport::sign_up_user(QStringLiteral("Summary"));
        repository::upsert_reminder_settings(false, QStringLiteral("10:00"), QStringLiteral("18:00"), 1, 127);
        repository::dismiss_tip(QStringLiteral("tip-a"));
        DataPage page;
        page.chosen = path;
        QCOMPARE(page.click(page.page.restore_button()), told(strings::DATA_ADDED, {{QStringLiteral("count"), 2}}));
        QVERIFY(testsupport::all_saved(page.actions));
        const auto shown = [&page](const char *kind) {
            for (const auto &[label, count] : std::as_const(page.summary))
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

    // An account holding only the starter topic, untouched: the summary offers to
    // replace it, ticked; replacing is part of the restore's unit. A starter the user
    // has used is never offered.
    void restoreIntoAnUntouchedStarter_offersToReplaceIt_data()
    {
        QTest::addColumn<bool>("used"); // an item of the starter ticked before
        QTest::addColumn<bool>("keep"); // the user unticks the offer
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QStringList>("topics"); // on the backend afterwards, by name
        const QString starter = QString::fromUtf8(seeds::dsa::DSA_SEED.name);
        QTest::newRow("untouched, replaced") << false << false << true << QStringList{"Alpha"};
        QTest::newRow("untouched, kept by the user") << false << true << true << QStringList{starter, "Alpha"};
        QTest::newRow("used: not offered") << true << false << false << QStringList{starter, "Alpha"};
    }

    void restoreIntoAnUntouchedStarter_offersToReplaceIt()
    {
        QFETCH(bool, used);
        QFETCH(bool, keep);
        backup::Backup data;
        backup::TopicBackup topic;
        topic.topic.name = QStringLiteral("Alpha");
        RoadmapItem item;
        item.title = QStringLiteral("First");
        topic.items.append({item, {}, {}, {}, {}, {}, {}});
        data.topics.append(topic);
        const QString path = m_dir.filePath(QStringLiteral("alpha.json"));
        backup::write_file(data, path);

        testsupport::sign_up_user(QStringLiteral("Starter"));
        const SessionData seeded = session_loader::load(); // the first load gives the starter topic
        QCOMPARE(seeded.topics.size(), 1);
        if (used)
            repository::update_item_done(*seeded.items.first().id, true);
        DataPage page;
        page.chosen = path;
        std::optional<bool> offered_ticked;
        QString offer;
        QStringList intros; // the note above the counts, as the box was found and as left
        page.controller.set_confirmer([&](DataSummaryDialog &dialog) -> bool {
            const auto intro = [&dialog] {
                return dialog.findChild<QLabel *>(QStringLiteral("DataSummaryIntro"))->text();
            };
            intros.append(intro());
            if (QCheckBox *box = dialog.replace_box()) {
                offered_ticked = box->isChecked();
                offer = box->text();
                if (keep)
                    box->click();
            }
            intros.append(intro());
            return true;
        });
        QCOMPARE(page.click(page.page.restore_button()), told(strings::DATA_ADDED, {{QStringLiteral("count"), 1}}));
        QTEST(offered_ticked.has_value(), "offered");
        if (offered_ticked) {
            QVERIFY(*offered_ticked);
            QCOMPARE(offer,
                     told(strings::DATA_REPLACE_STARTER, {{QStringLiteral("name"), seeded.topics.first().name}}));
            QCOMPARE(intros.first(), told(strings::DATA_ADD_INTRO_REPLACING));
        }
        // The note never says nothing is removed while something is.
        const bool replacing = offered_ticked && !keep;
        QCOMPARE(intros.last(), told(replacing ? strings::DATA_ADD_INTRO_REPLACING : strings::DATA_ADD_INTRO));
        QVERIFY(testsupport::all_saved(page.actions));
        QStringList names;
        for (const Topic &stored : repository::get_all_topics())
            names.append(stored.name);
        names.sort();
        QFETCH(QStringList, topics);
        topics.sort();
        QCOMPARE(names, topics);
        QStringList shown;
        for (const Topic &held : page.store.topics())
            shown.append(held.name);
        shown.sort();
        QCOMPARE(shown, topics); // the window agrees
    }
};

TW_TEST_MAIN(TestBackupChecks)
#include "tst_backup_checks.moc"
