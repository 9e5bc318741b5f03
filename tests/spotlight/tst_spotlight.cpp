// The spotlight overlay driven from the keyboard and the mouse over a stand-in for the
// window's central widget.
#include "test_records.h"
#include "testsupport.h"

#include "locale_service.h"
#include "search_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/spotlight_overlay.h"
#include "views/spotlight_row.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>

namespace ls = locale_service;

namespace {

using testsupport::item;

Topic topic(qint64 id, const QString &name, const QString &description = {})
{
    Topic t;
    t.id = id;
    t.name = name;
    t.description = description;
    // rows_showDoneStateAndTheMatchedWords compares painted pixels with this same literal, so the
    // two must change together.
    t.color = QStringLiteral("#E8711A");
    return t;
}

// Two topics and 40 steps: "graph" finds 3 results, "step" all 40, "step 1" 11.
const QList<Topic> TOPICS = {topic(1, QStringLiteral("Graphs")), topic(2, QStringLiteral("Rust"))};

QList<RoadmapItem> items()
{
    // Both items belong to topic 1, whose own name also contains "graph", which makes the three
    // results. Later tests expect the ids 100 and 101.
    QList<RoadmapItem> out{item(100, 1, QStringLiteral("Search in graphs")),
                           item(101, 1, QStringLiteral("Dijkstra on a graph"))};
    // Numbering starts at 0 and ends at 39, so "step 1" matches Step 1 and Step 10 to Step 19: 1 +
    // 10 = 11.
    for (int n = 0; n < 40; ++n)
        out << item(200 + n, 2, QStringLiteral("Step %1").arg(n));
    return out;
}

// What the window hands the overlay: a search over the session's topics and items.
QList<SearchResult> search(const QString &query)
{
    return search_service::search(query, TOPICS, items());
}

} // namespace

// Each test calls open() first, which builds a fresh host and overlay and shows the overlay. The
// helpers below then look widgets up in that overlay by object name. cleanup() takes both down, so
// no widget passes from one test to the next.
class TestSpotlight final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_host;
    // Not owned here: the overlay is a child of m_host and is deleted with it, so this pointer is
    // valid only between open() and cleanup().
    SpotlightOverlay *m_overlay = nullptr;

    // Returns null when the host window does not become active, so QVERIFY(open()) ends the test
    // before any helper dereferences the overlay. The first timing value governs the entrance and
    // the second the exit. The search can be replaced for tests that need other items.
    SpotlightOverlay *open(const SpotlightTiming &timing = {5, 5}, SpotlightOverlay::Search with = search)
    {
        m_host = std::make_unique<QWidget>();
        // The geometry checks calculate from this width of 1000, so a change here must be carried
        // into them.
        m_host->resize(1000, 700);
        m_overlay = new SpotlightOverlay(m_host.get(), timing);
        m_host->show();
        // A widget gets keyboard focus only in an active window, and the tests type into the field
        // as soon as open() returns.
        if (!QTest::qWaitForWindowActive(m_host.get()))
            return nullptr;
        m_overlay->show_spotlight(std::move(with));
        return m_overlay;
    }

    // These lookups return null if the object name in the overlay changes, and the callers
    // dereference the result unchecked.
    QLineEdit *field() const { return m_overlay->findChild<QLineEdit *>(QStringLiteral("SpotlightInput")); }
    QListWidget *list() const { return m_overlay->findChild<QListWidget *>(QStringLiteral("SpotlightList")); }
    QFrame *card() const { return m_overlay->findChild<QFrame *>(QStringLiteral("SpotlightCard")); }
    QLabel *message() const { return m_overlay->findChild<QLabel *>(QStringLiteral("SpotlightMessage")); }

    // Clears the field first, so the text replaces the previous query, then sends real key events
    // one character at a time. Several tests read the results straight after this call without
    // waiting, so they also require the search to run while the keys are handled.
    void type(const QString &text)
    {
        field()->clear();
        QTest::keyClicks(field(), text);
    }

    // True when neither animation runs. Tests wait on it with QTRY_VERIFY before they read
    // geometry or pixels, which have their final values only then.
    bool settled() const { return !m_overlay->is_entering() && !m_overlay->is_exiting(); }

private Q_SLOTS:
    // The locale and the theme are application-wide, so each test sets both again. English is
    // needed where a row's text is compared with a literal such as "Review: Dijkstra on a graph",
    // and the light theme is the starting point of themeChange_restylesTheOpenRows.
    void init()
    {
        ls::set_locale(QStringLiteral("en"));
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void cleanup()
    {
        // The host goes before the locale is reset, so no overlay is left to react to that switch.
        m_host.reset();
        m_overlay = nullptr;
        ls::set_locale(QStringLiteral("en"));
    }

    void opening_showsThePromptAnEmptyFocusedFieldAndNoList()
    {
        QVERIFY(open());
        QVERIFY(m_overlay->isVisible());
        // The overlay fills the host from the start; only the scrim's opacity and the card need
        // the entrance to finish, hence the wait further down.
        QCOMPARE(m_overlay->geometry(), m_host->rect());
        QCOMPARE(m_overlay->message_key(), QString::fromLatin1(strings::SPOTLIGHT_PROMPT));
        QVERIFY(message()->isVisible());
        QCOMPARE(message()->text(), ls::tr(strings::SPOTLIGHT_PROMPT));
        QVERIFY(!list()->isVisible());
        QCOMPARE(list()->height(), 0);
        QTRY_VERIFY(field()->hasFocus());

        QTRY_VERIFY(settled());
        QCOMPARE(m_overlay->scrim_alpha(), SpotlightOverlay::SCRIM_ALPHA);
        // The card is centred across the host: (1000 - 640) / 2 = 180, with its top at the fixed
        // 120.
        QCOMPARE(card()->geometry().topLeft(), QPoint((1000 - 640) / 2, 120));
        QCOMPARE(card()->width(), 640);
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect *>(card()->graphicsEffect()));

        // Opening again starts over with an empty field.
        type(QStringLiteral("graph"));
        // Called while the overlay is still open with "graph" typed, so the reset has to come from
        // show_spotlight itself and not from closing.
        m_overlay->show_spotlight(search);
        QVERIFY(field()->text().isEmpty());
        QCOMPARE(m_overlay->message_key(), QString::fromLatin1(strings::SPOTLIGHT_PROMPT));
    }

    void noMatch_showsTheEmptyState_andClearingShowsThePrompt()
    {
        QVERIFY(open());
        type(QStringLiteral("zebra"));
        QCOMPARE(m_overlay->message_key(), QString::fromLatin1(strings::SPOTLIGHT_EMPTY_STATE));
        QCOMPARE(message()->text(), ls::tr(strings::SPOTLIGHT_EMPTY_STATE));
        QVERIFY(!list()->isVisible());

        // A query of spaces alone counts as no query: it brings back the prompt, not the message
        // for a search without matches.
        type(QStringLiteral("   "));
        QCOMPARE(m_overlay->message_key(), QString::fromLatin1(strings::SPOTLIGHT_PROMPT));
        QCOMPARE(message()->text(), ls::tr(strings::SPOTLIGHT_PROMPT));
    }

    void list_growsToSixRowsThenScrolls_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        // The heights come from rows of 58 px: 3 * 58 = 174, and the limit of six rows is 6 * 58 =
        // 348.
        QTest::newRow("3 results") << "graph" << 3 << 174 << false;
        QTest::newRow("11 results") << "step 1" << 11 << 348 << true;
        // All 40 steps match, but both the list and results() stop at 30.
        QTest::newRow("40 results, 30 shown") << "step" << 30 << 348 << true;
    }

    void list_growsToSixRowsThenScrolls()
    {
        QFETCH(QString, query);
        QFETCH(int, rows);
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        QVERIFY(open());
        type(query);
        QTRY_VERIFY(settled());
        QCOMPARE(list()->count(), rows);
        QCOMPARE(m_overlay->results().size(), rows);
        QVERIFY(list()->isVisible());
        QVERIFY(!message()->isVisible());
        QCOMPARE(list()->height(), height);
        // The first row becomes current without a key press, so Enter works straight after typing.
        QCOMPARE(list()->currentRow(), 0);
        QCOMPARE(list()->verticalScrollBar()->maximum() > 0, scrolls);
        // The card grows with the list: it holds the field, the list and the hints.
        QVERIFY(card()->height() > height + 32);
        // The top edge stays where it was, so the card grows downwards only.
        QCOMPARE(card()->y(), 120);
    }

    void enter_activatesTheSelectedOrElseTheFirstResult()
    {
        QVERIFY(open());
        QSignalSpy topic_spy(m_overlay, &SpotlightOverlay::topic_activated);
        QSignalSpy item_spy(m_overlay, &SpotlightOverlay::item_activated);
        QSignalSpy closed(m_overlay, &SpotlightOverlay::closed);

        type(QStringLiteral("zebra"));
        // With no results Enter must neither activate anything nor start closing the overlay.
        QTest::keyClick(field(), Qt::Key_Return);
        QVERIFY(topic_spy.isEmpty() && item_spy.isEmpty());
        QVERIFY(!m_overlay->is_exiting());

        type(QStringLiteral("graph")); // Graphs (topic 1), Dijkstra on a graph (101), Search in graphs (100)
        // Takes away the automatic selection of row 0, so that Enter has to fall back to the first
        // result, the topic with id 1. Key_Enter is the keypad key and Key_Return the main one;
        // the test covers both.
        list()->clearSelection();
        list()->setCurrentRow(-1);
        QTest::keyClick(field(), Qt::Key_Enter);
        QCOMPARE(topic_spy.size(), 1);
        QCOMPARE(topic_spy.at(0).at(0).toLongLong(), 1);
        // Activation also closes the overlay. The signal comes after the exit animation, so the
        // test waits for it before it opens the overlay again.
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(m_overlay->isHidden());

        m_overlay->show_spotlight(search);
        type(QStringLiteral("graph"));
        // Typing selects row 0 and Down moves to row 1, which is item 101. The signal carries the
        // item's id first and its topic's id second.
        QTest::keyClick(field(), Qt::Key_Down);
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(item_spy.size(), 1);
        QCOMPARE(item_spy.at(0).at(0).toLongLong(), 101);
        QCOMPARE(item_spy.at(0).at(1).toLongLong(), 1);
        // The spies live through both openings, so a count still at 1 shows that the second Enter
        // activated the item alone.
        QCOMPARE(topic_spy.size(), 1);
    }

    void upAndDown_wrapAround()
    {
        QVERIFY(open());
        // Without results the keys do nothing.
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(list()->currentRow(), -1);

        type(QStringLiteral("graph"));
        QCOMPARE(list()->currentRow(), 0);
        // With three rows, Up from row 0 lands on row 2, and Down from row 2 returns to row 0.
        QTest::keyClick(field(), Qt::Key_Up);
        QCOMPARE(list()->currentRow(), 2);
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(list()->currentRow(), 0);
        QTest::keyClick(field(), Qt::Key_Down);
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(list()->currentRow(), 2);
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(list()->currentRow(), 0);

        // Without a current row, Up enters the list at the last row and Down at the first.
        list()->setCurrentRow(-1);
        QTest::keyClick(field(), Qt::Key_Up);
        QCOMPARE(list()->currentRow(), 2);
        list()->setCurrentRow(-1);
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(list()->currentRow(), 0);
        // The keys never reached the field.
        QCOMPARE(field()->text(), QStringLiteral("graph"));
    }

    void escapeDuringTheEntrance_closesWithoutWaitingForIt()
    {
        // The entrance is far longer than the test, so it cannot end by itself and hide a close
        // that waits for it. The exit stays short so that the closed signal arrives soon.
        QVERIFY(open({60000, 5}));
        QSignalSpy closed(m_overlay, &SpotlightOverlay::closed);
        QVERIFY(m_overlay->is_entering());
        QTest::keyClick(field(), Qt::Key_Escape);
        QVERIFY(!m_overlay->is_entering());
        QVERIFY(m_overlay->is_exiting());
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(m_overlay->isHidden());
        QCOMPARE(m_overlay->scrim_alpha(), 0);

        // Closing again while hidden is ignored.
        m_overlay->close_spotlight();
        // A second close must neither start another exit nor emit closed again, so the count stays
        // at 1.
        QVERIFY(!m_overlay->is_exiting());
        QCOMPARE(closed.size(), 1);
    }

    void click_onTheScrimCloses_onTheCardsPaddingDoesNot()
    {
        QVERIFY(open());
        // The click positions below are worked out from the card's geometry, so the card has to be
        // at rest first.
        QTRY_VERIFY(settled());
        QSignalSpy closed(m_overlay, &SpotlightOverlay::closed);

        // The card's 4 px side margin, beside the field.
        const QRect c = card()->geometry();
        // The event is sent to the overlay itself, not to the card, so the overlay must tell from
        // the position that the point lies on the card. The card starts at x 180, which puts this
        // click at x 182, y 150.
        QTest::mouseClick(m_overlay, Qt::LeftButton, {}, QPoint(c.left() + 2, c.top() + 30));
        // The hint row's empty left part.
        QTest::mouseClick(m_overlay, Qt::LeftButton, {}, QPoint(c.left() + 40, c.bottom() - 5));
        QVERIFY(!m_overlay->is_exiting());
        QVERIFY(m_overlay->isVisible());

        // Left of and above the card, which begins at (180, 120), so this point is scrim.
        QTest::mouseClick(m_overlay, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(m_overlay->is_exiting());
        QTRY_COMPARE(closed.size(), 1);
    }

    void click_onARow_activatesIt()
    {
        QVERIFY(open());
        type(QStringLiteral("graph"));
        QTRY_VERIFY(settled());
        QSignalSpy item_spy(m_overlay, &SpotlightOverlay::item_activated);
        // visualItemRect gives viewport coordinates, so the click must go to the viewport and not
        // to the list. Index 2 is the last of the three results, item 100.
        const QRect third = list()->visualItemRect(list()->item(2));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(item_spy.size(), 1);
        QCOMPARE(item_spy.at(0).at(0).toLongLong(), 100);
        QVERIFY(m_overlay->is_exiting());
    }

    // A step that comes back for review today says so in its row; the others do not.
    void dueStep_rowSaysReview()
    {
        // The ids in the last argument are the steps due for review. Only 101 is in it, so only
        // that row's title may get the prefix.
        QVERIFY(
            open({5, 5}, [](const QString &query) { return search_service::search(query, TOPICS, items(), {101}); }));
        type(QStringLiteral("graph"));
        QTRY_VERIFY(settled());
        QStringList titles;
        for (const MatchLabel *title : list()->findChildren<MatchLabel *>(QStringLiteral("SpotlightRowTitle")))
            titles << title->text();
        // Sorted so that the comparison does not depend on the order in which the row widgets are
        // found.
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("Graphs"), QStringLiteral("Review: Dijkstra on a graph"),
                                      QStringLiteral("Search in graphs")}));
    }

    // A row says whether its step is done (a filled ring with a tick, named for screen
    // readers) and why it matched: the query is highlighted in the title, and a match in
    // the body only brings the words around it into the subtitle, highlighted too.
    void rows_showDoneStateAndTheMatchedWords()
    {
        // This item has the query in its title twice. The other has it only in its body and in
        // capitals, so finding it also shows that case is ignored.
        RoadmapItem done = item(300, 1, QStringLiteral("Heaps and heap sort"));
        done.is_done = true;
        const RoadmapItem to_do = item(301, 1, QStringLiteral("Priority queues"),
                                       QStringLiteral("Build one on an array. Then compare it with a binary HEAP from "
                                                      "the library and time both."));
        // The search refers to the two local items, so it must not run after this function
        // returns. cleanup() destroys the overlay before it touches the locale.
        QVERIFY(open({5, 5}, [&](const QString &query) {
            return search_service::search(query, TOPICS, {done, to_do});
        }));
        type(QStringLiteral("heap"));
        QTRY_VERIFY(settled());
        QCOMPARE(m_overlay->results().size(), 2);

        // The checks by index rely on the marks being found in row order, with the title match
        // ahead of the body match.
        const auto marks = list()->findChildren<SpotlightMark *>(QStringLiteral("SpotlightRowDot"));
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[0]->kind(), SpotlightMark::Kind::ItemDone);
        QCOMPARE(marks[0]->accessibleName(), ls::tr(strings::FILTER_DONE));
        QCOMPARE(marks[1]->kind(), SpotlightMark::Kind::ItemToDo);
        // Filled: the ring's middle is painted in the topic's colour only when done.
        const QColor topic_colour(QStringLiteral("#E8711A"));
        // Samples a point three pixels right of and below the centre, which must show the fill and
        // not the tick for the comparison to hold.
        const auto middle = [](SpotlightMark *mark) {
            return mark->grab().toImage().pixelColor(SpotlightMark::SIZE / 2 + 3, SpotlightMark::SIZE / 2 + 3);
        };
        QCOMPARE(middle(marks[0]).rgb(), topic_colour.rgb());
        QVERIFY(middle(marks[1]).rgb() != topic_colour.rgb());

        const auto titles = list()->findChildren<MatchLabel *>(QStringLiteral("SpotlightRowTitle"));
        using Stretches = QList<QPair<qsizetype, qsizetype>>;
        // Each pair is a start and a length: "Heaps" begins at 0, and "heap" at 10, after the six
        // characters of "Heaps " and the four of "and ".
        QCOMPARE(titles[0]->matches(), (Stretches{{0, 4}, {10, 4}})); // "Heaps and heap sort"
        QVERIFY(titles[1]->matches().isEmpty());
        const auto subtitles = list()->findChildren<MatchLabel *>(QStringLiteral("SpotlightRowSubtitle"));
        QCOMPARE(subtitles[0]->text(), QStringLiteral("Graphs"));
        const QString excerpt = subtitles[1]->text();
        // The topic's name comes first, then an ellipsis because the excerpt starts in the middle
        // of the body.
        QVERIFY2(excerpt.startsWith(QStringLiteral("Graphs · …")), qPrintable(excerpt));
        QVERIFY2(excerpt.contains(QStringLiteral("binary HEAP from")), qPrintable(excerpt));
        QCOMPARE(subtitles[1]->matches().size(), 1);
        // The match position counts from the start of the whole subtitle, topic name and ellipsis
        // included, not from the start of the excerpt.
        QCOMPARE(excerpt.mid(subtitles[1]->matches()[0].first, 4), QStringLiteral("HEAP"));
    }

    void themeChange_restylesTheOpenRows()
    {
        QVERIFY(open());
        type(QStringLiteral("graph"));
        QTRY_VERIFY(settled());
        // These pointers are used again after the theme switch, so the existing labels must be
        // restyled in place; rebuilding the rows would leave the pointers dangling.
        const auto titles = list()->findChildren<QLabel *>(QStringLiteral("SpotlightRowTitle"));
        QCOMPARE(titles.size(), 3);
        for (QLabel *title : titles)
            QCOMPARE(title->palette().color(QPalette::WindowText), QColor(theme::ON_SURFACE));

        theme::apply_theme(*qApp, theme::ThemeMode::DARK);
        for (QLabel *title : titles)
            QCOMPARE(title->palette().color(QPalette::WindowText), QColor(theme::DARK_ON_SURFACE));
        const auto kinds = list()->findChildren<QLabel *>(QStringLiteral("SpotlightRowKind"));
        for (QLabel *kind : kinds)
            QCOMPARE(kind->palette().color(QPalette::WindowText), QColor(theme::DARK_ON_SURFACE_VARIANT));
        // A pixel of the card's own padding shows the dark card colour.
        const QImage card_image = card()->grab().toImage();
        QCOMPARE(card_image.pixelColor(card()->width() / 2, card()->height() - 3),
                 QColor(theme::DARK_SURFACE_CONTAINER_HIGH));
    }

    void languageSwitch_retranslatesTheOpenPalette()
    {
        QVERIFY(open());
        type(QStringLiteral("graph"));
        // Moves away from row 0 so that the last check can show that a language switch puts the
        // selection back on the first row.
        list()->setCurrentRow(2);
        ls::set_locale(QStringLiteral("de"));
        auto *kind = list()->itemWidget(list()->item(0))->findChild<QLabel *>(QStringLiteral("SpotlightRowKind"));
        QVERIFY(kind);
        QCOMPARE(kind->text(), ls::tr(strings::SPOTLIGHT_KIND_TOPIC));
        // Guards the comparison above: if the German text were missing and English came back, both
        // sides would be equal and prove nothing.
        QVERIFY(ls::tr(strings::SPOTLIGHT_KIND_TOPIC) != QStringLiteral("Topic"));
        QCOMPARE(field()->placeholderText(), ls::tr(strings::SEARCH_PLACEHOLDER));
        auto *hint = m_overlay->findChild<QLabel *>(QStringLiteral("SpotlightHint"));
        QVERIFY(hint->text().contains(ls::tr(strings::SPOTLIGHT_HINT_CLOSE)));
        QCOMPARE(list()->currentRow(), 0);
    }

    void parentResize_keepsTheOverlayCoveringItAndTheCardCentred()
    {
        QVERIFY(open());
        QTRY_VERIFY(settled());
        m_host->resize(1300, 800);
        // Read straight after the resize, so the overlay has to follow its parent at once and
        // without an animation.
        QCOMPARE(m_overlay->geometry(), QRect(0, 0, 1300, 800));
        // Centred again for the new width, (1300 - 640) / 2 = 330, while the top stays at 120
        // although the host is taller.
        QCOMPARE(card()->geometry().topLeft(), QPoint((1300 - 640) / 2, 120));
    }
};

TW_TEST_MAIN(TestSpotlight)
#include "tst_spotlight.moc"
