// The topic sidebar and the home page, driven as a person would, offscreen.
#include "testsupport.h"
#include "widget_pixels.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/home_view.h"
#include "views/topic_list_widget.h"
#include "widgets/circular_progress.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>

namespace {

// Builds a topic with only the fields these tests need. The description keeps its default, and a
// topic has no category unless one is passed.
Topic topic(qint64 id, const QString &name, const QString &color = QStringLiteral("#EA4335"),
            std::optional<QString> category = std::nullopt)
{
    Topic t;
    t.id = id;
    t.name = name;
    t.color = color;
    t.category = std::move(category);
    return t;
}

// Only Calculus has a category, which the tool tip check relies on. Each call builds the list
// anew, so passing it twice looks like a refresh with the same ids.
QList<Topic> three_topics()
{
    return {topic(1, QStringLiteral("Rust")),
            topic(2, QStringLiteral("Calculus"), QStringLiteral("#34A853"), QStringLiteral("mathematics")),
            topic(3, QStringLiteral("Japanese"), QStringLiteral("#9C27B0"))};
}

// `done` of `total` items for a topic, ids counted from `first_id`.
QList<RoadmapItem> items_for(qint64 topic_id, int done, int total, qint64 first_id)
{
    // The finished items come first: items_for(3, 2, 5, 200) gives ids 200 to 204 with 200 and 201
    // done. A total of 0 gives an empty list. Callers that join several lists pick first_id so
    // that the id ranges do not overlap.
    QList<RoadmapItem> out;
    for (int i = 0; i < total; ++i) {
        RoadmapItem item;
        item.id = first_id + i;
        item.topic_id = topic_id;
        item.title = QStringLiteral("Step %1").arg(i);
        item.is_done = i < done;
        out.append(item);
    }
    return out;
}

bool shown(QWidget *w, QWidget *ancestor)
{
    // Looks at the hidden flags between the widget and the ancestor, so the answer does not
    // require the ancestor itself to be on screen.
    return w->isVisibleTo(ancestor);
}

// Chooses a context-menu entry by object name once the menu is open.
void answer_menu_with(const QString &action_name)
{
    // This has to be queued before the menu is opened, as the caller gets control back only after
    // the menu has closed. The zero timer fires inside the open menu's event loop. The name is
    // captured by value because this function has returned by then.
    QTimer::singleShot(0, [action_name] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // A failing check in here returns from the lambda only, not from the test that queued it.
        QVERIFY(menu);
        QAction *action = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->objectName() == action_name)
                action = a;
        }
        QVERIFY(action);
        // Highlighting the entry first makes Return trigger it, so the choice goes through the
        // menu as it does from the keyboard.
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

// Adds up the differences of the three channels, ignoring alpha: 0 for equal colours, 765 for
// black against white. Callers take more than 6 as a visible difference, so (240, 240, 240) and
// (243, 242, 240), which are 5 apart, count as the same.
int same_colour_distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

// Each test builds its own view and feeds it topics directly. Rows and cards are fetched again
// after new data or a language change, since pointers from before a rebuild may no longer be
// valid. Pixel checks take one picture of the whole view and look widgets up in it by their mapped
// position.
class TestTopicViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The views take their look from the application style sheet, as in the app.
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void sidebar_emptyList_showsEmptyStateWhoseLinkAsksForATopic()
    {
        TopicListWidget w;
        w.resize(280, 600);
        w.show();
        QSignalSpy add(&w, &TopicListWidget::add_topic_requested);
        auto *scroll = w.findChild<QScrollArea *>(QStringLiteral("TopicListScroll"));
        auto *empty = w.findChild<QWidget *>(QStringLiteral("EmptyStateWidget"));

        w.set_topics({});
        QVERIFY(!shown(scroll, &w));
        QVERIFY(shown(empty, &w));
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("EmptyStateLink")), Qt::LeftButton);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("NewTopicFab")), Qt::LeftButton);
        // One request came from the link in the empty state and one from the button that is there
        // with or without topics; both lead to the same signal.
        QCOMPARE(add.count(), 2);

        // Goes back from the empty state to the list, so the switch is tested in both directions.
        w.set_topics({topic(7, QStringLiteral("Only one"))});
        QVERIFY(shown(scroll, &w));
        QVERIFY(!shown(empty, &w));
    }

    void sidebar_activeRow_survivesRebuildWithoutASignal()
    {
        TopicListWidget w;
        w.set_topics(three_topics());
        QSignalSpy selected(&w, &TopicListWidget::topic_selected);
        w.select_topic(2);
        QCOMPARE(selected.count(), 1);

        // The rows are built anew from the same ids. The active row is found again by its id, and
        // nothing is emitted because the selection did not change for the user.
        w.set_topics(three_topics());
        QVERIFY(w.row(2)->is_active());
        QCOMPARE(w.active_id(), std::optional<qint64>(2));

        // Topic 2 is gone, so nothing is active any more and no other row takes its place. That
        // happens silently as well: the count stays at 1.
        w.set_topics({topic(1, QStringLiteral("Rust")), topic(3, QStringLiteral("Japanese"))});
        QVERIFY(!w.active_id());
        QVERIFY(!w.row(1)->is_active() && !w.row(3)->is_active());
        QCOMPARE(selected.count(), 1);
    }

    void sidebar_selectTopic_isIdempotentButAClickReselects()
    {
        TopicListWidget w;
        w.resize(280, 600);
        w.show();
        w.set_topics(three_topics());
        QSignalSpy selected(&w, &TopicListWidget::topic_selected);

        w.select_topic(2);
        w.select_topic(2);
        // There is no row with id 99. Neither this call nor the repeated one before it emits, so a
        // single signal is left from three calls.
        w.select_topic(99);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toLongLong(), 2);

        // A click on the row that is already active does emit again, unlike select_topic with the
        // same id.
        QTest::mouseClick(w.row(2), Qt::LeftButton);
        QCOMPARE(selected.count(), 2);

        QTest::mouseClick(w.row(3), Qt::LeftButton);
        QVERIFY(!w.row(2)->is_active());
        QVERIFY(w.row(3)->is_active());

        w.clear_selection();
        // The three signals are the first select_topic and the two clicks, so clear_selection
        // added none.
        QCOMPARE(selected.count(), 3);
        QVERIFY(!w.active_id());
        for (qint64 id : w.row_ids())
            QVERIFY(!w.row(id)->is_active());
    }

    void sidebar_countsPaintAFlatBarWithASquareEnd_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<double>("tinted_up_to"); // fraction of the width
        // With no items there is nothing to divide by, and the progress has to be 0.
        QTest::newRow("0 of 0") << 0 << 0 << 0.0;
        QTest::newRow("0 of 4") << 0 << 4 << 0.0;
        QTest::newRow("1 of 3") << 1 << 3 << 1.0 / 3.0;
        // In a sidebar 300 px wide this fill is at most 15 px, so narrow that a rounded end would
        // show as a crescent.
        QTest::newRow("1 of 20, no crescent") << 1 << 20 << 1.0 / 20.0;
        QTest::newRow("3 of 3") << 3 << 3 << 1.0;
    }
    void sidebar_countsPaintAFlatBarWithASquareEnd()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(double, tinted_up_to);

        TopicListWidget w;
        w.resize(300, 400);
        w.show();
        w.set_topics({topic(1, QStringLiteral("Rust"))});
        // The counts come after set_topics, because building the rows starts them at no progress.
        w.update_topic_counts(1, done, total);
        w.update_topic_counts(42, 1, 1); // no such row: ignored
        TopicRow *row = w.row(1);
        QCOMPARE(row->progress(), total ? double(done) / total : 0.0);
        QCoreApplication::processEvents(); // lays the new row out

        // The row is sampled inside the whole sidebar's picture: its untinted part is clear and
        // shows the sidebar behind it, which a grab of the row alone would not.
        const QImage img = testsupport::grab_argb(&w);
        // The row's rectangle in the sidebar's coordinates, which are also the pixel positions in
        // the picture.
        const QRect area(row->mapTo(&w, QPoint(0, 0)), row->size());
        // The reference colour is taken 6 px below the only row, where nothing but the sidebar is
        // painted.
        const QColor bare = img.pixelColor(area.center().x(), area.bottom() + 6);
        // Above the dot and the name.
        const int y = area.top() + 10;
        // Turns a fraction of the row's width into a pixel. The bound keeps the sample inside the
        // row: for a width of 280, a fraction of 1.0 gives 280 and is held to 279, the last
        // column.
        const auto at = [&](double fraction, int row_y) {
            return img.pixelColor(area.left() + qBound(0, int(fraction * area.width()), area.width() - 1), row_y);
        };
        const auto tinted = [&](double fraction) { return same_colour_distance(at(fraction, y), bare) > 6; };
        if (tinted_up_to > 0.0) {
            // Halfway along the fill: 1 of 20 is sampled at 0.025 of the width, about 7 px into a
            // row of 280.
            QVERIFY(tinted(qMin(0.9, tinted_up_to * 0.5)));
            // Solid along its middle line, not a fade.
            QCOMPARE(at(tinted_up_to * 0.8, y), at(tinted_up_to * 0.2, y));
        }
        // Only a partial fill has an end to look at. The step back of 0.01 puts the samples a few
        // pixels inside it: for 1 of 3 on a width of 280 the end is near 93 and the sample at 90.
        if (tinted_up_to > 0.0 && tinted_up_to < 1.0) {
            // Samples the middle of the untinted part: for 1 of 3 that is 0.33 + 0.33, two thirds
            // along the row.
            QVERIFY(!tinted(tinted_up_to + (1.0 - tinted_up_to) * 0.5));
            // Its end is square and it fills the row's height: just inside the end, the
            // top and bottom corners are tinted as its middle is.
            QCOMPARE(at(tinted_up_to - 0.01, area.top() + 1), at(tinted_up_to - 0.01, y));
            QCOMPARE(at(tinted_up_to - 0.01, area.bottom() - 1), at(tinted_up_to - 0.01, y));
        }
        // A full bar has no end to sample, so it only has to reach close to the far edge.
        if (tinted_up_to >= 1.0)
            QVERIFY(tinted(0.9));
    }

    void sidebar_fillGrowsFromTheRightEdge_rightToLeft()
    {
        TopicListWidget w;
        w.setLayoutDirection(Qt::RightToLeft);
        w.resize(300, 400);
        w.show();
        w.set_topics({topic(1, QStringLiteral("Rust"))});
        // A quarter done should tint the quarter at the right edge.
        w.update_topic_counts(1, 1, 4);
        QCoreApplication::processEvents();
        TopicRow *row = w.row(1);
        const QImage img = testsupport::grab_argb(&w);
        const QRect area(row->mapTo(&w, QPoint(0, 0)), row->size());
        const QColor bare = img.pixelColor(area.center().x(), area.bottom() + 6);
        const int y = area.bottom() - 2;
        // Both samples lie an eighth of the width in from their edge. This one is in the middle of
        // the quarter that should be tinted; the one below is where the fill would be if the row
        // were not mirrored.
        QVERIFY(same_colour_distance(img.pixelColor(area.right() - area.width() / 8, y), bare) > 6);
        QVERIFY(same_colour_distance(img.pixelColor(area.left() + area.width() / 8, y), bare) <= 6);
    }

    void sidebar_activeRowKeepsItsPillUntilDeactivated()
    {
        TopicListWidget w;
        w.resize(300, 400);
        w.show();
        w.set_topics(three_topics());
        w.select_topic(1);
        // Half done puts a fill behind the left half of the active row, which the pill has to
        // cover completely.
        w.update_topic_counts(1, 1, 2);
        QCoreApplication::processEvents(); // lays the rows out
        TopicRow *row = w.row(1);
        // Measured once and used for both pictures, which works because clearing the selection
        // does not move the rows.
        const QRect area(row->mapTo(&w, QPoint(0, 0)), row->size());
        const int y = area.center().y();
        // The pill: rounded, in the active colours, with no fill showing through it.
        const QImage active = testsupport::grab_argb(&w);
        const QColor pill(QLatin1String(theme::PRIMARY_CONTAINER));
        // This sample is in the half without a fill and the next one in the half with it. Both
        // must match the pill exactly, or the fill would be showing through.
        QCOMPARE(active.pixelColor(area.right() - 30, y), pill);
        QCOMPARE(active.pixelColor(area.left() + 30, area.top() + 4), pill);
        QVERIFY(active.pixelColor(area.left() + 5, area.top() + 3) != pill); // the rounded corner
        QCOMPARE(active.pixelColor(area.right() - 30, area.bottom() - 3), pill);

        w.clear_selection();
        // The first picture is a snapshot and does not follow the widget, so the resting row needs
        // a new one.
        const QImage resting = testsupport::grab_argb(&w);
        const QColor bare = resting.pixelColor(area.right() - 10, y);
        // A quarter along lies within the half that 1 of 2 fills, so the progress hidden under the
        // pill is visible again. The far right end must look like the bare sidebar.
        QVERIFY(same_colour_distance(resting.pixelColor(area.left() + area.width() / 4, area.bottom() - 3), bare) > 6);
        QCOMPARE(resting.pixelColor(area.right() - 10, area.bottom() - 3), bare);
    }

    void sidebar_rightClickDoesNotSelect_menuEmitsTheRowsId_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("is_edit");
        // Both rows run the same steps on the same row; the flag tells which of the two signals
        // has to be the one that fires.
        QTest::newRow("edit") << QStringLiteral("EditAction") << true;
        QTest::newRow("delete") << QStringLiteral("DeleteAction") << false;
    }
    void sidebar_rightClickDoesNotSelect_menuEmitsTheRowsId()
    {
        QFETCH(QString, action);
        QFETCH(bool, is_edit);
        TopicListWidget w;
        w.resize(280, 600);
        w.show();
        w.set_topics(three_topics());
        QSignalSpy selected(&w, &TopicListWidget::topic_selected);
        QSignalSpy edit(&w, &TopicListWidget::edit_topic_requested);
        QSignalSpy del(&w, &TopicListWidget::delete_topic_requested);

        TopicRow *row = w.row(3);
        // The press by itself must neither select the row nor emit a request; the menu is asked
        // for separately below.
        QTest::mouseClick(row, Qt::RightButton);
        answer_menu_with(action);
        // QTest::mouseClick delivers just the button events to the widget, so the context menu
        // event is sent by hand. It carries the point both in the row's coordinates and on the
        // screen.
        QContextMenuEvent menu_event(QContextMenuEvent::Mouse, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(row, &menu_event);

        QCOMPARE(selected.count(), 0);
        QVERIFY(!w.active_id());
        // Names the spy that should have fired, so that the same checks serve both entries; the
        // other spy has to stay at zero.
        QSignalSpy &hit = is_edit ? edit : del;
        QCOMPARE(hit.count(), 1);
        QCOMPARE(hit.at(0).at(0).toLongLong(), 3);
        QCOMPARE((is_edit ? del : edit).count(), 0);
    }

    void sidebar_notificationDotsFollowTheSet_andARebuildClearsDotsAndFills()
    {
        TopicListWidget w;
        w.set_topics(three_topics());
        // The set holds the ids of the topics that get a dot. There is no row for 99, and it is
        // passed over.
        w.refresh_notification_dots_by_topic({2, 99});
        QVERIFY(w.row(2)->is_pending());
        QVERIFY(!w.row(1)->is_pending() && !w.row(3)->is_pending());
        // Each call replaces the whole set and does not add to it, so an empty set clears every
        // dot.
        w.refresh_notification_dots_by_topic({});
        QVERIFY(!w.row(2)->is_pending());

        // Row 1 gets a dot and a full bar, and both are gone after the rebuild. Whoever calls
        // set_topics has to send the dots and the counts again afterwards.
        w.refresh_notification_dots_by_topic({1});
        w.update_topic_counts(1, 1, 1);
        w.set_topics(three_topics());
        QVERIFY(!w.row(1)->is_pending());
        QCOMPARE(w.row(1)->progress(), 0.0);
        // The tool tip shows the category's display name and not its slug "mathematics".
        QCOMPARE(w.row(2)->toolTip(), QStringLiteral("Mathematics"));
    }

    void sidebar_hostileColourAndName_stayInertText()
    {
        TopicListWidget w;
        // Pasted into a style sheet, this colour text would close its own rule and start another
        // one. The name carries markup for the same kind of check.
        w.set_topics({topic(1, QStringLiteral("<b>bold</b>"), QStringLiteral("red; } QWidget { background: red"))});
        TopicRow *row = w.row(1);
        // Text that is not a plain colour is replaced by the default blue, so none of it is kept
        // by the row.
        QCOMPARE(row->topic_color(), QStringLiteral("#1A73E8"));
        auto *name = row->findChild<QLabel *>(QStringLiteral("TopicRowName"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
    }

    void home_leavesOutFinishedTopicsAndKeepsEmptyOnes()
    {
        HomeView view;
        view.resize(900, 700);
        view.show();
        const QList<Topic> topics = {topic(1, QStringLiteral("Finished")), topic(2, QStringLiteral("Empty")),
                                     topic(3, QStringLiteral("Halfway"), QStringLiteral("#34A853"))};
        // Topic 1 has all 3 items done, topic 3 has 2 of 5, and topic 2 has none at all. The ids
        // run from 100 to 102 and from 200 to 204, so they do not clash.
        view.set_data(topics, items_for(1, 3, 3, 100) + items_for(3, 2, 5, 200));

        const QList<TopicCard *> cards = view.cards();
        QCOMPARE(cards.size(), 2);
        // The cards keep the order of the topics, with the finished one left out.
        QCOMPARE(cards.at(0)->topic_id(), 2);
        // A topic without items is not finished: it gets a card with the empty text in place of
        // "0/0", and a ring at 0.
        QCOMPARE(cards.at(0)->count_text(), locale_service::tr(strings::ITEMS_PANEL_EMPTY_STATE));
        QCOMPARE(cards.at(0)->ring()->progress(), 0.0);
        QCOMPARE(cards.at(1)->topic_id(), 3);
        QCOMPARE(cards.at(1)->count_text(), QStringLiteral("2/5 ") + locale_service::tr(strings::STATUS_DONE));
        QCOMPARE(cards.at(1)->ring()->color(), std::optional<QString>(QStringLiteral("#34A853")));
        // The ring runs up from 0 to 40 %.
        QCOMPARE(cards.at(1)->ring()->animation()->endValue().toDouble(), 0.4);
        // The ring gets there over time, so this keeps the event loop running until the value
        // arrives or the wait times out. A plain comparison would read it somewhere on the way.
        QTRY_COMPARE(cards.at(1)->ring()->progress(), 0.4);
    }

    void home_emptyState_data()
    {
        QTest::addColumn<QList<Topic>>("topics");
        QTest::addColumn<QList<RoadmapItem>>("items");
        QTest::newRow("no topics") << QList<Topic>{} << QList<RoadmapItem>{};
        // Topics exist here, but with 2 of 2 and 1 of 1 items done each of them is left out, so
        // the page is as empty as without topics.
        QTest::newRow("every topic finished")
            << QList<Topic>{topic(1, QStringLiteral("A")), topic(2, QStringLiteral("B"))}
            << (items_for(1, 2, 2, 10) + items_for(2, 1, 1, 20));
    }
    void home_emptyState()
    {
        QFETCH(QList<Topic>, topics);
        QFETCH(QList<RoadmapItem>, items);
        HomeView view;
        view.show();
        // One topic goes in first, so that the page really has to switch to the empty state and
        // not merely stay in the one it started with.
        view.set_data({topic(9, QStringLiteral("Before"))}, {});
        QVERIFY(view.findChild<QScrollArea *>(QStringLiteral("HomeGridScroll"))->isVisibleTo(&view));
        view.set_data(topics, items);
        QVERIFY(view.cards().isEmpty());
        QVERIFY(!view.findChild<QScrollArea *>(QStringLiteral("HomeGridScroll"))->isVisibleTo(&view));
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("HomeEmptyState"))->isVisibleTo(&view));
    }

    void home_inProgressChip_appearsFiltersAndFallsBackToAll()
    {
        HomeView view;
        view.resize(900, 700);
        view.show();
        auto *all = view.findChild<QPushButton *>(QStringLiteral("FilterAllChip"));
        auto *in_progress = view.findChild<QPushButton *>(QStringLiteral("FilterInProgressChip"));
        const QList<Topic> topics = {topic(1, QStringLiteral("Fresh")), topic(2, QStringLiteral("Started"))};

        // Topic 1 has nothing done and topic 2 has no items. In progress means some items done but
        // not all of them, so neither qualifies and the chip stays hidden.
        view.set_data(topics, items_for(1, 0, 2, 10));
        QVERIFY(!in_progress->isVisibleTo(&view));
        QVERIFY(all->text().startsWith(QStringLiteral("✓ ")));

        // With 1 of 3 done, topic 2 is in progress and the chip appears.
        view.set_data(topics, items_for(1, 0, 2, 10) + items_for(2, 1, 3, 20));
        QVERIFY(in_progress->isVisibleTo(&view));
        QTest::mouseClick(in_progress, Qt::LeftButton);
        QCOMPARE(view.filter(), HomeView::Filter::InProgress);
        QVERIFY(in_progress->isChecked() && !all->isChecked());
        QVERIFY(in_progress->text().startsWith(QStringLiteral("✓ ")));
        // The chosen chip is filled, the other one shows the page behind it.
        const QImage shot = testsupport::grab_argb(&view);
        // Reads a chip 4 px in from its left edge at half height, beside its text. The picture was
        // taken after the click, so it shows the new choice.
        const auto left_edge = [&](QPushButton *chip) {
            return shot.pixelColor(chip->mapTo(&view, QPoint(4, chip->height() / 2)));
        };
        QCOMPARE(left_edge(in_progress), QColor(QLatin1String(theme::SECONDARY_CONTAINER)));
        QCOMPARE(left_edge(all), QColor(QLatin1String(theme::SURFACE)));
        QCOMPARE(view.cards().size(), 1);
        QCOMPARE(view.cards().at(0)->topic_id(), 2);
        // A click on the chosen chip keeps it chosen.
        QTest::mouseClick(in_progress, Qt::LeftButton);
        // A checkable button on its own would switch off on a second click and leave no filter
        // chosen.
        QVERIFY(in_progress->isChecked());

        // The filter survives a refresh while something is in progress ...
        view.set_data(topics, items_for(1, 0, 2, 10) + items_for(2, 2, 3, 20));
        QCOMPARE(view.filter(), HomeView::Filter::InProgress);
        // ... and falls back to All once the last topic in progress is finished.
        view.set_data(topics, items_for(1, 0, 2, 10) + items_for(2, 3, 3, 20));
        // At 3 of 3 topic 2 is finished. Keeping the filter would leave an empty page under a chip
        // that is no longer shown.
        QCOMPARE(view.filter(), HomeView::Filter::All);
        QVERIFY(all->isChecked() && !in_progress->isChecked());
        QVERIFY(!in_progress->isVisibleTo(&view));
        QVERIFY(all->text().startsWith(QStringLiteral("✓ ")));
        // Only topic 1 is left: it has not been started, so All shows it, while the finished topic
        // 2 has no card.
        QCOMPARE(view.cards().size(), 1);
        QCOMPARE(view.cards().at(0)->topic_id(), 1);
    }

    void home_leftPressOnACardSelectsItsTopic()
    {
        HomeView view;
        view.resize(900, 700);
        view.show();
        view.set_data({topic(5, QStringLiteral("Rust"))}, {});
        QSignalSpy selected(&view, &HomeView::topic_selected);
        TopicCard *card = view.cards().at(0);
        QTest::mouseClick(card, Qt::RightButton);
        QTest::mouseClick(card, Qt::MiddleButton);
        // The other buttons come first, so a count of 0 shows that neither of them opens a topic.
        QCOMPARE(selected.count(), 0);
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toLongLong(), 5);
    }

    // A tool tip renders what looks like HTML: the card's shows the name as it was typed.
    void home_cardToolTip_showsTheNameAsTyped_data()
    {
        // Each name has to come out character for character, including the "&amp;" in the third
        // row, which is what was typed there and not an escape to undo.
        QTest::addColumn<QString>("name");
        QTest::newRow("tags") << QStringLiteral("<b>Graphs</b>");
        QTest::newRow("image") << QStringLiteral("<img src=\"x\">Trees");
        QTest::newRow("entity") << QStringLiteral("Tom &amp; <i>Jerry</i>");
        QTest::newRow("plain") << QStringLiteral("Rust & C");
    }
    void home_cardToolTip_showsTheNameAsTyped()
    {
        QFETCH(QString, name);
        HomeView view;
        view.set_data({topic(5, name)}, {});
        const QString tip = view.cards().at(0)->findChild<QLabel *>(QStringLiteral("TopicCardName"))->toolTip();
        // What QToolTip does with it: rich text when it looks like some, else plain.
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        // A tip holding the raw <b>Graphs</b> would render as "Graphs" and fail here. Escaping
        // every name does not work either: "Rust &amp; C" has no tag, so it would be shown as
        // plain text with the entity in it.
        QCOMPARE(shown.toPlainText(), name);
    }

    // Each card casts a soft shadow, darkest just below it and gone a little further out.
    void home_cardsCastAShadowBelowThem()
    {
        HomeView view;
        view.resize(900, 700);
        view.show();
        view.set_data({topic(5, QStringLiteral("Rust"))}, {});
        QCoreApplication::processEvents(); // lays the card out
        TopicCard *card = view.cards().at(0);
        // The shadow falls outside the card's own rectangle, so the whole view is pictured and not
        // just the card.
        const QImage img = testsupport::grab_argb(&view);
        const QRect area(card->mapTo(&view, QPoint(0, 0)), card->size());
        const int x = area.center().x();
        // The page colour is taken 40 px below the card, out of the shadow's reach; the shadow
        // itself is sampled at 3 px and at 12 px.
        const QColor bare = img.pixelColor(x, area.bottom() + 40);
        const QColor under = img.pixelColor(x, area.bottom() + 3);
        const QColor fading = img.pixelColor(x, area.bottom() + 12);
        QVERIFY2(under.lightness() < bare.lightness(), "no shadow under the card");
        // Only the sample next to the card has to be darker than the page. The one further out may
        // lie anywhere between the two, ends included.
        QVERIFY(fading.lightness() >= under.lightness());
        QVERIFY(fading.lightness() <= bare.lightness());
        QCOMPARE(img.pixelColor(area.right() + 30, area.center().y()), bare); // beyond its reach
    }

    void home_languageChangeRebuildsTheCards()
    {
        HomeView view;
        view.set_data({topic(5, QStringLiteral("Rust"))}, items_for(5, 1, 4, 1));
        // Kept only to compare addresses. The rebuild may delete the card, so this pointer is not
        // followed afterwards.
        TopicCard *before = view.cards().at(0);
        locale_service::set_locale(QStringLiteral("de"));
        // The German word is looked up while German is set. The view then goes to English and
        // back, so its cards have to follow several changes and not just the first.
        const QString done_de = locale_service::tr(strings::STATUS_DONE);
        locale_service::set_locale(QStringLiteral("en"));
        locale_service::set_locale(QStringLiteral("de"));
        QVERIFY(view.cards().at(0) != before);
        QCOMPARE(view.cards().at(0)->count_text(), QStringLiteral("1/4 ") + done_de);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("HomeTitle"))->text(),
                 locale_service::tr(strings::TOPICS_HEADING));
        // The locale is shared by the whole process and this class has no cleanup slot, so the
        // test puts English back itself.
        locale_service::set_locale(QStringLiteral("en"));
    }

    void home_tipBannerTakesTheFirstPlace()
    {
        HomeView view;
        // The label is made without a parent; being placed in the view's layout makes it a child
        // of the view, which then deletes it along with itself.
        auto *banner = new QLabel(QStringLiteral("tip"));
        view.set_tip_banner(banner);
        QCOMPARE(view.layout()->itemAt(0)->widget(), banner);
        auto *next = new QLabel(QStringLiteral("next tip"));
        view.set_tip_banner(next);
        // The second banner has to take over the first place and not line up behind the earlier
        // one. The first label is not used again after being replaced.
        QCOMPARE(view.layout()->itemAt(0)->widget(), next);
        QCOMPARE(view.tip_banner(), next);
    }
};

// As the class has Q_OBJECT in a .cpp file, its moc output is included at the end, once the class
// is complete.
TW_TEST_MAIN(TestTopicViews)
#include "tst_topic_views.moc"
