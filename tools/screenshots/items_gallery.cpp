// Pictures of the roadmap screens for looking at them in both themes (not a test):
//
//   items_gallery --out /tmp/items [--lang de]   writes /tmp/items-<screen>-<light|dark>.png
//
// The roadmap page shows the starter topic built from its seed data (no backend needed).
// The failed-generation picture asks the fake AI server, so no key or network is used.
// It runs with HOME pointed at a temporary folder, so it never touches your preferences.
#include "fakes/fake_ai_server.h"
#include "gallery.h"
#include "testsupport.h"

#include "dialogs/add_item_dialog.h"
#include "dialogs/edit_item_dialog.h"
#include "dialogs/item_detail_dialog.h"
#include "item_controller.h"
#include "seeds/dsa.h"
#include "theme/theme.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "widgets/buttons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The seed topic as model records, as the panel, cards and dialogs take them. Tasks are keyed by
// item id; a step without a task has no entry, so `tasks.value(id)` gives a default-built one for
// it.
struct Starter
{
    Topic topic;
    QList<RoadmapItem> items;
    QHash<qint64, ComprehensionTask> tasks;
};

// Copies the compiled-in seed into records with made-up ids, so nothing needs to be stored first.
// The result depends on the seed alone, so both themes show the same content.
Starter starter_topic()
{
    const SeedTopic &seed = seeds::dsa::DSA_SEED;
    Starter s;
    s.topic.id = 1;
    s.topic.name = QString::fromUtf8(seed.name);
    s.topic.description = QString::fromUtf8(seed.description);
    s.topic.color = QString::fromUtf8(seed.color);
    s.topic.category = QStringLiteral("computer_science");
    // Raised before each use: the first step gets id 101 and its task 1010, the second 102 and
    // 1020.
    qint64 id = 100;
    for (const SeedItem &item : seed.items) {
        RoadmapItem r;
        r.id = ++id;
        r.topic_id = 1;
        r.title = QString::fromUtf8(item.title);
        r.body = QString::fromUtf8(item.body);
        r.item_order = item.order;
        r.estimated_minutes = item.estimated_minutes;
        r.is_done = item.order <= 3; // a user a few steps in
        s.items << r;
        // A null pointer and an empty string both mean "no task". The pointer has to be tested
        // first, because the second test reads its first character.
        if (item.task && *item.task) {
            ComprehensionTask t;
            t.id = id * 10;
            t.item_id = id;
            t.body = QString::fromUtf8(item.task);
            s.tasks.insert(id, t);
        }
    }
    return s;
}

// A frameless translucent dialog drawn over a plain backdrop, as it appears over the window.
QImage on_backdrop(QWidget *w, bool dark)
{
    // Applied on all four sides: a dialog of 400x300 gives an image of 464x364. The size is read
    // here, so the dialog must already be shown and laid out.
    const int margin = 32;
    QImage image(w->size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(dark ? QColor(0x0B, 0x0C, 0x10) : QColor(0x8E, 0x93, 0x9C));
    QPainter p(&image);
    // DrawChildren without DrawWindowBackground leaves the window's own background unpainted, so
    // the backdrop stays visible wherever the dialog's children don't cover it.
    w->render(&p, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    return image;
}

// Joins the parts of the file name and prints the path: prefix "/tmp/items" and screen "roadmap"
// in dark give "/tmp/items-roadmap-dark.png".
void save(const QImage &image, const QString &prefix, const QString &screen, bool dark)
{
    const QString path =
        prefix + QLatin1Char('-') + screen + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    image.save(path);
    qInfo().noquote() << path;
}

// Takes all the pictures for one theme. Each block owns its widgets and destroys them at its end,
// so no window is left over for the next one. The blocks index the starter steps directly, up to
// `s.items[6]`, so the seed must hold at least seven.
void shoot(const QString &prefix, bool dark, FakeAiServer &ai)
{
    // Comes before any widget is built, so they are all created under the theme being pictured.
    gallery::use_theme(dark);
    const Starter s = starter_topic();

    {
        ItemsPanel panel(nullptr, ItemsPanelTiming{1, 0, 1, 1});
        panel.resize(1040, 820);
        panel.set_topic(s.topic);
        panel.set_items(s.items, s.tasks);
        panel.show();
        gallery::wait_ms(400);
        save(panel.grab().toImage(), prefix, QStringLiteral("roadmap"), dark);

        // The fourth card dragged up over the second: the drop line shows where it lands.
        if (s.items.size() > 3) {
            ItemCard *dragged = panel.card(*s.items[3].id);
            const ItemCard *target = panel.card(*s.items[1].id);
            // In the dragged card's own coordinates, which is what the QTest mouse calls expect.
            const QPoint start(dragged->width() / 2, 24);
            QTest::mousePress(dragged, Qt::LeftButton, {}, start);
            // A first small move, just past the distance at which Qt counts a press as a drag:
            // with a distance of 10 it goes 12 pixels up. The second move then carries the card to
            // its target.
            QTest::mouseMove(dragged, start + QPoint(0, -QApplication::startDragDistance() - 2));
            // The target's geometry is in the parent's coordinates, so the point is converted to
            // the dragged card's. With the target's top at 100 and the dragged card's at 300, the
            // aim is 108 in the parent and -192 in the card. This relies on both cards having the
            // same parent.
            QTest::mouseMove(dragged, dragged->mapFrom(dragged->parentWidget(),
                                                       target->geometry().topLeft() + QPoint(dragged->width() / 2, 8)));
            gallery::wait_ms(100);
            // Grabbed while the button is still held, since the drop line belongs to a drag in
            // progress.
            save(panel.grab().toImage(), prefix, QStringLiteral("roadmap-drag"), dark);
            QTest::keyClick(dragged, Qt::Key_Escape); // called off: nothing moves
            // Ends the press begun above. It must follow Escape: released first, the card would be
            // dropped at the line.
            QTest::mouseRelease(dragged, Qt::LeftButton);
            gallery::wait_ms(100);
        }

        // The end of the list at 800x600 (beside the drawer, under the app bar): the last
        // card keeps clear of the add button.
        panel.resize(800 - 280, 600 - 64);
        // The scroll bar's maximum follows from the new size, so the layout has to run before it
        // is read; the second wait lets the scrolled view settle before the grab.
        gallery::wait_ms(200);
        panel.scroll_area()->verticalScrollBar()->setValue(panel.scroll_area()->verticalScrollBar()->maximum());
        gallery::wait_ms(200);
        save(panel.grab().toImage(), prefix, QStringLiteral("roadmap-end"), dark);

        // Kept for last in this block, because emptying the list removes the cards the earlier
        // pictures need.
        panel.set_filter(ItemsPanel::Filter::Done);
        panel.set_items({});
        gallery::wait_ms(200);
        save(panel.grab().toImage(), prefix, QStringLiteral("roadmap-empty"), dark);
    }
    {
        QWidget host;
        host.setObjectName(QStringLiteral("Host"));
        // The selector names the host alone, so the background doesn't cascade to the cards inside
        // it.
        host.setStyleSheet(QStringLiteral("QWidget#Host { background: %1; }").arg(theme::colors_for(dark).surface));
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(10);
        // Both cards are created without a parent; adding them to the layout gives them to the
        // host, which deletes them at the end of the block.
        auto *open = new ItemCard(s.items[4], false, false, s.tasks.value(*s.items[4].id));
        auto *done = new ItemCard(s.items[0], true, false, s.tasks.value(*s.items[0].id));
        layout->addWidget(done);
        layout->addWidget(open);
        layout->addStretch();
        host.resize(820, 560);
        host.show();
        gallery::wait_ms(100);
        // Clicked only once the host is shown and laid out, and pictured after another wait so the
        // opened task has its room.
        QTest::mouseClick(open->findChild<QPushButton *>(QStringLiteral("TaskToggle")), Qt::LeftButton);
        gallery::wait_ms(100);
        save(host.grab().toImage(), prefix, QStringLiteral("card-expanded"), dark);
    }
    {
        AddItemDialog add(20);
        add.show();
        QTest::keyClicks(add.title_field(), QStringLiteral("Segment trees"));
        gallery::wait_ms(100);
        save(on_backdrop(&add, dark), prefix, QStringLiteral("add-dialog"), dark);
    }
    {
        // A copy, so the 600 minutes (ten hours) don't reach the starter list used by the later
        // blocks.
        RoadmapItem item = s.items[5];
        item.estimated_minutes = 600;
        EditItemDialog edit(item);
        edit.show();
        gallery::wait_ms(100);
        save(on_backdrop(&edit, dark), prefix, QStringLiteral("edit-dialog"), dark);
    }
    {
        ItemDetailDialog detail(s.items[1], s.tasks.value(*s.items[1].id), std::nullopt);
        detail.show();
        gallery::wait_ms(100);
        save(on_backdrop(&detail, dark), prefix, QStringLiteral("detail"), dark);
    }
    {
        // Notes in Markdown with sub-steps, as an imported roadmap gives them.
        RoadmapItem item = s.items[1];
        item.body = QStringLiteral("- [x] Read the chapter on **binary search**\n"
                                   "- [ ] Solve [five problems](https://example.org/problems) on sorted arrays\n"
                                   "- [ ] Write the iterative version from memory, then compare it with the "
                                   "recursive one and note where each can go wrong\n\n"
                                   "Keep `lo <= hi` in mind:\n\n"
                                   "> An off-by-one here loops forever.\n\n"
                                   "1. Pick the middle\n2. Halve the range\n");
        // Passed without a task, so the picture is about the notes; the same item then feeds the
        // edit dialog and the card, to compare the three.
        ItemDetailDialog detail(item, std::nullopt, std::nullopt);
        detail.show();
        gallery::wait_ms(100);
        save(on_backdrop(&detail, dark), prefix, QStringLiteral("detail-substeps"), dark);
        EditItemDialog edit(item);
        edit.show();
        gallery::wait_ms(300);
        save(on_backdrop(&edit, dark), prefix, QStringLiteral("edit-markdown"), dark);
        ItemCard card(item);
        // No layout holds this card, so its height has to be taken from its size hint.
        card.resize(640, card.sizeHint().height());
        card.show();
        gallery::wait_ms(50);
        save(card.grab().toImage(), prefix, QStringLiteral("card-substeps"), dark);
    }
    {
        // Long notes, a long task and an error line: the dialog stops at the screen's
        // height and its content scrolls.
        RoadmapItem item = s.items[1];
        // The item and the task are both copies; lengthening them leaves the starter records as
        // they were.
        item.body = item.body.repeated(3);
        ComprehensionTask task = s.tasks.value(*s.items[1].id);
        task.body = task.body.repeated(4);
        ItemDetailDialog detail(item, task, std::nullopt);
        detail.set_generation_error(QStringLiteral("practice_exercise"), QStringLiteral("Overloaded"));
        detail.show();
        gallery::wait_ms(100);
        save(on_backdrop(&detail, dark), prefix, QStringLiteral("detail-long"), dark);
    }
    {
        RoadmapItem draft = s.items[6];
        draft.id.reset(); // nothing to store: only the AI answer matters here
        draft.body.clear();
        // Queued before the click, so the answer is waiting when the request arrives. One error is
        // queued per theme and one request is made, so none is left over for the next run.
        ai.push_error(529, QStringLiteral("overloaded_error"), QStringLiteral("Overloaded"));
        ItemDetailDialog detail(draft, std::nullopt, std::nullopt);
        // Connects the dialog's generate button to the real generation code. It has to happen
        // before the click below, or nothing would answer it.
        ItemController::serve_task_generation(detail, draft, nullptr);
        detail.show();
        detail.generate_button(QStringLiteral("practice_exercise"))->click();
        QElapsedTimer t;
        t.start();
        // Waits in 20 ms steps so the event loop can deliver the reply, and gives up after ten
        // seconds so a stuck request can't hang the run. The loop ends at once unless the click
        // has already put the button into its loading state.
        while (detail.generate_button(QStringLiteral("practice_exercise"))->is_loading() && t.elapsed() < 10000)
            gallery::wait_ms(20);
        save(on_backdrop(&detail, dark), prefix, QStringLiteral("detail-failed"), dark);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Done before QApplication exists, so nothing started with it can look in the real home.
    testsupport::isolate_home();
    QApplication app(argc, argv);
    const QString prefix = gallery::out_argument(argc, argv, QStringLiteral("/tmp/items"));
    gallery::use_language_argument(argc, argv);
    // Declared after the application, so it is destroyed first. One server is shared by both
    // themes.
    FakeAiServer ai;
    ai.use_as_endpoint("gallery-key");
    for (const bool dark : {false, true})
        shoot(prefix, dark, ai);
    return 0;
}
