// The item controller and the item actions against the local backend over real HTTP: a
// fresh account per test, the real roadmap page and dialogs, the session's data in its
// store, faults injected at the backend. Every change shows at once and goes out through
// the outbox; the backend's answers arrive in the background.
#include "localbase_admin.h"
#include "outbox_support.h"
#include "settle.h"
#include "test_users.h"
#include "testsupport.h"

#include "actions/action_errors.h"
#include "actions/item_actions.h"
#include "actions/session_actions.h"
#include "async/async_task.h"
#include "dialogs/add_item_dialog.h"
#include "dialogs/edit_item_dialog.h"
#include "dialogs/item_detail_dialog.h"
#include "item_controller.h"
#include "locale_service.h"
#include "notifications/notification.h"
#include "repository.h"
#include "scheduling/scheduler.h"
#include "session_store.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "widgets/buttons.h"
#include "widgets/markdown_view.h"
#include "widgets/stepper.h"
#include "widgets/toggles.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using testsupport::settle;

namespace {

constexpr char ITEMS_PATH[] = "/rest/v1/roadmap_items";
constexpr char TASKS_PATH[] = "/rest/v1/comprehension_tasks";
constexpr char APPLY_PATH[] = "/rest/v1/rpc/apply_changes";

// Every change sent from now on is refused for good, until the faults are cleared.
bool refuse_every_change()
{
    return localbase_admin::inject_fault(QLatin1String(APPLY_PATH), QStringLiteral("POST"), 403, 0);
}

// Keeps the order of the list, so comparing its result checks the order of the items as well as
// which items there are.
QStringList titles_of(const QList<RoadmapItem> &items)
{
    QStringList out;
    for (const RoadmapItem &item : items)
        out << item.title;
    return out;
}

// Sends a real press and release to the middle of the widget, so the widget's own event handling
// runs instead of a slot called directly. `w` must not be null, as its rectangle is read at once.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Presses on `card`'s title, moves in small steps (as a hand does) to `target`, a point
// of the card list, and lets go there. The events go to the title, as a pointer over it
// sends them, and reach the card the way the title passes them on.
void drag_card(ItemCard *card, QPoint target)
{
    QWidget *title = card->findChild<QLabel *>(QStringLiteral("ItemCardTitle"));
    const QPoint start = title->rect().center();
    const QPoint end = title->mapFrom(card->parentWidget(), target);
    QTest::mousePress(title, Qt::LeftButton, {}, start);
    constexpr int STEPS = 8;
    for (int k = 1; k <= STEPS; ++k)
        QTest::mouseMove(title, start + (end - start) * k / STEPS);
    QTest::mouseRelease(title, Qt::LeftButton, {}, end);
}

// Whether the accessibility tree under `root` (what a screen reader walks) has a node
// named `name`.
bool accessible_tree_names(QAccessibleInterface *root, const QString &name)
{
    if (!root)
        return false;
    if (root->text(QAccessible::Name) == name)
        return true;
    for (int i = 0; i < root->childCount(); ++i) {
        if (accessible_tree_names(root->child(i), name))
            return true;
    }
    return false;
}

} // namespace

class TestItemController final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ItemsPanel> m_panel;
    std::unique_ptr<SessionStore> m_model;
    std::unique_ptr<SessionActions> m_actions;
    std::unique_ptr<ItemController> m_controller;
    QStringList m_errors;
    // What the store told the page since make_topic: one item changed in place, or the
    // topic's list changed.
    int m_changes = 0;
    int m_list_changes = 0;
    // Raised only by the dialog runners that tests install themselves; a runner that does not
    // count leaves it at 0.
    int m_dialogs_run = 0;
    // Set by make_topic() and not reset in init(), so a test must call make_topic() before it uses
    // id_of() or reads the topic's items.
    qint64 m_topic = 0;

    // A topic with items of these titles and orders, held by the session and shown on
    // the page as the topic controller would show it.
    QList<RoadmapItem> make_topic(const QList<QPair<QString, int>> &items)
    {
        const Topic topic = repository::create_topic(QStringLiteral("Algorithms"));
        m_topic = *topic.id;
        for (const auto &[title, order] : items)
            repository::create_roadmap_item(m_topic, title, {}, order, 30);
        const QList<RoadmapItem> stored = repository::get_items_by_topic(m_topic);
        m_model->put_topic(topic);
        m_model->set_items_of(m_topic, stored);
        m_controller->load_topic(m_topic);
        m_changes = 0;
        m_list_changes = 0;
        return stored;
    }

    // Finds an item by its title at the backend, so titles within a test have to differ; the first
    // match wins and -1 means there is none. The lookup is a request of its own: a test that
    // counts every request must call it before resetting the counts.
    qint64 id_of(const QString &title)
    {
        for (const RoadmapItem &item : repository::get_items_by_topic(m_topic)) {
            if (item.title == title)
                return *item.id;
        }
        return -1;
    }

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions, so a missing backend shows
    // as one failure and not as one per test.
    void initTestCase() { QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running"); }

    void init()
    {
        localbase_admin::clear_faults();
        testsupport::sign_up_user();
        m_errors.clear();
        m_changes = 0;
        m_dialogs_run = 0;
        m_panel = std::make_unique<ItemsPanel>(nullptr, ItemsPanelTiming{1, 0, 1, 1});
        m_panel->resize(900, 700);
        m_panel->show();
        m_model = std::make_unique<SessionStore>();
        m_actions = std::make_unique<SessionActions>(m_model.get());
        testsupport::open_outbox(*m_actions);
        connect(m_actions->errors(), &ActionErrors::failed, this,
                [this](const QString &message) { m_errors << message; });
        connect(m_model.get(), &SessionStore::item_changed, this, [this] { ++m_changes; });
        connect(m_model.get(), &SessionStore::items_changed, this, [this] { ++m_list_changes; });
        m_controller = std::make_unique<ItemController>(m_model.get(), m_actions->items(), m_panel.get(), nullptr);
    }

    void cleanup()
    {
        localbase_admin::clear_faults();
        settle();
        m_controller.reset();
        m_panel.reset();
        m_actions.reset();
        m_model.reset();
    }

    void tick_savesAcknowledgesAndSignalsTheItemOnce_untickAcknowledgesNothing()
    {
        make_topic({{QStringLiteral("Arrays"), 1}, {QStringLiteral("Lists"), 2}});
        const qint64 id = id_of(QStringLiteral("Lists"));
        scheduler::Scheduler &jobs = scheduler::get_scheduler();
        notification::fire_until_ack(id, QStringLiteral("Study"), QStringLiteral("Lists"), jobs);
        QVERIFY(notification::is_pending(id));

        click(m_panel->card(id)->findChild<AppleCheckCircle *>());
        // Shown and counted at once; the reminder stops once the backend has the tick.
        QVERIFY(m_panel->card(id)->is_done());
        QVERIFY(m_model->item(id)->is_done);
        QCOMPARE(m_changes, 1);
        QVERIFY(settle());
        QVERIFY(repository::get_item_by_id(id)->is_done);
        QVERIFY(!notification::is_pending(id));
        QVERIFY(!jobs.get_job(notification::job_id(id)));
        QCOMPARE(m_changes, 1);

        notification::fire_until_ack(id, QStringLiteral("Study"), QStringLiteral("Lists"), jobs);
        click(m_panel->card(id)->findChild<AppleCheckCircle *>());
        QVERIFY(settle());
        QVERIFY(!repository::get_item_by_id(id)->is_done);
        QVERIFY(notification::is_pending(id)); // unticking acknowledges nothing
        QCOMPARE(m_changes, 2);
        QCOMPARE(m_list_changes, 0); // the cards stay, only the ticked one changes
        QVERIFY(m_errors.isEmpty());
        notification::acknowledge(id, jobs);
    }

    // The header counts the topic's steps due for review today, and only this topic's:
    // a step of another topic, or one due tomorrow, is not counted; untold, the line hides.
    void header_countsTheTopicsStepsDueForReview()
    {
        const QList<RoadmapItem> stored =
            make_topic({{QStringLiteral("Arrays"), 1}, {QStringLiteral("Lists"), 2}, {QStringLiteral("Trees"), 3}});
        QLabel *line = m_panel->due_reviews_label();
        QVERIFY(line->isHidden());
        const auto review = [](qint64 item_id, const QDateTime &due) {
            ReviewState state;
            state.item_id = item_id;
            state.state = 2;
            state.stability = 2;
            state.difficulty = 5;
            state.due = due;
            return state;
        };
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_model->put_reviews({review(*stored[0].id, now.addDays(-3)), review(*stored[1].id, now),
                              review(*stored[2].id, now.addDays(2)), review(987654321, now.addDays(-1))});
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("2 to review today"));
        locale_service::set_locale(QStringLiteral("de"));
        QCOMPARE(line->text(), QStringLiteral("2 heute zu wiederholen"));
        locale_service::set_locale(QStringLiteral("en"));
        m_model->set_review(*stored[0].id, std::nullopt);
        m_model->set_review(*stored[1].id, std::nullopt);
        QVERIFY(line->isHidden());
    }

    void readingLog_followsTicksOnTheUsersOwnDate()
    {
        // This test runs fourteen hours ahead of UTC (see its TZ): for ten hours of every
        // UTC day its date is a day past the server's.
        QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 14 * 3600);
        make_topic({{QStringLiteral("Arrays"), 1}});
        const qint64 id = id_of(QStringLiteral("Arrays"));
        repository::record_progress(id, QStringLiteral("2020-01-06")); // finished once before
        m_model->set_progress_of(id, repository::get_progress_by_item(id));
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        AppleCheckCircle *tick = m_panel->card(id)->findChild<AppleCheckCircle *>();

        click(tick);
        QCOMPARE(m_model->progress_of(id).constLast().date_read, today); // counted at once
        QVERIFY(settle());
        const QList<Progress> logged = repository::get_progress_by_item(id);
        QCOMPARE(logged.size(), 2);
        QCOMPARE(logged.constLast().date_read, today);

        click(tick); // every entry of the item goes, whatever its day
        QVERIFY(m_model->progress_of(id).isEmpty());
        QVERIFY(settle());
        QVERIFY(repository::get_progress_by_item(id).isEmpty());
        QVERIFY(m_errors.isEmpty());
    }

    // The flag and the log entry are both refused: the user hears of it once, and the
    // page goes back to what the backend holds.
    void refusedTick_reportsOnce_andPutsThePageBackToTheStoredState()
    {
        make_topic({{QStringLiteral("Arrays"), 1}, {QStringLiteral("Lists"), 2}});
        const qint64 id = id_of(QStringLiteral("Arrays"));
        m_panel->set_filter(ItemsPanel::Filter::ToDo);
        QVERIFY(refuse_every_change());

        click(m_panel->card(id)->findChild<AppleCheckCircle *>());
        QVERIFY(m_panel->card(id)->is_done()); // shown at once
        QVERIFY(settle());
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't save the item.")});
        QVERIFY(!m_model->item(id)->is_done);
        QVERIFY(m_model->progress_of(id).isEmpty()); // nor counted as read today
        QVERIFY(!repository::get_item_by_id(id)->is_done);
        QVERIFY(!m_panel->card(id)->is_done());
        QVERIFY(!m_panel->card(id)->isHidden()); // back under To Do
        QVERIFY(!m_panel->items().constFirst().is_done);
        QCOMPARE(m_panel->progress_animation()->endValue().toInt(), 0);
    }

    // The proposal is one more than the highest order, not the number of items plus one: 3, 17, 9
    // gives 18, where counting would give 4, and 0 to 4 gives 5, where counting would give 6. A
    // topic without items starts at 1.
    void proposedOrder_data()
    {
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<int>("proposal");
        QTest::newRow("generated steps 0..4") << QList<int>{0, 1, 2, 3, 4} << 5;
        QTest::newRow("no items") << QList<int>{} << 1;
        QTest::newRow("gaps") << QList<int>{3, 17, 9} << 18;
    }

    void proposedOrder()
    {
        QFETCH(QList<int>, orders);
        QFETCH(int, proposal);
        QList<QPair<QString, int>> items;
        // The title is made from the order, and as the orders in a row differ, so do the titles.
        for (int order : orders)
            items.append({QStringLiteral("Step %1").arg(order), order});
        make_topic(items);
        // From the session's items: the backend is not asked.
        QVERIFY(localbase_admin::reset_request_counts());
        QCOMPARE(m_controller->propose_order(), proposal);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QVERIFY(m_errors.isEmpty());
    }

    void reorder_exchangesOrderValues()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 5}});
        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("C")), -1);
        // The page moves at once.
        QCOMPARE(titles_of(m_panel->items()),
                 (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")}));
        QVERIFY(settle());
        const QList<RoadmapItem> items = repository::get_items_by_topic(m_topic);
        QCOMPARE(titles_of(items), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")}));
        QCOMPARE(items[1].item_order, 2);
        QCOMPARE(items[2].item_order, 5);
        QCOMPARE(titles_of(m_panel->items()), titles_of(items));
        // The page moved once, at once; the backend's answer changes nothing more.
        QCOMPARE(m_list_changes, 1);
        QCOMPARE(m_changes, 0);
        QVERIFY(m_errors.isEmpty());
    }

    // A is already first and B already last, so neither move has a neighbour to exchange with.
    // Only PATCH requests are counted, as id_of() itself reads from the same path.
    void reorder_pastEitherEnd_writesNothing()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
        QVERIFY(localbase_admin::reset_request_counts());
        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("A")), -1);
        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("B")), +1);
        QVERIFY(settle());
        QCOMPARE(localbase_admin::request_count(QLatin1String(ITEMS_PATH), QStringLiteral("PATCH")), 0);
        QVERIFY(m_errors.isEmpty());
    }

    // A, B and C all hold order 1 here, so exchanging their values would change nothing. Each row
    // expects the moved item to pass exactly one neighbour, with the others keeping their order;
    // "B up" and "A down" reach the same result from the two sides.
    void reorder_betweenEqualOrders_movesVisibly_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("C up") << QStringLiteral("C") << -1
                              << QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B"),
                                             QStringLiteral("D")};
        QTest::newRow("B up") << QStringLiteral("B") << -1
                              << QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C"),
                                             QStringLiteral("D")};
        QTest::newRow("A down") << QStringLiteral("A") << +1
                                << QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C"),
                                               QStringLiteral("D")};
    }

    void reorder_betweenEqualOrders_movesVisibly()
    {
        QFETCH(QString, moved);
        QFETCH(int, direction);
        QFETCH(QStringList, expected);
        // D sits at 2, directly behind the three that share 1. Making room among those three must
        // not let one of them slip behind D, which is why D is last in every expected list.
        make_topic(
            {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 1}, {QStringLiteral("D"), 2}});
        Q_EMIT m_panel->reorder_item_requested(id_of(moved), direction);
        QCOMPARE(titles_of(m_panel->items()), expected);
        QVERIFY(settle());
        const QList<RoadmapItem> items = repository::get_items_by_topic(m_topic);
        QCOMPARE(titles_of(items), expected);
        QCOMPARE(titles_of(m_panel->items()), expected);
        QVERIFY(m_errors.isEmpty());
    }

    void refusedReorder_isReported_andThePageShowsTheStoredOrder()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 5}});
        QVERIFY(refuse_every_change());
        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("C")), -1);
        QCOMPARE(titles_of(m_panel->items()), (QStringList{"A", "C", "B"})); // at once
        QVERIFY(settle());
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't save the item.")});
        const QStringList before{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QCOMPARE(titles_of(repository::get_items_by_topic(m_topic)), before);
        QCOMPARE(titles_of(m_panel->items()), before); // the page moved back too
    }

    void open_itemTheSessionNoLongerHolds_doesNothing_failedTaskRead_opensNoDialog()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
        const qint64 gone = id_of(QStringLiteral("A"));
        repository::delete_roadmap_item(gone);
        m_model->remove_item(gone);
        m_controller->set_dialog_runner([this](QDialog &) { return ++m_dialogs_run, int(QDialog::Rejected); });
        QVERIFY(localbase_admin::reset_request_counts());
        m_controller->open_item(gone);
        QVERIFY(settle());
        QCoreApplication::processEvents(); // the dialog would open from the event loop
        QCOMPARE(m_dialogs_run, 0);
        QCOMPARE(localbase_admin::request_count(QStringLiteral("/rest/v1/")), 0);
        QVERIFY(m_errors.isEmpty());

        // The item's tasks are read before its dialog opens; when the backend refuses the
        // read, it does not (out of reach, it opens on the tasks this device keeps).
        QVERIFY(localbase_admin::inject_fault(QLatin1String(TASKS_PATH), QStringLiteral("GET"), 400));
        m_controller->open_item(id_of(QStringLiteral("B")));
        QVERIFY(settle());
        QCoreApplication::processEvents();
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't load the items.")});
        QCOMPARE(m_dialogs_run, 0);
    }

    // A tick in the detail dialog changes one character of the notes as the store holds
    // them, so an edit made elsewhere while the dialog was open is kept.
    void open_tickSubStep_savesTheNotesAndTheCardCounts()
    {
        make_topic({{QStringLiteral("A"), 1}});
        const qint64 id = id_of(QStringLiteral("A"));
        const QString notes = QStringLiteral("- [ ] Read\n* [X] Watch\n- [ ] Do\n\nThen *practise*.");
        m_actions->items()->edit(id, QStringLiteral("A"), notes, 30);
        QVERIFY(settle());
        QCOMPARE(m_panel->card(id)->substeps_chip()->text(), QStringLiteral("1/3"));
        QVERIFY(m_panel->card(id)->substeps_chip()->isVisibleTo(m_panel->card(id)));

        m_controller->set_dialog_runner([&](QDialog &dialog) {
            ++m_dialogs_run;
            auto &detail = dynamic_cast<ItemDetailDialog &>(dialog);
            detail.show(); // clicked where a person sees the boxes
            const QList<QCheckBox *> boxes = detail.substep_boxes();
            [&] {
                QCOMPARE(boxes.size(), 3);
                QCOMPARE(detail.substep_labels()[1]->text(), QStringLiteral("Watch"));
                QVERIFY(boxes[1]->isChecked());
                QCOMPARE(detail.notes_view()->toPlainText(), QStringLiteral("Then practise."));
            }();
            // Meanwhile another device renamed the step's last sub-step.
            RoadmapItem changed = *m_model->item(id);
            changed.body.replace(QStringLiteral("Do"), QStringLiteral("Do it twice"));
            m_model->put_item(changed);
            click(boxes[0]);
            click(detail.substep_labels()[1]); // its words tick it too
            return int(QDialog::Accepted);
        });
        m_controller->open_item(id);
        QTRY_COMPARE(m_dialogs_run, 1);
        const QString ticked = QStringLiteral("- [x] Read\n* [ ] Watch\n- [ ] Do it twice\n\nThen *practise*.");
        QCOMPARE(m_model->item(id)->body, ticked);
        QCOMPARE(m_panel->card(id)->substeps_chip()->text(), QStringLiteral("1/3"));
        QVERIFY(settle());
        QCOMPARE(repository::get_item_by_id(id)->body, ticked);
        QCOMPARE(repository::get_item_by_id(id)->title, QStringLiteral("A"));
        QVERIFY(m_errors.isEmpty());

        // A refused tick is put back, in the dialog still open too.
        QVERIFY(refuse_every_change());
        m_controller->set_dialog_runner([&](QDialog &dialog) {
            ++m_dialogs_run;
            auto &detail = dynamic_cast<ItemDetailDialog &>(dialog);
            detail.show();
            QCheckBox *third = detail.substep_boxes().value(2);
            [&] {
                QVERIFY(third);
                click(third);
                QVERIFY(third->isChecked());
                QTRY_VERIFY_WITH_TIMEOUT(!third->isChecked(), 15000);
            }();
            return int(QDialog::Accepted);
        });
        m_controller->open_item(id);
        QTRY_COMPARE(m_dialogs_run, 2);
        QVERIFY(settle());
        localbase_admin::clear_faults();
        QCOMPARE(m_model->item(id)->body, ticked);
        QCOMPARE(repository::get_item_by_id(id)->body, ticked);
        QCOMPARE(m_errors.size(), 1);

        // A step without sub-steps shows no count.
        m_actions->items()->edit(id, QStringLiteral("A"), QStringLiteral("Just notes"), 30);
        QVERIFY(m_panel->card(id)->substeps_chip()->isHidden());
    }

    void open_markDone_savesThenUpdatesTheCard()
    {
        make_topic({{QStringLiteral("A"), 1}});
        const qint64 id = id_of(QStringLiteral("A"));
        repository::create_task(id, QStringLiteral("Practise it"), QStringLiteral("practice_exercise"));
        repository::create_task(id, QStringLiteral("Explain it"), QStringLiteral("comprehension"));
        m_controller->set_dialog_runner([&](QDialog &dialog) {
            ++m_dialogs_run;
            auto &detail = dynamic_cast<ItemDetailDialog &>(dialog);
            [&] {
                QCOMPARE(detail.task_label(QStringLiteral("comprehension"))->text(), QStringLiteral("Explain it"));
                QCOMPARE(detail.task_label(QStringLiteral("practice_exercise"))->text(), QStringLiteral("Practise it"));
            }();
            click(detail.mark_button());
            return int(QDialog::Accepted);
        });
        Q_EMIT m_panel->open_item_requested(id);
        Q_EMIT m_panel->open_item_requested(id); // a second click while it opens adds nothing
        QTRY_COMPARE(m_dialogs_run, 1);
        QVERIFY(m_panel->card(id)->is_done()); // at once
        QVERIFY(settle());
        QCOMPARE(m_dialogs_run, 1);
        QVERIFY(repository::get_item_by_id(id)->is_done);
        QVERIFY(m_panel->card(id)->is_done());
        QCOMPARE(m_changes, 1);

        // A refused save puts the card back as it was.
        QVERIFY(refuse_every_change());
        m_controller->set_dialog_runner([&](QDialog &dialog) {
            ++m_dialogs_run;
            click(dynamic_cast<ItemDetailDialog &>(dialog).mark_button());
            return int(QDialog::Accepted);
        });
        m_controller->open_item(id);
        QTRY_COMPARE(m_dialogs_run, 2);
        QVERIFY(settle());
        QVERIFY(m_panel->card(id)->is_done());
        QVERIFY(repository::get_item_by_id(id)->is_done);
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't save the item.")});
    }

    // A topic worked through by keys only: Tab to a card, Space ticks it, Alt+Up moves it
    // (the focus stays with it), F2 edits it and Return opens it.
    void keyboard_throughATopic_ticksMovesEditsAndOpens()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}});
        const qint64 a = id_of(QStringLiteral("A"));
        const qint64 b = id_of(QStringLiteral("B"));
        m_panel->activateWindow();
        // Keyboard focus needs an active window; without one QApplication::focusWidget() can be
        // null and the key events below would have no target.
        QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
        m_panel->card(a)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_panel->card(b));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(m_panel->card(b)->is_done());
        QVERIFY(settle());
        QVERIFY(repository::get_item_by_id(b)->is_done);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(titles_of(m_panel->items()), (QStringList{"B", "A", "C"}));
        // The focus has to be on B's card after the move, since F2 below goes to whatever holds
        // the focus.
        QCOMPARE(QApplication::focusWidget(), m_panel->card(b));
        QVERIFY(settle());
        QCOMPARE(titles_of(repository::get_items_by_topic(m_topic)), (QStringList{"B", "A", "C"}));

        QStringList opened;
        // One runner serves both dialogs. It notes the class of each in the order they open and
        // fills in only the edit dialog; the detail dialog is left untouched and returns the
        // result it has by default, so nothing is saved from it.
        m_controller->set_dialog_runner([&](QDialog &dialog) {
            opened << QString::fromLatin1(dialog.metaObject()->className());
            if (auto *edit = qobject_cast<EditItemDialog *>(&dialog)) {
                dialog.show();
                edit->title_field()->setText(QStringLiteral("B by keys"));
                click(edit->confirm_button());
            }
            return dialog.result();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QVERIFY(settle());
        QCOMPARE(repository::get_item_by_id(b)->title, QStringLiteral("B by keys"));
        // The focus is set again so that Return does not depend on where it went when the edit was
        // stored and the page updated.
        m_panel->card(b)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_panel->card(b), Qt::Key_Return);
        QTRY_COMPARE(opened, (QStringList{"EditItemDialog", "ItemDetailDialog"}));
        QVERIFY(m_errors.isEmpty());
    }

    // Ctrl+N asks for a new item wherever the focus is on the page.
    void ctrlN_asksForANewItem()
    {
        make_topic({{QStringLiteral("A"), 1}});
        m_panel->set_topic(*m_model->topic(m_topic));
        m_panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
        // Set up before the key press, since a spy only records signals sent after it was made.
        QSignalSpy asked(m_panel.get(), &ItemsPanel::add_item_requested);
        // The request goes on to the controller, which opens its add dialog; the runner rejects it
        // at once, so the test neither blocks nor stores an item.
        m_controller->set_dialog_runner([](QDialog &) { return int(QDialog::Rejected); });
        QTest::keyClick(m_panel.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(asked.size(), 1);
    }

    // A new item takes the position typed in: the items holding it, and those right
    // behind them, move down one place; a gap ends the run. The page shows it, whatever
    // its filter was.
    void add_atATakenPosition_landsThere_data()
    {
        QTest::addColumn<QList<int>>("orders"); // of A, B, C
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QList<int>>("stored"); // in the expected order
        QTest::newRow("first of 1, 2, 3")
            << QList<int>{1, 2, 3} << 1 << QStringList{"New", "A", "B", "C"} << QList<int>{1, 2, 3, 4};
        QTest::newRow("the run stops at a gap")
            << QList<int>{1, 2, 5} << 2 << QStringList{"A", "New", "B", "C"} << QList<int>{1, 2, 3, 5};
        QTest::newRow("items sharing the place move together")
            << QList<int>{1, 1, 2} << 1 << QStringList{"New", "A", "B", "C"} << QList<int>{1, 2, 3, 4};
        QTest::newRow("a free place moves nothing")
            << QList<int>{1, 3, 4} << 2 << QStringList{"A", "New", "B", "C"} << QList<int>{1, 2, 3, 4};
    }
    void add_atATakenPosition_landsThere()
    {
        QFETCH(QList<int>, orders);
        QFETCH(int, position);
        QFETCH(QStringList, expected);
        QFETCH(QList<int>, stored);
        make_topic(
            {{QStringLiteral("A"), orders[0]}, {QStringLiteral("B"), orders[1]}, {QStringLiteral("C"), orders[2]}});
        m_controller->set_dialog_runner([&](QDialog &dialog) {
            auto &add = dynamic_cast<AddItemDialog &>(dialog);
            dialog.show();
            QTest::keyClicks(add.title_field(), QStringLiteral("New"));
            add.order_stepper()->setValue(position);
            click(add.confirm_button());
            return dialog.result();
        });
        m_panel->set_filter(ItemsPanel::Filter::Done); // the new item is to do: it shows all the same
        Q_EMIT m_panel->add_item_requested();
        QVERIFY(settle());
        QCOMPARE(m_panel->filter(), ItemsPanel::Filter::All);
        const QList<RoadmapItem> items = repository::get_items_by_topic(m_topic);
        QCOMPARE(titles_of(items), expected);
        QList<int> stored_orders;
        for (const RoadmapItem &item : items)
            stored_orders << item.item_order;
        QCOMPARE(stored_orders, stored);
        QCOMPARE(titles_of(m_panel->items()), expected);
        QVERIFY(m_errors.isEmpty());
    }

    // A card dragged past the platform's drag distance lands where the drop line shows
    // and goes out as one change (one request); screen readers hear where it went. A
    // click that does not move opens the item, and a drag opens nothing.
    void dragCard_reordersInOneRequest_andAClickStillOpens()
    {
        make_topic(
            {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}, {QStringLiteral("D"), 4}});
        m_controller->set_dialog_runner([this](QDialog &) { return ++m_dialogs_run, int(QDialog::Rejected); });
        ItemCard *a = m_panel->card(id_of(QStringLiteral("A")));
        ItemCard *c = m_panel->card(id_of(QStringLiteral("C")));
        QTRY_VERIFY(!a->graphicsEffect() && !c->graphicsEffect()); // their entry has run
        QVERIFY(localbase_admin::reset_request_counts());

        // Half-way through, the line shows the slot above A.
        QWidget *title = c->findChild<QLabel *>(QStringLiteral("ItemCardTitle"));
        const QPoint start = title->mapTo(c, title->rect().center());
        QTest::mousePress(c, Qt::LeftButton, {}, start);
        QTest::mouseMove(c, start + QPoint(0, -QApplication::startDragDistance() - 1));
        QTest::mouseMove(c, c->mapFrom(c->parentWidget(), a->geometry().topLeft() + QPoint(40, 4)));
        QWidget *line = m_panel->findChild<QWidget *>(QStringLiteral("CardDropIndicator"));
        QVERIFY(line && line->isVisible());
        QVERIFY(line->geometry().bottom() <= a->geometry().top());
        QTest::mouseRelease(c, Qt::LeftButton, {},
                            c->mapFrom(c->parentWidget(), a->geometry().topLeft() + QPoint(40, 4)));

        const QStringList moved{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")};
        QCOMPARE(titles_of(m_panel->items()), moved); // at once
        QVERIFY(!line->isVisible());
        QCOMPARE(m_panel->reorder_announcement(), QStringLiteral("C: moved to place 1 of 4"));
        QVERIFY(accessible_tree_names(QAccessible::queryAccessibleInterface(m_panel.get()),
                                      QStringLiteral("C: moved to place 1 of 4")));
        QVERIFY(settle());
        QCOMPARE(titles_of(repository::get_items_by_topic(m_topic)), moved);
        QCOMPARE(localbase_admin::request_count(QLatin1String(APPLY_PATH), QStringLiteral("POST")), 1);
        QCOMPARE(m_list_changes, 1);
        QCOMPARE(m_dialogs_run, 0);

        // Down past two cards: B lands between D and the end.
        drag_card(m_panel->card(id_of(QStringLiteral("B"))),
                  m_panel->card(id_of(QStringLiteral("D")))->geometry().bottomLeft() + QPoint(40, -4));
        QVERIFY(settle());
        QCOMPARE(titles_of(repository::get_items_by_topic(m_topic)),
                 (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("B")}));
        QCOMPARE(m_dialogs_run, 0);

        // A move shorter than the drag distance is a click.
        ItemCard *d = m_panel->card(id_of(QStringLiteral("D")));
        QVERIFY(localbase_admin::reset_request_counts());
        const QPoint on_d = d->findChild<QLabel *>(QStringLiteral("ItemCardTitle"))->geometry().center();
        QTest::mousePress(d, Qt::LeftButton, {}, on_d);
        QTest::mouseMove(d, on_d + QPoint(QApplication::startDragDistance() - 2, 0));
        QTest::mouseRelease(d, Qt::LeftButton, {}, on_d + QPoint(QApplication::startDragDistance() - 2, 0));
        QTRY_COMPARE(m_dialogs_run, 1);
        QVERIFY(settle());
        QCOMPARE(localbase_admin::request_count(QLatin1String(APPLY_PATH), QStringLiteral("POST")), 0);
        QVERIFY(m_errors.isEmpty());
    }

    // With "To do" on, a move passes over the done items it hides and keeps the filter.
    void reorder_underAFilter_swapsWithTheNextShownItem_andKeepsTheFilter()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}});
        const qint64 b = id_of(QStringLiteral("B"));
        repository::update_item_done(b, true);
        m_model->set_item_done(b, true); // the page follows
        m_panel->set_filter(ItemsPanel::Filter::ToDo);
        QVERIFY(m_panel->card(id_of(QStringLiteral("C")))->is_last());
        QVERIFY(m_panel->card(id_of(QStringLiteral("A")))->is_first());

        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("C")), -1);
        QCOMPARE(m_panel->filter(), ItemsPanel::Filter::ToDo);
        QCOMPARE(titles_of(m_panel->items()), (QStringList{"C", "B", "A"}));
        QVERIFY(settle());
        QCOMPARE(titles_of(repository::get_items_by_topic(m_topic)), (QStringList{"C", "B", "A"}));
        QCOMPARE(m_panel->filter(), ItemsPanel::Filter::ToDo);
        QVERIFY(m_panel->card(b)->isHidden());
        QVERIFY(m_panel->card(id_of(QStringLiteral("C")))->is_first());
        QVERIFY(m_errors.isEmpty());
    }

    void addEditDeleteAndReorder_showAtOnce_andAreStored()
    {
        make_topic({{QStringLiteral("A"), 0}, {QStringLiteral("B"), 1}});

        m_controller->set_dialog_runner([&](QDialog &dialog) {
            auto &add = dynamic_cast<AddItemDialog &>(dialog);
            dialog.show();
            QTest::keyClicks(add.title_field(), QStringLiteral("  Heaps "));
            click(add.confirm_button());
            return dialog.result();
        });
        Q_EMIT m_panel->add_item_requested();
        const QStringList with_heaps{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Heaps")};
        QCOMPARE(titles_of(m_panel->items()), with_heaps); // at once
        QVERIFY(settle());
        QCOMPARE(titles_of(m_panel->items()), with_heaps);
        const qint64 heaps = id_of(QStringLiteral("Heaps"));
        QVERIFY(m_panel->card(heaps));                              // the card follows the backend's id
        QCOMPARE(repository::get_item_by_id(heaps)->item_order, 2); // the proposal
        QCOMPARE(repository::get_item_by_id(heaps)->estimated_minutes, 30);

        m_controller->set_dialog_runner([&](QDialog &dialog) {
            auto &edit = dynamic_cast<EditItemDialog &>(dialog);
            dialog.show();
            edit.title_field()->setText(QStringLiteral("Binary heaps"));
            click(edit.confirm_button());
            return dialog.result();
        });
        const int lists_before = m_list_changes;
        Q_EMIT m_panel->edit_item_requested(heaps);
        QCOMPARE(m_panel->items().constLast().title, QStringLiteral("Binary heaps")); // at once
        QVERIFY(settle());
        QCOMPARE(repository::get_item_by_id(heaps)->title, QStringLiteral("Binary heaps"));
        QCOMPARE(m_panel->items().constLast().title, QStringLiteral("Binary heaps"));
        QVERIFY(m_panel->card(heaps)); // changed in place
        QCOMPARE(m_changes, 1);
        QCOMPARE(m_list_changes, lists_before);

        Q_EMIT m_panel->reorder_item_requested(heaps, -1);
        QCOMPARE(m_panel->items().at(1).title, QStringLiteral("Binary heaps"));
        QCOMPARE(m_list_changes, lists_before + 1); // at once
        QVERIFY(settle());
        QCOMPARE(m_list_changes, lists_before + 1);
        QCOMPARE(repository::get_items_by_topic(m_topic).at(1).title, QStringLiteral("Binary heaps"));

        QString asked;
        m_controller->set_confirm_function([&](QWidget *, const QString &, const QString &text, const QString &) {
            asked = text;
            return false;
        });
        Q_EMIT m_panel->delete_item_requested(heaps);
        QCOMPARE(asked, QStringLiteral("Delete “Binary heaps”? This cannot be undone."));
        QVERIFY(settle());
        QVERIFY(repository::get_item_by_id(heaps));
        QVERIFY(m_panel->card(heaps));
        QCOMPARE(m_list_changes, lists_before + 1);

        m_controller->set_confirm_function(
            [](QWidget *, const QString &, const QString &, const QString &) { return true; });
        Q_EMIT m_panel->delete_item_requested(heaps);
        QVERIFY(!m_panel->card(heaps)); // at once
        QVERIFY(settle());
        QVERIFY(!repository::get_item_by_id(heaps));
        QVERIFY(!m_panel->card(heaps));
        QVERIFY(!m_model->item(heaps));
        QCOMPARE(m_list_changes, lists_before + 2);
        QCOMPARE(m_changes, 1);
        QVERIFY(m_errors.isEmpty());
    }

    void cancelledAdd_changesNothing_refusedAdd_goesAgain()
    {
        make_topic({{QStringLiteral("A"), 1}});
        m_controller->set_dialog_runner([](QDialog &) { return int(QDialog::Rejected); });
        Q_EMIT m_panel->add_item_requested();
        QCOMPARE(async::in_flight(), 0);
        QCOMPARE(repository::get_items_by_topic(m_topic).size(), 1);

        m_controller->set_dialog_runner([&](QDialog &dialog) {
            auto &add = dynamic_cast<AddItemDialog &>(dialog);
            add.title_field()->setText(QStringLiteral("Never stored"));
            click(add.confirm_button());
            return dialog.result();
        });
        QVERIFY(refuse_every_change());
        Q_EMIT m_panel->add_item_requested();
        QCOMPARE(m_panel->items().size(), 2); // at once
        QVERIFY(settle());
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't save the item.")});
        QCOMPARE(m_panel->items().size(), 1);
        QCOMPARE(m_model->items_of(m_topic).size(), 1);
        QCOMPARE(repository::get_items_by_topic(m_topic).size(), 1);
    }

    void disconnectSignals_detachesFromThePage()
    {
        make_topic({{QStringLiteral("A"), 1}});
        const qint64 id = id_of(QStringLiteral("A"));
        m_controller->disconnect_signals();
        m_controller->disconnect_signals(); // a second call stops silently
        click(m_panel->card(id)->findChild<AppleCheckCircle *>());
        QCOMPARE(async::in_flight(), 0);
        QVERIFY(!repository::get_item_by_id(id)->is_done);
        QVERIFY(!m_model->item(id)->is_done);
        QCOMPARE(m_changes + m_list_changes, 0);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header; without it the class's meta-object code would be missing at link time.
TW_TEST_MAIN(TestItemController)
#include "tst_item_controller.moc"
