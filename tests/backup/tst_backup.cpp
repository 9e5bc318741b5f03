// Backup and restore against the local backend over real HTTP: a backup restored into a
// second account through the outbox gives the same data, a clean-up left by a failed
// restore of an earlier version is finished once the backend answers, damaged files are
// refused before anything is written.
#include "localbase_admin.h"
#include "outbox_support.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/session_actions.h"
#include "backup/backup_service.h"
#include "backup_controller.h"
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
#include "sync/session_outbox.h"
#include "sync/sync_engine.h"
#include "update_controller.h"
#include "widgets/buttons.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// The backup as JSON without the moment it was made (the topics' creation times stay:
// a restore keeps them) and with each item at its place in the roadmap: the backend
// keeps a topic's positions distinct, so a restore keeps the order, not the numbers.
QJsonObject comparable(const backup::Backup &data)
{
    QJsonObject root = QJsonDocument::fromJson(backup::to_json(data)).object();
    root.remove(QStringLiteral("created_at"));
    QJsonArray topics = root.value(QLatin1String("topics")).toArray();
    for (qsizetype t = 0; t < topics.size(); ++t) {
        QJsonObject topic = topics.at(t).toObject();
        QJsonArray items = topic.value(QLatin1String("items")).toArray();
        for (qsizetype at = 0; at < items.size(); ++at) {
            QJsonObject item = items.at(at).toObject();
            // Qt's JSON values are copies, so each changed item has to be put back into its array,
            // the array into its topic, and the topics into the root; without one of these steps
            // the change is lost. The new number is simply the item's index in the list.
            item.insert(QStringLiteral("item_order"), static_cast<int>(at));
            items[at] = item;
        }
        topic.insert(QStringLiteral("items"), items);
        topics[t] = topic;
    }
    root.insert(QStringLiteral("topics"), topics);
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
    // A twin of the item above, equal in all that is passed here. The task and the study session
    // given to this one alone show whether a restore ties children to the right row and not to the
    // first with the same title.
    const RoadmapItem same = repository::create_roadmap_item(*rust.id, QStringLiteral("Borrowing"), {}, 1, 1);
    repository::update_item_done(*first.id, true);
    repository::create_task(*first.id, QStringLiteral("Explain moves"));
    repository::create_task(*first.id, QStringLiteral("Write a list"),
                            QString::fromLatin1(ComprehensionTask::PRACTICE_EXERCISE));
    repository::create_task(*same.id, QStringLiteral("Only on the second twin"));
    // One item is read on two days and two items share a day, so neither the item nor the day
    // alone identifies a progress record.
    repository::record_progress(*first.id, QStringLiteral("2026-03-01"));
    repository::record_progress(*first.id, QStringLiteral("2026-03-02"));
    repository::record_progress(*second.id, QStringLiteral("2026-03-02"));
    repository::record_study_session(*first.id, QStringLiteral("2026-03-01T07:00:00Z"), 50, true);
    repository::record_study_session(*first.id, QStringLiteral("2026-03-02T18:30:00Z"), 30, false);
    repository::record_study_session(*same.id, QStringLiteral("2026-03-02T19:00:00Z"), 5, false);
    repository::upsert_schedule(*rust.id, 50, QStringLiteral("07:30"), QStringLiteral("2026-02-27"));

    const Topic big = repository::create_topic(QStringLiteral("Big"));
    QStringList titles;
    // Goes past one page of reads by 200 rows. The first test expects 1203 items in all, 3 from
    // the topic above and 1200 from here, so a change of `PAGE_ROWS` or of the 200 also changes
    // the numbers there.
    for (int at = 0; at < repository::PAGE_ROWS + 200; ++at)
        titles.append(QStringLiteral("Step %1").arg(at));
    repository::create_roadmap_items(*big.id, titles);
    repository::upsert_schedule(*big.id, 20);

    // The 3 is the count that the first test reads back after its second restore.
    repository::upsert_reminder_settings(true, QStringLiteral("08:00"), QStringLiteral("20:00"), 3, 31,
                                         QStringLiteral("2026-01-01"), std::nullopt);
    repository::dismiss_tip(QStringLiteral("tip-a"));
    repository::dismiss_tip(QStringLiteral("tip-b"));
}

// The signed-in user's session as the app holds it: the store loaded from the backend,
// and an outbox that sends what is recorded.
struct Session
{
    // Declared before `actions`, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    SessionStore store;
    SessionActions actions{&store};

    Session()
    {
        testsupport::open_outbox(actions);
        // A failed check leaves only this constructor: the failure is recorded, but the test that
        // made the session runs on.
        QVERIFY(testsupport::load_store(actions));
    }

    // Records a restore of `data` as the app does and waits until the store shows it;
    // what it adds.
    backup::Counts restore(const backup::Backup &data)
    {
        // What the account already holds, so that the restore can leave it out: a tip dismissed
        // before is not counted as added, and existing reminder settings stay.
        backup::Present present;
        present.user_id = repository::current_user_id();
        present.has_reminder_settings = store.reminder_settings().has_value();
        present.dismissed_tip_ids = store.dismissed_tip_ids();
        SessionOutbox *outbox = actions.outbox();
        // The new rows get their ids from the outbox before anything is sent, which lets the store
        // show them without an answer from the backend.
        backup::RestoreChanges made = backup::restore_changes(data, present, [outbox] { return outbox->new_id(); });
        bool shown = false;
        outbox->record_and_show(
            std::move(made.changes), outbox, [&shown] { shown = true; }, [](const std::exception_ptr &) {});
        // Waiting runs the event loop, so the callback can arrive. After 30 seconds there is just
        // a warning and the counts are still returned; the caller's own checks have to catch it.
        if (!QTest::qWaitFor([&shown] { return shown; }, 30000))
            qWarning("the restore was not shown");
        // The counts worked out when the changes were built, not a confirmation by the backend;
        // callers wait with `all_saved` for that. Moving `changes` out above leaves this member
        // untouched.
        return made.added;
    }
};

// Keyed by user id, so one account's clean-up can be looked up apart from another's.
QJsonObject pending_cleanups()
{
    return prefs::read_settings().value(QLatin1String(prefs::PENDING_CLEANUP.name)).toObject();
}

} // namespace

// Qt Test runs the slots in the order they are declared, with `init` and `cleanup` around each.
// The signed-in user carries over from one test to the next, so a test that needs an empty account
// signs up its own.
class TestBackup final : public QObject
{
    Q_OBJECT

private:
    // Holds the files the tests write and is removed together with the object.
    QTemporaryDir m_dir;
    backup::Backup m_saved; // filled by the first test, restored by the later ones

    // The first call signs up a user, fills that account and reads it back; later calls return the
    // kept copy. Because that first call changes who is signed in, it has to come before a test
    // signs up its own user. An empty topic list marks the copy as not made yet.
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
        // A failure here keeps Qt Test from running the tests at all, so a backend that is not
        // running gives one clear message.
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
        client::get_client().set_timeouts(10s, 30s);
    }

    // Faults are cleared on both sides of a test: a failed check returns early and would otherwise
    // leave an injected fault in place for what follows.
    void init() { localbase_admin::clear_faults(); }
    void cleanup() { localbase_admin::clear_faults(); }

    void restoreIntoAnotherAccount_givesTheSameDataInBatches()
    {
        const QString path = m_dir.filePath(QStringLiteral("backup.json"));
        // `saved()` has to run before the sign-up below, since its first call signs in the account
        // that is backed up.
        backup::write_file(saved(), path);
        // The mask keeps the read and write bits of group and others, and all of them have to be
        // off: the backup holds personal data and is for its owner alone.
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        const backup::Backup read = backup::read_file(path);
        // These match what `fill_account` made: 2 topics, 1203 items, 2 schedules, 1 set of
        // reminder settings, 2 tips, and 3 each of tasks, progress records and study sessions.
        QCOMPARE(backup::count(read), (backup::Counts{2, 1203, 3, 2, 3, 1, 2, 3}));

        testsupport::sign_up_user(QStringLiteral("Second"));
        // One tip is shared with the backup and one is not. The shared one must not be added
        // twice, and the other must survive the restore.
        repository::dismiss_tip(QStringLiteral("tip-b"));
        repository::dismiss_tip(QStringLiteral("tip-own"));
        Session session;
        // Reset after the sign-up and the loading of the store, so that the count below covers the
        // restore and not the preparation.
        localbase_admin::reset_request_counts();
        const backup::Counts added = session.restore(read);
        // Differs from the file's counts in the seventh number alone, the tips: `tip-b` is already
        // there, so 1 is added instead of 2.
        QCOMPARE(added, (backup::Counts{2, 1203, 3, 2, 3, 1, 1, 3}));
        QCOMPARE(session.store.topics().size(), 2); // shown before the backend has it
        QVERIFY(testsupport::all_saved(session.actions, 120000));
        // Whole batches of changes, never a request per row.
        const int requests =
            localbase_admin::request_count(QStringLiteral("/rest/v1/rpc/apply_changes"), QStringLiteral("POST"));
        // 1218 is the sum of the eight counts added above. The division rounds down and the + 1
        // makes up for the rest; the factor 2 leaves room for batches that are not full. With
        // batches of 100, for example, the limit would be 2 * 13 = 26 requests.
        QVERIFY2(requests <= 2 * (1218 / offline::SyncEngine::BATCH + 1), qPrintable(QString::number(requests)));

        // The same rows, the topics' creation times included.
        backup::Backup restored = backup::read_account();
        QCOMPARE(restored.dismissed_tip_ids,
                 (QStringList{QStringLiteral("tip-a"), QStringLiteral("tip-b"), QStringLiteral("tip-own")}));
        // The second account's own tip is a wanted difference and was checked just above, so the
        // tips are made equal before the rest is compared.
        restored.dismissed_tip_ids = m_saved.dismissed_tip_ids;
        QCOMPARE(comparable(restored), comparable(m_saved));
        // Read from the store, not from the backend. Either topic may come first, so the saved
        // time is looked for in both.
        const QStringList created{session.store.topics().at(0).created_at, session.store.topics().at(1).created_at};
        QVERIFY2(created.contains(m_saved.topics.first().topic.created_at), qPrintable(created.join(u' ')));

        // Restored again: the topics are added a second time, the settings the account
        // now has stay as they are.
        backup::Backup again = read;
        // Changed so that an overwrite would show: the account must keep its 3, and no reminder
        // settings may be counted as added.
        again.reminder_settings->count = 9;
        QCOMPARE(session.restore(again).reminder_settings, 0);
        QVERIFY(testsupport::all_saved(session.actions, 120000));
        // A restore does not merge by name: the two topics of the first run stay and two more come
        // in.
        QCOMPARE(repository::get_all_topics().size(), 4);
        QCOMPARE(repository::get_reminder_settings()->count, 3);
    }

    // A restore of an earlier version that failed and could not take back what it wrote
    // left a clean-up in the preferences: it waits while the backend is away, then
    // deletes those rows, only those, and is forgotten.
    void cleanupLeftByAnEarlierVersion_waitsForTheBackend_andIsFinished()
    {
        const testsupport::TestUser user = testsupport::sign_up_user(QStringLiteral("Leftover"));
        // This topic is not in the recorded clean-up, so it shows whether the clean-up goes beyond
        // its list.
        const Topic kept = repository::create_topic(QStringLiteral("Own"));
        const Topic left = repository::create_topic(QStringLiteral("Half restored"));
        repository::create_roadmap_item(*left.id, QStringLiteral("Step"), {}, 0, 1);
        repository::dismiss_tip(QStringLiteral("tip-own"));
        repository::dismiss_tip(QStringLiteral("tip-restored"));
        // The entry lists what to take back: topic ids, stored as doubles because that is how JSON
        // numbers are held here, and tip ids. The topic's item is not listed.
        prefs::set(prefs::PENDING_CLEANUP, user.id,
                   QJsonObject{{QStringLiteral("topics"), QJsonArray{static_cast<double>(*left.id)}},
                               {QStringLiteral("tips"), QJsonArray{QStringLiteral("tip-restored")}}});

        // The fault covers DELETE alone, so the topics can still be read below to show that both
        // are there.
        QVERIFY(localbase_admin::inject_fault(QStringLiteral("/rest/v1/topics"), QStringLiteral("DELETE"), 503, 0));
        // The failed call has to return without throwing and leave its entry in place, because the
        // next call takes the ids from there.
        backup::finish_pending_cleanup(); // unreachable: kept
        QCOMPARE(repository::get_all_topics().size(), 2);
        QVERIFY(pending_cleanups().contains(user.id));

        localbase_admin::clear_faults();
        backup::finish_pending_cleanup();
        const QList<Topic> topics = repository::get_all_topics();
        QCOMPARE(topics.size(), 1);
        QCOMPARE(topics.first().id, kept.id);
        // Only the listed tip is gone; the one the user dismissed stays.
        QCOMPARE(repository::get_dismissed_tip_ids(), (QSet<QString>{QStringLiteral("tip-own")}));
        QVERIFY(!pending_cleanups().contains(user.id));
    }

    // Each row is a file's text and the reason it has to be refused with. Most rows break one
    // thing in an otherwise acceptable file, so a row that passes by mistake points at one missing
    // check.
    void damagedFile_isRefusedWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("reason");
        // Held as an int, a type that Qt Test can already store in a column and print when a
        // comparison fails.
        const auto damaged = static_cast<int>(backup::FileError::Reason::Damaged);
        // Leaves the object open: each row that uses it adds one member and the closing brace.
        const QByteArray head = R"({"format":"trailwright-backup","version":1,)";
        QTest::addRow("not JSON") << QByteArray("{\"format\": \"trail") << damaged;
        QTest::addRow("not an object") << QByteArray("[1, 2]") << damaged;
        QTest::addRow("another program's file") << QByteArray(R"({"format":"other","version":1})") << damaged;
        QTest::addRow("version as text") << QByteArray(R"({"format":"trailwright-backup","version":"1"})") << damaged;
        // The topics are malformed on purpose. The expected reason is still the version, so the
        // version has to be judged before the content, which a later format may lay out
        // differently. Building on `FORMAT_VERSION` keeps the row valid when the format moves on.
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
        // The text has the shape of a date, but February has no 30th, so a check of the pattern
        // alone would let it through.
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
        // Opens a topic and an item and says version 2. Each row adds a member to that item and
        // then closes the item, the list of items, the topic, the list of topics and the root.
        const QByteArray item =
            R"({"format":"trailwright-backup","version":2,"topics":[{"name":"a","items":[{"title":"t",)";
        QTest::addRow("review without a due time") << item + R"("review":{"state":2}}]}]})" << damaged;
        QTest::addRow("unknown review state")
            << item + R"("review":{"state":4,"due":"2027-01-05T10:00:00Z"}}]}]})" << damaged;
        // 11 is the first whole number past the limit of 10.
        QTest::addRow("difficulty past 10")
            << item + R"("review":{"difficulty":11,"due":"2027-01-05T10:00:00Z"}}]}]})" << damaged;
        QTest::addRow("grade past easy")
            << item + R"("review_log":[{"reviewed_at":"2027-01-05T10:00:00Z","grade":5}]}]}]})" << damaged;
        QTest::addRow("grade missing") << item + R"("review_log":[{"reviewed_at":"2027-01-05T10:00:00Z"}]}]}]})"
                                       << damaged;
        QTest::addRow("answer's grade past easy") << item + R"("answers":[{"answer":"a","grade":5}]}]}]})" << damaged;
        QTest::addRow("answer missing") << item + R"("answers":[{"feedback":"f","grade":3}]}]}]})" << damaged;
        QTest::addRow("answer's time not a time")
            << item + R"("answers":[{"answer":"a","attempted_at":"soon"}]}]}]})" << damaged;
    }

    void damagedFile_isRefusedWithItsReason()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, reason);
        try {
            // Only `FileError` is caught: an exception of another type also fails the test, and so
            // does a file that is read without complaint.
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
        // Resizing gives the file its length without writing content. One byte over the limit is
        // the smallest size that must be refused.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(backup::MAX_FILE_BYTES + 1));
        big.close();
        const QString newer = m_dir.filePath(QStringLiteral("newer.json"));
        QFile file(newer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Has to stay above `backup::FORMAT_VERSION`; once the format reaches 7, this file no
        // longer counts as newer.
        file.write(R"({"format":"trailwright-backup","version":7})");
        file.close();
        const QString checklist = m_dir.filePath(QStringLiteral("plan.md"));
        QFile md(checklist);
        QVERIFY(md.open(QIODevice::WriteOnly));
        // Five items, so that the preview has some to leave out. The first is ticked and says 1h,
        // which is read back below as done and 60 minutes.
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
        // The lambda reads `chosen` when it is called, so one chooser serves all three files: the
        // test sets the path and then clicks.
        page.set_open_file_chooser([&chosen](QWidget *, const QString &, const QString &) { return chosen; });
        QStringList shown;
        controller.set_confirmer([&shown](DataSummaryDialog &dialog) {
            // Direction marks around the text are removed, as they would make the comparisons with
            // plain strings fail. Returning true below stands for the user's confirmation.
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                shown.append(label->text().remove(QChar(0x200E)).remove(QChar(0x200F)));
            return true;
        });
        QSignalSpy added(&controller, &BackupController::data_added);

        // Loading the store has already made requests, so the count starts over to make the zero
        // below mean something.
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
            // Checked right after the click: without it, the wait below could pass before the work
            // had begun and the label would be read too early.
            QVERIFY(page.is_moving_data());
            QTRY_VERIFY(!page.is_moving_data());
            QCOMPARE(page.result_label()->text(), message);
        }
        // Neither refused file led to a request under this path, and the confirmer was not asked
        // either, so the refusal comes before the preview.
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QVERIFY(shown.isEmpty());

        chosen = checklist;
        QTest::mouseClick(page.import_button(), Qt::LeftButton);
        QTRY_VERIFY(!page.is_moving_data());
        // The announced count is of topics, 1, not of the five items.
        QCOMPARE(page.result_label()->text(), locale_service::tr(strings::DATA_ADDED, {{QStringLiteral("count"), 1}}));
        QCOMPARE(added.size(), 1);
        // The preview names the topic, counts its items and shows the first ones.
        QVERIFY(shown.contains(QStringLiteral("Plan")));
        QVERIFY(shown.contains(QStringLiteral("5")));
        QVERIFY(shown.contains(QStringLiteral("One")) && shown.contains(QStringLiteral("Three")));
        // The preview stops after the third item, although its count says 5.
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

    // The preview counts each topic's sub-steps, says which estimates it brought into range
    // and offers the file as a topic per section; what is chosen there is what is added.
    void checklistPreview_addsTheReadingChosenThere()
    {
        const QString checklist = m_dir.filePath(QStringLiteral("sections.md"));
        QFile md(checklist);
        QVERIFY(md.open(QIODevice::WriteOnly));
        // Read as one topic, Course has two sub-steps, both under Read; read by section, it makes
        // three topics with one item each. The 3000 minutes are over the limit of 1440, so exactly
        // one estimate is brought into range.
        md.write("# Course\n## Week 1\n- [ ] Read (3000 min)\n  - [x] part a\n  - [ ] part b\n"
                 "## Week 2\n- [x] Practise\n## Week 3\n- [ ] Review\n");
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
        page.set_open_file_chooser([&checklist](QWidget *, const QString &, const QString &) { return checklist; });
        QStringList one_topic;
        QStringList per_section;
        QString note;
        controller.set_confirmer([&](DataSummaryDialog &dialog) {
            // Collects the labels of one name from the rows as they are at the moment of the call,
            // so it serves both before and after the choice is changed.
            const auto texts = [&dialog](const QString &name) {
                QStringList found;
                for (const QLabel *label :
                     dialog.findChild<QWidget *>(QStringLiteral("DataSummaryRows"))->findChildren<QLabel *>(name))
                    found.append(label->text().remove(QChar(0x200E)).remove(QChar(0x200F)));
                return found;
            };
            auto *split = dialog.findChild<QRadioButton *>(QStringLiteral("DataSummaryPerSection"));
            auto *whole = dialog.findChild<QRadioButton *>(QStringLiteral("DataSummaryOneTopic"));
            // Returning false declines the import, so a missing button or another first choice
            // shows up as a failed result text below.
            if (!split || !whole || !whole->isChecked())
                return false; // few steps: one topic first
            one_topic = texts(QStringLiteral("DataSummaryLabel")) + texts(QStringLiteral("DataSummarySecondCount"));
            QTest::mouseClick(split, Qt::LeftButton);
            // Three columns one after the other: the names, then the counts, then the second
            // counts. The expected list below is in the same order.
            per_section = texts(QStringLiteral("DataSummaryLabel")) + texts(QStringLiteral("DataSummaryCount")) +
                          texts(QStringLiteral("DataSummarySecondCount"));
            note = dialog.findChild<QLabel *>(QStringLiteral("DataSummaryNote"))->text();
            return true;
        });

        // There is no sign-up here, so the account left by the test before still has its topics.
        // Their number is taken first, and `mid(before)` later skips them, which relies on older
        // topics being listed first.
        const qsizetype before = repository::get_all_topics().size();
        QTest::mouseClick(page.import_button(), Qt::LeftButton);
        QTRY_VERIFY(!page.is_moving_data());
        QCOMPARE(page.result_label()->text(), locale_service::tr(strings::DATA_ADDED, {{QStringLiteral("count"), 3}}));
        QCOMPARE(one_topic, (QStringList{QStringLiteral("Course"), QStringLiteral("2")}));
        // Each week has one item, and only Week 1 has sub-steps: two for Read and none for the
        // others.
        QCOMPARE(per_section, (QStringList{QStringLiteral("Week 1"), QStringLiteral("Week 2"), QStringLiteral("Week 3"),
                                           QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                           QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0")}));
        QCOMPARE(note, locale_service::tr(
                           strings::DATA_IMPORT_CLAMPED,
                           {{QStringLiteral("count"), 1}, {QStringLiteral("min"), 1}, {QStringLiteral("max"), 1440}}));
        QVERIFY(testsupport::all_saved(actions));
        const QList<Topic> topics = repository::get_all_topics().mid(before);
        QStringList names;
        for (const Topic &topic : topics)
            names.append(topic.name);
        // Sorted so that the check does not depend on the order in which the sections come back.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Week 1"), QStringLiteral("Week 2"), QStringLiteral("Week 3")}));
        // The names were compared just above, so Week 1 is known to be there when the iterator is
        // used.
        const auto week_1 = std::find_if(topics.cbegin(), topics.cend(),
                                         [](const Topic &topic) { return topic.name == QStringLiteral("Week 1"); });
        const QList<RoadmapItem> items = repository::get_items_by_topic(*week_1->id);
        // The sub-steps do not become items of their own. They stay in the item's body as a
        // checklist, with the tick kept and the indent removed.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().estimated_minutes, 1440);
        QCOMPARE(items.first().body, QStringLiteral("- [x] part a\n- [ ] part b"));
    }
};

TW_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
