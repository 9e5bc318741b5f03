// The item controller against the local backend over real HTTP: a fresh account per
// test, the real roadmap page and dialogs, faults injected at the backend.
#include "localbase_admin.h"
#include "test_users.h"
#include "testsupport.h"

#include "controllers/item_controller.h"
#include "db/repository.h"
#include "services/notification.h"
#include "services/scheduler.h"
#include "views/buttons.h"
#include "views/dialogs/add_item_dialog.h"
#include "views/dialogs/edit_item_dialog.h"
#include "views/dialogs/item_detail_dialog.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/toggles.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>

#include <memory>

namespace {

constexpr char ITEMS_PATH[] = "/rest/v1/roadmap_items";

QStringList titles_of(const QList<RoadmapItem> &items)
{
    QStringList out;
    for (const RoadmapItem &item : items)
        out << item.title;
    return out;
}

void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

class TestItemController final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ItemsPanel> m_panel;
    std::unique_ptr<ItemController> m_controller;
    QStringList m_errors;
    int m_changes = 0;
    int m_dialogs_run = 0;
    qint64 m_topic = 0;

    // A topic with items of these titles and orders, shown on the page as the topic
    // controller would show it.
    QList<RoadmapItem> make_topic(const QList<QPair<QString, int>> &items)
    {
        m_topic = *repository::create_topic(QStringLiteral("Algorithms")).id;
        for (const auto &[title, order] : items)
            repository::create_roadmap_item(m_topic, title, {}, order, 30);
        const QList<RoadmapItem> stored = repository::get_items_by_topic(m_topic);
        m_panel->set_items(stored);
        m_controller->load_topic(m_topic);
        return stored;
    }

    qint64 id_of(const QString &title)
    {
        for (const RoadmapItem &item : repository::get_items_by_topic(m_topic)) {
            if (item.title == title)
                return *item.id;
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::load_localbase_env(), "the local backend fixture is not running");
    }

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
        m_controller = std::make_unique<ItemController>(
            m_panel.get(), -1, nullptr, [this](const QString &message) { m_errors << message; },
            [this] { ++m_changes; });
    }

    void cleanup()
    {
        localbase_admin::clear_faults();
        m_controller.reset();
        m_panel.reset();
    }

    void tick_savesAcknowledgesAndCallsBackOnce_untickAcknowledgesNothing()
    {
        make_topic({{QStringLiteral("Arrays"), 1}, {QStringLiteral("Lists"), 2}});
        const qint64 id = id_of(QStringLiteral("Lists"));
        scheduler::Scheduler &jobs = scheduler::get_scheduler();
        notification::fire_until_ack(id, QStringLiteral("Study"), QStringLiteral("Lists"), jobs);
        QVERIFY(notification::is_pending(id));

        click(m_panel->card(id)->findChild<AppleCheckCircle *>());
        QVERIFY(repository::get_item_by_id(id)->is_done);
        QVERIFY(!notification::is_pending(id));
        QVERIFY(!jobs.get_job(notification::job_id(id)));
        QCOMPARE(m_changes, 1);

        notification::fire_until_ack(id, QStringLiteral("Study"), QStringLiteral("Lists"), jobs);
        click(m_panel->card(id)->findChild<AppleCheckCircle *>());
        QVERIFY(!repository::get_item_by_id(id)->is_done);
        QVERIFY(notification::is_pending(id)); // unticking acknowledges nothing
        QCOMPARE(m_changes, 2);
        QVERIFY(m_errors.isEmpty());
        notification::acknowledge(id, jobs);
    }

    void failedTick_reportsAndPutsThePageBackToTheStoredState()
    {
        make_topic({{QStringLiteral("Arrays"), 1}, {QStringLiteral("Lists"), 2}});
        const qint64 id = id_of(QStringLiteral("Arrays"));
        m_panel->set_filter(ItemsPanel::Filter::ToDo);
        QVERIFY(localbase_admin::inject_fault(QLatin1String(ITEMS_PATH), QStringLiteral("PATCH"), 500));

        click(m_panel->card(id)->findChild<AppleCheckCircle *>());
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't save the item.")});
        QCOMPARE(m_changes, 0);
        QVERIFY(!repository::get_item_by_id(id)->is_done);
        QVERIFY(!m_panel->card(id)->is_done());
        QVERIFY(!m_panel->card(id)->isHidden()); // back under To Do
        QVERIFY(!m_panel->items().constFirst().is_done);
        QCOMPARE(m_panel->progress_animation()->endValue().toInt(), 0);
    }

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
        for (int order : orders)
            items.append({QStringLiteral("Step %1").arg(order), order});
        make_topic(items);
        QCOMPARE(m_controller->propose_order(), proposal);

        QVERIFY(localbase_admin::inject_fault(QLatin1String(ITEMS_PATH), QStringLiteral("GET"), 500));
        QCOMPARE(m_controller->propose_order(), 1); // a failed read proposes 1, silently
        QVERIFY(m_errors.isEmpty());
    }

    void reorder_exchangesOrderValues()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 5}});
        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("C")), -1);
        const QList<RoadmapItem> items = repository::get_items_by_topic(m_topic);
        QCOMPARE(titles_of(items), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")}));
        QCOMPARE(items[1].item_order, 2);
        QCOMPARE(items[2].item_order, 5);
        QCOMPARE(titles_of(m_panel->items()), titles_of(items)); // the page was refilled
        QCOMPARE(m_changes, 0);
        QVERIFY(m_errors.isEmpty());
    }

    void reorder_pastEitherEnd_writesNothing()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
        QVERIFY(localbase_admin::reset_request_counts());
        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("A")), -1);
        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("B")), +1);
        QCOMPARE(localbase_admin::request_count(QLatin1String(ITEMS_PATH), QStringLiteral("PATCH")), 0);
        QVERIFY(m_errors.isEmpty());
    }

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
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 1},
                    {QStringLiteral("D"), 2}});
        Q_EMIT m_panel->reorder_item_requested(id_of(moved), direction);
        const QList<RoadmapItem> items = repository::get_items_by_topic(m_topic);
        QCOMPARE(titles_of(items), expected);
        QCOMPARE(titles_of(m_panel->items()), expected);
        QVERIFY(m_errors.isEmpty());
    }

    void reorder_failedSecondWrite_putsTheFirstBack()
    {
        make_topic({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 5}});
        // The first order write goes through (only held a moment), the second fails.
        localbase_admin::Fault pass;
        pass.path_prefix = QLatin1String(ITEMS_PATH);
        pass.method = QStringLiteral("PATCH");
        pass.stall_ms = 1;
        QVERIFY(localbase_admin::inject_fault(pass));
        QVERIFY(localbase_admin::inject_fault(QLatin1String(ITEMS_PATH), QStringLiteral("PATCH"), 500));
        QVERIFY(localbase_admin::reset_request_counts());

        Q_EMIT m_panel->reorder_item_requested(id_of(QStringLiteral("C")), -1);
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't save the item.")});
        QCOMPARE(localbase_admin::request_count(QLatin1String(ITEMS_PATH), QStringLiteral("PATCH")), 3);
        const QList<RoadmapItem> items = repository::get_items_by_topic(m_topic);
        QCOMPARE(titles_of(items), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        QCOMPARE(items[1].item_order, 2);
        QCOMPARE(items[2].item_order, 5);
    }

    void open_deletedItem_doesNothing()
    {
        make_topic({{QStringLiteral("A"), 1}});
        const qint64 id = id_of(QStringLiteral("A"));
        repository::delete_roadmap_item(id);
        m_controller->set_dialog_runner([this](QDialog &) { return ++m_dialogs_run, int(QDialog::Rejected); });
        m_controller->open_item(id);
        QCOMPARE(m_dialogs_run, 0);
        QVERIFY(m_errors.isEmpty());

        QVERIFY(localbase_admin::inject_fault(QLatin1String(ITEMS_PATH), QStringLiteral("GET"), 500));
        m_controller->open_item(id);
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't load the items.")});
        QCOMPARE(m_dialogs_run, 0);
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
        QCOMPARE(m_dialogs_run, 1);
        QVERIFY(repository::get_item_by_id(id)->is_done);
        QVERIFY(m_panel->card(id)->is_done());
        QCOMPARE(m_changes, 1);

        // A failed save leaves the card as it was.
        QVERIFY(localbase_admin::inject_fault(QLatin1String(ITEMS_PATH), QStringLiteral("PATCH"), 500));
        m_controller->set_dialog_runner([&](QDialog &dialog) {
            click(dynamic_cast<ItemDetailDialog &>(dialog).mark_button());
            return int(QDialog::Accepted);
        });
        m_controller->open_item(id);
        QVERIFY(m_panel->card(id)->is_done());
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't save the item.")});
    }

    void addAndDelete_callTheChangeCallback_editAndReorderDoNot()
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
        QCOMPARE(m_changes, 1);
        QCOMPARE(titles_of(m_panel->items()),
                 (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Heaps")}));
        const qint64 heaps = id_of(QStringLiteral("Heaps"));
        QCOMPARE(repository::get_item_by_id(heaps)->item_order, 2); // the proposal
        QCOMPARE(repository::get_item_by_id(heaps)->estimated_minutes, 30);

        m_controller->set_dialog_runner([&](QDialog &dialog) {
            auto &edit = dynamic_cast<EditItemDialog &>(dialog);
            dialog.show();
            edit.title_field()->setText(QStringLiteral("Binary heaps"));
            click(edit.confirm_button());
            return dialog.result();
        });
        Q_EMIT m_panel->edit_item_requested(heaps);
        QCOMPARE(repository::get_item_by_id(heaps)->title, QStringLiteral("Binary heaps"));
        QCOMPARE(m_panel->items().constLast().title, QStringLiteral("Binary heaps"));
        QCOMPARE(m_changes, 1);

        Q_EMIT m_panel->reorder_item_requested(heaps, -1);
        QCOMPARE(m_panel->items().at(1).title, QStringLiteral("Binary heaps"));
        QCOMPARE(m_changes, 1);

        QString asked;
        m_controller->set_confirm_function([&](QWidget *, const QString &, const QString &text, const QString &) {
            asked = text;
            return false;
        });
        Q_EMIT m_panel->delete_item_requested(heaps);
        QCOMPARE(asked, QStringLiteral("Delete “Binary heaps”? This cannot be undone."));
        QVERIFY(repository::get_item_by_id(heaps));
        QCOMPARE(m_changes, 1);

        m_controller->set_confirm_function([](QWidget *, const QString &, const QString &, const QString &) {
            return true;
        });
        Q_EMIT m_panel->delete_item_requested(heaps);
        QVERIFY(!repository::get_item_by_id(heaps));
        QVERIFY(!m_panel->card(heaps));
        QCOMPARE(m_changes, 2);
        QVERIFY(m_errors.isEmpty());
    }

    void cancelledAdd_andFailedCreate_changeNothing()
    {
        make_topic({{QStringLiteral("A"), 1}});
        m_controller->set_dialog_runner([](QDialog &) { return int(QDialog::Rejected); });
        Q_EMIT m_panel->add_item_requested();
        QCOMPARE(repository::get_items_by_topic(m_topic).size(), 1);

        m_controller->set_dialog_runner([&](QDialog &dialog) {
            auto &add = dynamic_cast<AddItemDialog &>(dialog);
            add.title_field()->setText(QStringLiteral("Never stored"));
            click(add.confirm_button());
            return dialog.result();
        });
        QVERIFY(localbase_admin::inject_fault(QLatin1String(ITEMS_PATH), QStringLiteral("POST"), 500));
        Q_EMIT m_panel->add_item_requested();
        QCOMPARE(m_errors, QStringList{QStringLiteral("Couldn't save the item.")});
        QCOMPARE(m_panel->items().size(), 1);
        QCOMPARE(m_changes, 0);
    }

    void disconnectSignals_detachesFromThePage()
    {
        make_topic({{QStringLiteral("A"), 1}});
        const qint64 id = id_of(QStringLiteral("A"));
        m_controller->disconnect_signals();
        m_controller->disconnect_signals(); // a second call stops silently
        click(m_panel->card(id)->findChild<AppleCheckCircle *>());
        QVERIFY(!repository::get_item_by_id(id)->is_done);
        QCOMPARE(m_changes, 0);
    }
};

TW_TEST_MAIN(TestItemController)
#include "tst_item_controller.moc"
