// The item card and the roadmap page, driven offscreen as a person would.
#include "testsupport.h"
#include "widget_pixels.h"

#include "dialogs/item_detail_dialog.h"
#include "locale_service.h"
#include "theme/theme.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "widgets/buttons.h"
#include "widgets/labels.h"
#include "widgets/toggles.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using theme::ThemeMode;

namespace {

// Builds a roadmap item with plain defaults, so a test names just what it cares about. The item
// belongs to topic 1, and unless told otherwise takes 30 minutes, is not done and has order 1.
RoadmapItem make_item(qint64 id, const QString &title, int minutes = 30, bool done = false, int order = 1)
{
    RoadmapItem item;
    item.id = id;
    item.topic_id = 1;
    item.title = title;
    item.estimated_minutes = minutes;
    item.is_done = done;
    item.item_order = order;
    return item;
}

// Derives the task's id from its item's, so item 7 gets task 70. The two ids differ, and a mix-up
// between them would show in a test.
ComprehensionTask make_task(qint64 item_id, const QString &body)
{
    ComprehensionTask task;
    task.id = item_id * 10;
    task.item_id = item_id;
    task.body = body;
    return task;
}

// None of the three is done, so the Done filter starts out empty. They all carry item_order 1, so
// their place on the page comes from their order in this list.
QList<RoadmapItem> three_items()
{
    return {make_item(1, QStringLiteral("Arrays")), make_item(2, QStringLiteral("Lists")),
            make_item(3, QStringLiteral("Trees"))};
}

// Short animations so settled states can be awaited without long waits.
constexpr ItemsPanelTiming FAST{5, 1, 5, 5};

// Presses at the widget's centre, in its own coordinates. The event goes straight to the given
// widget, so a test can aim at one label or button inside a card.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Whether a line of ink runs across (nearly) the whole drawn text, as a struck-through
// title has: letters alone leave wide gaps in every row.
bool struck_through(QWidget *label)
{
    const QImage image = testsupport::paint_alone(label);
    // The bounds start inverted. If nothing is drawn, left stays at the image width and right at
    // -1, the counting loop below runs over no columns, and the answer is false.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any alpha above zero counts as ink, soft glyph edges included. This needs the label
            // painted on a transparent ground, since an opaque one would make every row look full.
            if (qAlpha(image.pixel(x, y)) > 0) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        int inked = 0;
        for (int x = left; x <= right; ++x)
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        // Nine tenths of the drawn width is enough. For text from column 10 to 109 the width is
        // 100, so a row needs 90 inked pixels. Asking for right > left keeps out a single inked
        // column, where one pixel would already pass as a full line.
        if (right > left && inked * 10 >= (right - left + 1) * 9)
            return true;
    }
    return false;
}

// The card's own background, drawn below its content where nothing else is.
QRgb card_background(ItemCard &card)
{
    card.setAttribute(Qt::WA_UnderMouse, false); // a test click may leave the card hovered
    return testsupport::grab_argb(&card).pixel(card.width() / 2, card.height() - 4);
}

// A chip's fill just inside its left edge, as drawn over what lies behind it.
QRgb chip_fill(QWidget *chip)
{
    // Grabs the whole window rather than the chip alone, so a chip without a fill reads as the
    // page colour behind it. The filter test relies on this for its unchosen chip. The sample
    // point must then be mapped from chip to window coordinates.
    QWidget *window = chip->window();
    return testsupport::grab_argb(window).pixel(chip->mapTo(window, QPoint(4, chip->height() / 2)));
}

// QColor::rgb() gives an alpha of 255, so a grabbed pixel equals this value only when it is fully
// opaque.
QRgb rgb(const char *colour)
{
    return theme::color(QLatin1String(colour)).rgb();
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it. A slot
// ending in _data fills a table, and the slot of the same name then runs once per row, with init()
// and cleanup() around each row. Most tests build a card or a panel, send it real mouse or key
// events, and read back signals, widget state or pixels.
class TestItemWidgets final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The theme is shared by the whole process, and one test switches it to dark. Starting each
    // run from light keeps the colour checks independent of the order of the tests.
    void init()
    {
        theme::save_theme_preference(ThemeMode::LIGHT);
        theme::apply_theme(*qApp, ThemeMode::LIGHT);
    }

    // Undoes the language and direction that the dialog test sets for the whole application. It
    // runs after a failed test too, so later checks on English texts such as "To do" still hold.
    void cleanup()
    {
        locale_service::set_locale(QStringLiteral("en"));
        qApp->setLayoutDirection(Qt::LeftToRight);
    }

    // One Tab stop per card; its keys do what its buttons and menu do.
    void card_keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Names the one spy that should fire. An empty string matches none of them, which is how
        // the last row asks for silence.
        QTest::addColumn<QString>("signal");
        QTest::newRow("Space ticks") << int(Qt::Key_Space) << int(Qt::NoModifier) << QStringLiteral("toggled");
        QTest::newRow("Return opens") << int(Qt::Key_Return) << int(Qt::NoModifier) << QStringLiteral("open");
        QTest::newRow("F2 edits") << int(Qt::Key_F2) << int(Qt::NoModifier) << QStringLiteral("edit");
        QTest::newRow("Delete deletes") << int(Qt::Key_Delete) << int(Qt::NoModifier) << QStringLiteral("delete");
        QTest::newRow("Alt+Up moves up") << int(Qt::Key_Up) << int(Qt::AltModifier) << QStringLiteral("up");
        QTest::newRow("Alt+Down moves down") << int(Qt::Key_Down) << int(Qt::AltModifier) << QStringLiteral("down");
        QTest::newRow("a plain arrow does nothing") << int(Qt::Key_Down) << int(Qt::NoModifier) << QString();
    }
    void card_keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, signal);
        // The card is neither first nor last, so both move keys are allowed to work at this point.
        ItemCard card(make_item(7, QStringLiteral("Heaps")), false, false);
        card.show();
        QCOMPARE(card.focusPolicy(), Qt::StrongFocus);
        QSignalSpy toggled(&card, &ItemCard::item_toggled);
        QSignalSpy open(&card, &ItemCard::open_requested);
        QSignalSpy edit(&card, &ItemCard::edit_requested);
        QSignalSpy remove(&card, &ItemCard::delete_requested);
        QSignalSpy up(&card, &ItemCard::move_up_requested);
        QSignalSpy down(&card, &ItemCard::move_down_requested);
        QTest::keyClick(&card, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const QHash<QString, QSignalSpy *> spies{
            {QStringLiteral("toggled"), &toggled}, {QStringLiteral("open"), &open}, {QStringLiteral("edit"), &edit},
            {QStringLiteral("delete"), &remove},   {QStringLiteral("up"), &up},     {QStringLiteral("down"), &down}};
        // Checks all six spies on each row, not just the expected one. For "F2 edits" the edit spy
        // must hold one signal and the other five none, so a key that does two things fails.
        for (auto it = spies.cbegin(); it != spies.cend(); ++it)
            QVERIFY2(it.value()->size() == (it.key() == signal ? 1 : 0), qPrintable(it.key()));
        if (signal == QLatin1String("toggled")) {
            QCOMPARE(toggled.at(0), (QList<QVariant>{qint64(7), true}));
            QVERIFY(card.is_done());
        }
        // At an end of the list the move key does nothing, like the disabled button.
        card.set_position(true, true);
        // These two presses must add nothing. The total of move signals therefore stays at what
        // the first key made: 1 on the two Alt rows and 0 on the rest.
        QTest::keyClick(&card, Qt::Key_Up, Qt::AltModifier);
        QTest::keyClick(&card, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(up.size() + down.size(), signal == QLatin1String("up") || signal == QLatin1String("down") ? 1 : 0);
    }

    // Screen readers name what shows only a glyph.
    void card_glyphButtons_haveAccessibleNames()
    {
        // The card is given a task because the TaskToggle button exists only on a card with one,
        // and the loop below uses each button it finds without a null check.
        ItemCard card(make_item(7, QStringLiteral("Heaps")), false, false, make_task(7, QStringLiteral("Why?")));
        QCOMPARE(card.accessibleName(), QStringLiteral("Heaps"));
        QCOMPARE(card.findChild<AppleCheckCircle *>()->accessibleName(), locale_service::tr("DIALOG_BTN_MARK_READ"));
        for (const char *name : {"ReorderUp", "ReorderDown", "KebabButton", "TaskToggle"})
            QVERIFY2(!card.findChild<QPushButton *>(QLatin1String(name))->accessibleName().isEmpty(), name);
    }

    // At 800x600 the list ends with room for the round add button: scrolled to the end,
    // the last card's buttons and tick circle are clear of it, and in a right-to-left
    // language it sits at the bottom left.
    void panel_addButton_keepsClearOfTheLastCard_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void panel_addButton_keepsClearOfTheLastCard()
    {
        QFETCH(bool, rtl);
        ItemsPanel panel(nullptr, FAST);
        panel.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // This comes to 520 by 536 pixels for the panel itself.
        panel.resize(800 - 280, 600 - 64); // beside the drawer, under the app bar
        panel.show();
        QList<RoadmapItem> items;
        for (int i = 1; i <= 12; ++i)
            items << make_item(i, QStringLiteral("Step %1").arg(i));
        panel.set_items(items);
        // New cards start with a height limit of 0 and grow, so the scroll range is not final
        // until the entries end. A limit above 1000 on the last card means it has been released.
        QTRY_VERIFY(panel.entry_animations().isEmpty() || panel.card(12)->maximumHeight() > 1000);
        // Lets the layout settle after the cards have grown, so that the scroll bar's maximum read
        // below is the real one.
        QCoreApplication::processEvents();
        QScrollBar *bar = panel.scroll_area()->verticalScrollBar();
        // Twelve items must overflow the panel. If they all fitted, scrolling to the end would
        // prove nothing about the room left for the button.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();

        const QRect fab = panel.add_button()->geometry();
        // Comparing with rtl covers both directions in one line: the button's centre lies in the
        // left half exactly when the layout runs right to left.
        QCOMPARE(fab.center().x() < panel.width() / 2, rtl);
        ItemCard *last = panel.card(12);
        for (QWidget *part : {static_cast<QWidget *>(last->findChild<QPushButton *>("KebabButton")),
                              static_cast<QWidget *>(last->findChild<QPushButton *>("ReorderUp")),
                              static_cast<QWidget *>(last->findChild<AppleCheckCircle *>())}) {
            // A part's own geometry is relative to its parent inside the card, so it is mapped to
            // the panel before it is compared with the add button's rectangle.
            const QRect on_panel(part->mapTo(&panel, QPoint(0, 0)), part->size());
            QVERIFY2(!on_panel.intersects(fab), qPrintable(part->objectName()));
        }
    }

    // The item dialog at 800x600 with long notes, a long task and an error line: never
    // taller than the screen, the task shown whole (scrolling inside the dialog), and no
    // button narrower than its translated text.
    void detailDialog_fitsTheScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("screen_height"); // 0: the test screen's own
        QTest::newRow("en") << QStringLiteral("en") << 0;
        QTest::newRow("de") << QStringLiteral("de") << 0;
        QTest::newRow("ar") << QStringLiteral("ar") << 0;
        QTest::newRow("de, 800x600") << QStringLiteral("de") << 600;
        QTest::newRow("ar, 800x600") << QStringLiteral("ar") << 600;
    }
    void detailDialog_fitsTheScreen()
    {
        QFETCH(QString, language);
        QFETCH(int, screen_height);
        // Language and direction are set before the dialog is built, so its texts and layout are
        // made for that language from the start. For "ar" QLocale gives right to left.
        locale_service::set_locale(language);
        qApp->setLayoutDirection(QLocale(language).textDirection());
        RoadmapItem item = make_item(5, QStringLiteral("Dynamic programming"));
        item.body = QStringLiteral("Read the chapter on memoisation and tabulation. ").repeated(20);
        ComprehensionTask task =
            make_task(5, QStringLiteral("Explain when a bottom-up table beats memoisation. ").repeated(12));
        ItemDetailDialog dialog(item, task, std::nullopt);
        // The error goes to the other kind of task than the one that has a text, so both sections
        // have something to show and the dialog is at its fullest.
        dialog.set_generation_error(QStringLiteral("practice_exercise"), QStringLiteral("The AI is not available."));
        dialog.show();
        // Rows with 0 test the size the dialog picks by itself when shown. The 600 rows impose a
        // smaller height than the test screen may have.
        if (screen_height > 0)
            dialog.fit_to_height(screen_height);
        QCoreApplication::processEvents();

        const int available = screen_height > 0 ? screen_height : dialog.screen()->availableGeometry().height();
        QVERIFY2(dialog.height() <= available,
                 qPrintable(QStringLiteral("%1 > %2").arg(dialog.height()).arg(available)));
        // The casts give the list a single element type, which the braces need in order to be
        // deduced when the buttons are of different classes.
        for (QPushButton *button :
             {static_cast<QPushButton *>(dialog.close_button()), static_cast<QPushButton *>(dialog.mark_button()),
              static_cast<QPushButton *>(dialog.generate_button(QStringLiteral("comprehension"))),
              static_cast<QPushButton *>(dialog.generate_button(QStringLiteral("practice_exercise")))}) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
        // Close and mark must lie wholly inside the dialog, so that they can be reached without
        // scrolling however long the content is.
        for (QPushButton *button :
             {static_cast<QPushButton *>(dialog.close_button()), static_cast<QPushButton *>(dialog.mark_button())}) {
            const QRect inside(button->mapTo(&dialog, QPoint(0, 0)), button->size());
            QVERIFY2(dialog.rect().contains(inside), qPrintable(button->text()));
        }
        QLabel *text = dialog.task_label(QStringLiteral("comprehension"));
        // heightForWidth() is the height the wrapped text needs at its present width. A label
        // lower than that would cut off its last lines.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QScrollArea *content = dialog.content_area();
        QVERIFY(content->verticalScrollBar()->maximum() > 0); // the rest scrolls
    }

    void card_taskSection_onlyWithTask_startsCollapsedAndToggles()
    {
        ItemCard plain(make_item(1, QStringLiteral("Arrays")));
        // Without a task the three widgets must not exist at all. Being hidden would not be
        // enough, as findChild() finds hidden children too.
        QVERIFY(!plain.findChild<QPushButton *>("TaskToggle"));
        QVERIFY(!plain.findChild<QLabel *>("TaskBody"));
        QVERIFY(!plain.findChild<QLabel *>("TaskSectionLabel"));

        ItemCard card(make_item(2, QStringLiteral("Lists")), false, false,
                      make_task(2, QStringLiteral("Reverse a list in place.")));
        // The card has to be shown for the later isVisible() check, which is true only when the
        // ancestors are visible as well. isHidden() looks at the label's own state alone.
        card.show();
        auto *toggle = card.findChild<QPushButton *>("TaskToggle");
        auto *body = card.findChild<QLabel *>("TaskBody");
        QVERIFY(toggle && body);
        QCOMPARE(body->text(), QStringLiteral("Reverse a list in place."));
        QVERIFY(body->isHidden());
        QCOMPARE(toggle->text(), QStringLiteral("▸"));
        click(toggle);
        QVERIFY(body->isVisible());
        QCOMPARE(toggle->text(), QStringLiteral("▾"));
        click(toggle);
        QVERIFY(body->isHidden());
        QCOMPARE(toggle->text(), QStringLiteral("▸"));
    }

    void card_titleStaysOnTheCheckCirclesLine_withoutATask()
    {
        ItemCard card(make_item(1, QStringLiteral("Ownership")));
        // At 900 pixels the short title has width to spare and fits on one line, while the height
        // is no more than the card asks for.
        card.resize(900, card.sizeHint().height());
        card.show();
        QCoreApplication::processEvents();
        const QLabel *title = card.findChild<QLabel *>("ItemCardTitle");
        const QWidget *check = card.findChild<AppleCheckCircle *>();
        QVERIFY(title && check);
        // The title's text line starts level with the circle, not lower down the card.
        QVERIFY2(
            qAbs(title->geometry().top() - check->geometry().top()) <= 4,
            qPrintable(
                QStringLiteral("title at %1, circle at %2").arg(title->geometry().top()).arg(check->geometry().top())));
        // Guards what the top edge alone can't show: a label stretched down the card could start
        // level with the circle and still draw its text lower. Two pixels of slack are allowed.
        QVERIFY(title->height() <= title->sizeHint().height() + 2);
    }

    void card_reorderButtons_followPosition_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("last");
        QTest::newRow("middle") << false << false;
        QTest::newRow("first") << true << false;
        QTest::newRow("last") << false << true;
        QTest::newRow("single") << true << true;
    }

    void card_reorderButtons_followPosition()
    {
        QFETCH(bool, first);
        QFETCH(bool, last);
        ItemCard card(make_item(1, QStringLiteral("Arrays")), first, last);
        QCOMPARE(card.findChild<QPushButton *>("ReorderUp")->isEnabled(), !first);
        QCOMPARE(card.findChild<QPushButton *>("ReorderDown")->isEnabled(), !last);

        // Both flags are inverted, so both buttons have to switch. The "middle" row goes from
        // false, false to true, true, and its two enabled buttons must become disabled.
        card.set_position(!first, !last);
        QCOMPARE(card.findChild<QPushButton *>("ReorderUp")->isEnabled(), first);
        QCOMPARE(card.findChild<QPushButton *>("ReorderDown")->isEnabled(), last);
    }

    void card_tick_emitsNewStateAndRestyles_setDoneIsSilent()
    {
        // 90 minutes is long enough to be written in hours. The card still shows "90 min", whereas
        // the panel's total for the same time reads "1h 30m".
        ItemCard card(make_item(7, QStringLiteral("Arrays"), 90));
        card.resize(600, 120);
        card.show();
        QCOMPARE(card.findChild<QLabel *>("TimeChip")->text(), QStringLiteral("⏱ 90 min")); // never hours
        auto *status = card.findChild<QLabel *>("StatusChipLabel");
        QCOMPARE(status->text(), QStringLiteral("To do"));
        auto *title = card.findChild<QLabel *>("ItemCardTitle");
        QVERIFY(!struck_through(title));
        QCOMPARE(card_background(card), rgb(theme::SURFACE));

        QSignalSpy toggled(&card, &ItemCard::item_toggled);
        QSignalSpy opened(&card, &ItemCard::open_requested);
        // The signal carries the state after the click, so the first one says true and the second,
        // further down, false.
        click(card.findChild<AppleCheckCircle *>());
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toLongLong(), 7);
        QCOMPARE(toggled.at(0).at(1).toBool(), true);
        QCOMPARE(opened.size(), 0); // ticking is not opening
        QVERIFY(card.is_done());
        QCOMPARE(status->text(), QStringLiteral("Done"));
        QVERIFY(struck_through(title));
        QCOMPARE(card_background(card), rgb(theme::SURFACE_CONTAINER));
        QCOMPARE(chip_fill(status), rgb(theme::TERTIARY_CONTAINER));

        click(card.findChild<AppleCheckCircle *>());
        QCOMPARE(toggled.at(1).at(1).toBool(), false);
        QVERIFY(!struck_through(title));
        QCOMPARE(card_background(card), rgb(theme::SURFACE));

        // The two clicks have left their signals in the spy. Clearing it makes the final count of
        // 0 speak for the set_done() calls alone.
        toggled.clear();
        card.set_done(true);
        QVERIFY(card.is_done());
        QCOMPARE(status->text(), QStringLiteral("Done"));
        QVERIFY(struck_through(title));
        card.set_done(false);
        QCOMPARE(status->text(), QStringLiteral("To do"));
        QCOMPARE(toggled.size(), 0);
    }

    void card_buttonsNeverOpen_whileTitleAndEmptyAreaDo()
    {
        ItemCard card(make_item(4, QStringLiteral("Graphs")), false, false, make_task(4, QStringLiteral("BFS?")));
        card.resize(600, 140);
        card.show();
        QSignalSpy opened(&card, &ItemCard::open_requested);
        QSignalSpy up(&card, &ItemCard::move_up_requested);
        QSignalSpy down(&card, &ItemCard::move_down_requested);
        QSignalSpy edit(&card, &ItemCard::edit_requested);

        click(card.findChild<QPushButton *>("ReorderUp"));
        click(card.findChild<QPushButton *>("ReorderDown"));
        // Opens the task section first, because the body clicked on the next line starts out
        // hidden.
        click(card.findChild<QPushButton *>("TaskToggle"));
        click(card.findChild<QLabel *>("TaskBody")); // selectable text takes its own press
        // The menu runs modally: choose Edit from inside it.
        QTimer::singleShot(0, &card, [&card] {
            QMenu *menu = card.open_menu();
            QVERIFY(menu);
            // trigger() fires the action but leaves the menu open. close() is what ends the menu's
            // loop and lets the click that opened it return.
            menu->actions().constFirst()->trigger();
            menu->close();
        });
        // This call does not return until the menu is closed, so the timer above has to be queued
        // before it. The timer then fires inside the menu's own event loop.
        click(card.findChild<QPushButton *>("KebabButton"));
        QCOMPARE(opened.size(), 0);
        QCOMPARE(up.size(), 1);
        QCOMPARE(up.at(0).at(0).toLongLong(), 4);
        QCOMPARE(down.size(), 1);
        QCOMPARE(edit.size(), 1);

        click(card.findChild<QLabel *>("ItemCardTitle"));
        QCOMPARE(opened.size(), 1);
        // Four pixels above the bottom edge lies below the card's content, the same empty strip
        // that card_background() samples.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() / 2, card.height() - 4));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1).at(0).toLongLong(), 4);
    }

    void card_menuDelete_emitsDelete()
    {
        ItemCard card(make_item(5, QStringLiteral("Heaps")));
        card.show();
        QSignalSpy removed(&card, &ItemCard::delete_requested);
        // Filled in from inside the menu's loop, since the menu can be grabbed only while it is
        // open. The lambda may hold a reference because it runs before the click below returns.
        QRgb menu_background = 0;
        QTimer::singleShot(0, &card, [&card, &menu_background] {
            QMenu *menu = card.open_menu();
            QVERIFY(menu);
            menu_background = testsupport::grab_argb(menu).pixel(menu->width() / 2, 3);
            QCOMPARE(menu->actions().size(), 3); // Edit, separator, Delete
            QVERIFY(menu->actions().at(1)->isSeparator());
            menu->actions().at(2)->trigger();
            menu->close();
        });
        click(card.findChild<QPushButton *>("KebabButton"));
        QCOMPARE(menu_background, rgb(theme::SURFACE_CONTAINER_HIGH)); // the raised surface, inside its outline
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(0).toLongLong(), 5);
    }

    void card_themeChange_keepsDoneStyling()
    {
        ItemCard card(make_item(1, QStringLiteral("Arrays"), 30, true));
        card.resize(600, 120);
        card.show();
        // The theme changes while the card is on show. It has to restyle itself and keep its done
        // look, without being built again.
        theme::apply_theme(*qApp, ThemeMode::DARK);
        QCOMPARE(card_background(card), rgb(theme::DARK_SURFACE_CONTAINER));
        QVERIFY(struck_through(card.findChild<QLabel *>("ItemCardTitle")));
        QCOMPARE(chip_fill(card.findChild<QLabel *>("StatusChipLabel")), rgb(theme::DARK_TERTIARY_CONTAINER));
        QCOMPARE(card.findChild<QLabel *>("StatusChipLabel")->text(), QStringLiteral("Done"));
    }

    void panel_totalTime_data()
    {
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<QString>("text");
        // The rows sit around the change of format: 59 stays in minutes, 60 drops the minutes
        // part, and 125 splits into 2 hours and 5 minutes without a leading zero.
        QTest::newRow("59") << QList<int>{59} << QStringLiteral("⏱ 59 min");
        QTest::newRow("60") << QList<int>{30, 30} << QStringLiteral("⏱ 1h");
        QTest::newRow("90") << QList<int>{45, 45} << QStringLiteral("⏱ 1h 30m");
        QTest::newRow("125") << QList<int>{100, 25} << QStringLiteral("⏱ 2h 5m");
    }

    void panel_totalTime()
    {
        QFETCH(QList<int>, minutes);
        QFETCH(QString, text);
        QList<RoadmapItem> items;
        // The first item is done in each row, yet its time stays in the total: 45 + 45 still gives
        // 1h 30m. The bar counts it as one finished item out of two.
        for (int i = 0; i < minutes.size(); ++i)
            items << make_item(i + 1, QStringLiteral("Step %1").arg(i + 1), minutes[i], i == 0);
        ItemsPanel panel(nullptr, FAST);
        panel.set_items(items);
        QCOMPARE(panel.findChild<QLabel *>("TotalTimeBadge")->text(), text);
        QCOMPARE(panel.progress_bar()->maximum(), int(minutes.size()));
        QTRY_COMPARE(panel.progress_bar()->value(), 1); // done items count, not minutes
    }

    void panel_emptyList_showsEmptyStateAndKeepsTheAddButton()
    {
        ItemsPanel panel(nullptr, FAST);
        panel.resize(900, 700);
        panel.show();
        panel.set_items(three_items());
        // The list is filled and then emptied, so the test covers leaving a populated page and not
        // just the state at start.
        panel.set_items({});
        QCOMPARE(panel.findChild<QLabel *>("TotalTimeBadge")->text(), QString());
        QCOMPARE(panel.progress_bar()->value(), 0);
        // The maximum is 1 and not 0, because a QProgressBar whose minimum and maximum are both 0
        // shows a moving busy bar instead of an empty one.
        QCOMPARE(panel.progress_bar()->maximum(), 1);
        QVERIFY(panel.findChild<QWidget *>("EmptyStateContainer")->isVisible());
        QVERIFY(!panel.findChild<QScrollArea *>("ItemsScrollArea")->isVisible());
        QVERIFY(panel.add_button()->isVisible());
        // The button is 56 pixels square and keeps 20 from the right and bottom edges, so in a 900
        // by 700 panel its corner is at 824, 624.
        QCOMPARE(panel.add_button()->geometry(), QRect(900 - 56 - 20, 700 - 56 - 20, 56, 56));

        QSignalSpy add(&panel, &ItemsPanel::add_item_requested);
        click(panel.findChild<QPushButton *>("EmptyStateAddButton"));
        click(panel.add_button());
        QCOMPARE(add.size(), 2);
    }

    void panel_setItems_resetsFilterToAll_andDoneFilterCanBeEmpty()
    {
        ItemsPanel panel(nullptr, FAST);
        panel.show();
        panel.set_items(three_items());
        click(panel.findChild<QPushButton *>("FilterChipDone"));
        QCOMPARE(panel.filter(), ItemsPanel::Filter::Done);
        QVERIFY(panel.findChild<QWidget *>("EmptyStateContainer")->isVisible()); // nothing done yet
        QCOMPARE(panel.findChild<QPushButton *>("FilterChipDone")->text(), QStringLiteral("✓ Done"));

        // The same items again, still with nothing done. If the Done filter were kept, the page
        // would go on showing its empty state.
        panel.set_items(three_items());
        QCOMPARE(panel.filter(), ItemsPanel::Filter::All);
        QVERIFY(panel.findChild<QPushButton *>("FilterChipAll")->isChecked());
        QVERIFY(!panel.findChild<QPushButton *>("FilterChipDone")->isChecked());
        QCOMPARE(panel.findChild<QPushButton *>("FilterChipAll")->text(), QStringLiteral("✓ All"));
        QCOMPARE(panel.findChild<QPushButton *>("FilterChipDone")->text(), QStringLiteral("Done"));
        QVERIFY(panel.findChild<QScrollArea *>("ItemsScrollArea")->isVisible());
        // The chosen chip is filled; the others show the page through.
        QCOMPARE(chip_fill(panel.findChild<QPushButton *>("FilterChipAll")), rgb(theme::SECONDARY_CONTAINER));
        QCOMPARE(chip_fill(panel.findChild<QPushButton *>("FilterChipDone")), rgb(theme::SURFACE));
    }

    void panel_todoFilter_hidesTickedCardAtOnce()
    {
        ItemsPanel panel(nullptr, FAST);
        panel.show();
        panel.set_items(three_items());
        click(panel.findChild<QPushButton *>("FilterChipTodo"));
        click(panel.findChild<QPushButton *>("FilterChipTodo")); // the checked chip stays checked
        QVERIFY(panel.findChild<QPushButton *>("FilterChipTodo")->isChecked());
        QSignalSpy toggled(&panel, &ItemsPanel::item_toggled);

        click(panel.card(2)->findChild<AppleCheckCircle *>());
        // The card is hidden, not removed, so card(2) can still be asked for. The check follows
        // the click with no waiting, so the filter must act within the click itself.
        QVERIFY(panel.card(2)->isHidden());
        QVERIFY(!panel.card(1)->isHidden());
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toLongLong(), 2);
        QCOMPARE(toggled.at(0).at(1).toBool(), true);
        QVERIFY(panel.items().at(1).is_done);
        // The bar moves by animation. Its target can be checked at once, while the value itself is
        // awaited on the next line.
        QCOMPARE(panel.progress_animation()->endValue().toInt(), 1);
        QTRY_COMPARE(panel.progress_bar()->value(), 1);
    }

    // A done change made elsewhere (the detail dialog, a reminder's "Mark done") reaches the
    // page as the store's change of that one item.
    void panel_updateItem_changesCardHeaderAndFilterSilently()
    {
        ItemsPanel panel(nullptr, FAST);
        panel.show();
        panel.set_items(three_items());
        panel.set_filter(ItemsPanel::Filter::Done);
        QSignalSpy toggled(&panel, &ItemsPanel::item_toggled);
        // Listens to the card as well as the panel, since the panel could swallow a signal that
        // the card still sent. Neither may report a change that came from outside.
        QSignalSpy card_toggled(panel.card(3), &ItemCard::item_toggled);

        RoadmapItem trees = panel.items().at(2);
        trees.is_done = true;
        panel.update_item(trees);
        QVERIFY(panel.card(3)->is_done());
        // Under the Done filter all three cards start hidden. The updated one has to appear, while
        // card 1, still to do, stays away.
        QVERIFY(!panel.card(3)->isHidden());
        QVERIFY(panel.card(1)->isHidden());
        QTRY_COMPARE(panel.progress_bar()->value(), 1);
        QCOMPARE(toggled.size(), 0);
        QCOMPARE(card_toggled.size(), 0);
    }

    void panel_cardsForwardRequests_andKnowTheirPositions()
    {
        ItemsPanel panel(nullptr, FAST);
        panel.show();
        panel.set_items(three_items());
        QVERIFY(!panel.card(1)->findChild<QPushButton *>("ReorderUp")->isEnabled());
        QVERIFY(panel.card(2)->findChild<QPushButton *>("ReorderUp")->isEnabled());
        QVERIFY(!panel.card(3)->findChild<QPushButton *>("ReorderDown")->isEnabled());

        QSignalSpy reorder(&panel, &ItemsPanel::reorder_item_requested);
        QSignalSpy opened(&panel, &ItemsPanel::open_item_requested);
        click(panel.card(2)->findChild<QPushButton *>("ReorderUp"));
        click(panel.card(2)->findChild<QPushButton *>("ReorderDown"));
        click(panel.card(2)->findChild<QLabel *>("ItemCardTitle"));
        QCOMPARE(reorder.size(), 2);
        // The second argument is a step, not a target position: -1 for up and 1 for down.
        QCOMPARE(reorder.at(0), (QList<QVariant>{qint64(2), -1}));
        QCOMPARE(reorder.at(1), (QList<QVariant>{qint64(2), 1}));
        QCOMPARE(opened.size(), 1);

        // A lone item is first and last at once, so both of its reorder buttons are disabled.
        panel.set_items({make_item(9, QStringLiteral("Only"))});
        QVERIFY(!panel.card(9)->findChild<QPushButton *>("ReorderUp")->isEnabled());
        QVERIFY(!panel.card(9)->findChild<QPushButton *>("ReorderDown")->isEnabled());
    }

    void panel_rebuildDuringEntry_discardsOldAnimations_newCardsEnterFromStart()
    {
        // With 60000 in the first timing value the entries are nowhere near done when the second
        // list arrives, so the rebuild is sure to interrupt them.
        ItemsPanel panel(nullptr, ItemsPanelTiming{60000, 45, 5, 5});
        panel.show();
        panel.set_items(three_items());
        QTRY_COMPARE(panel.entry_animations().constFirst()->state(), QAbstractAnimation::Running);
        // A QPointer turns null when its object is destroyed, so the old groups can be checked
        // afterwards without touching freed memory.
        QList<QPointer<QParallelAnimationGroup>> old;
        for (QParallelAnimationGroup *group : panel.entry_animations())
            old << group;
        QCOMPARE(old.size(), 3);

        panel.set_items({make_item(4, QStringLiteral("Heaps")), make_item(5, QStringLiteral("Tries"))});
        // No events are processed between set_items() and this check, so the old groups must be
        // gone when the call returns. A deleteLater() would leave them alive here.
        for (const QPointer<QParallelAnimationGroup> &group : old)
            QVERIFY(group.isNull());
        const QList<QParallelAnimationGroup *> fresh = panel.entry_animations();
        QCOMPARE(fresh.size(), 2);
        for (qint64 id : {4, 5}) {
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(panel.card(id)->graphicsEffect());
            QVERIFY(effect);
            // A height limit of 0 together with the opacity effect is the starting state of an
            // entry. It shows that the new cards did not take over a half-finished one.
            QCOMPARE(panel.card(id)->maximumHeight(), 0);
        }
        QCOMPARE(fresh.at(0)->currentTime() < 1000, true);
    }

    // After its entry a card is whole again and casts a soft shadow, painted by the list:
    // darker just below the card than further down, gone beyond its reach.
    void panel_entrySettles_withShadowAndFullHeight()
    {
        ItemsPanel panel(nullptr, FAST);
        panel.resize(700, 600);
        panel.show();
        panel.set_items(three_items());
        for (qint64 id : {1, 2, 3}) {
            QTRY_VERIFY(panel.card(id)->graphicsEffect() == nullptr);
            // This is Qt's default maximum size, meaning no limit. Any lower value left by the
            // entry would clip a card that later grows, as when its task is opened.
            QCOMPARE(panel.card(id)->maximumHeight(), 16777215);
        }
        QCoreApplication::processEvents(); // the list repaints with the shadows
        ItemCard *last = panel.card(3);
        const QImage img = testsupport::grab_argb(&panel);
        const QRect area(last->mapTo(&panel, QPoint(0, 0)), last->size());
        const int x = area.center().x();
        // The three samples lie in one column below the last card. At 3 pixels the shadow must
        // darken the page, and at 24 the colour must already equal the bare page at 40. The panel
        // is tall enough to leave that room under three cards.
        const QColor bare = img.pixelColor(x, area.bottom() + 40);
        const QColor under = img.pixelColor(x, area.bottom() + 3);
        QVERIFY2(under.lightness() < bare.lightness(), "no shadow under the card");
        QCOMPARE(img.pixelColor(x, area.bottom() + 24), bare);
    }

    void panel_setTopic_showsNameCategoryAndSafeColour()
    {
        ItemsPanel panel(nullptr, FAST);
        QCOMPARE(panel.findChild<ElidedLabel *>("TopicNameLabel")->text(),
                 locale_service::tr("ITEMS_PANEL_SELECT_TOPIC_PLACEHOLDER"));
        Topic topic;
        topic.id = 3;
        // The markup in the name has to appear as typed. Plain text format keeps a label from
        // reading the tags and showing a bold "Rust".
        topic.name = QStringLiteral("<b>Rust</b>");
        topic.color = QStringLiteral("#FF5722");
        topic.category = QStringLiteral("computer_science");
        panel.set_topic(topic);
        auto *name = panel.findChild<ElidedLabel *>("TopicNameLabel");
        QCOMPARE(name->text(), QStringLiteral("<b>Rust</b>"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QVERIFY(!panel.findChild<QLabel *>("TopicCategoryLabel")->isHidden());
        QCOMPARE(panel.findChild<QLabel *>("TopicCategoryLabel")->text(), QStringLiteral("Computer Science"));
        // The topic gave the colour in capitals but the style sheet holds it in lower case, so it
        // is expected in a normalised form and not copied as it came.
        QVERIFY(panel.progress_bar()->styleSheet().contains(QStringLiteral("#ff5722")));

        topic.category.reset();
        // Pasted into a style sheet as it stands, this text would close the bar's rule and begin
        // another one. No part of it with url( may reach the sheet.
        topic.color = QStringLiteral("red; } QWidget { background: url(x)");
        panel.set_topic(topic);
        QVERIFY(panel.findChild<QLabel *>("TopicCategoryLabel")->isHidden());
        QVERIFY(!panel.progress_bar()->styleSheet().contains(QStringLiteral("url(")));
    }
};

// The Q_OBJECT class is defined in this .cpp and not in a header, so the moc output has to be
// included here, after the class, for its signal and slot data to be compiled.
TW_TEST_MAIN(TestItemWidgets)
#include "tst_item_widgets.moc"
