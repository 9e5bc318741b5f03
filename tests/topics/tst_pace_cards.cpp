// The home page's pace cards as a person meets them: ticks in today's plan, the offer to
// set a budget, and the activity grid's days (mirrored right to left) and tooltips.
#include "testsupport.h"

#include "locale_service.h"
#include "views/home_view.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "views/pace_cards.h"
#include "widgets/toggles.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QtTest>

namespace {

// One topic with a budget of 30 minutes and two items of 15. The first is done, which is where
// done_today = 15 comes from.
PaceSummary summary_with_one_topic(const QDate &today)
{
    PaceSummary summary;
    summary.today_date = today;
    PaceSummary::TodayTopic entry;
    entry.topic.id = 7;
    entry.topic.name = QStringLiteral("Japanese");
    entry.budget = 30;
    entry.done_today = 15;
    for (int i = 0; i < 2; ++i) {
        RoadmapItem item;
        // The ids are 70 for the ticked item and 71 for the open one; the test below expects 71
        // from its click.
        item.id = 70 + i;
        item.topic_id = 7;
        item.title = QStringLiteral("Kana %1").arg(i);
        item.estimated_minutes = 15;
        item.is_done = i == 0;
        entry.items.append(item);
    }
    summary.today = {entry};
    summary.daily_total = 30;
    // Today stands at 15 of 30 minutes and yesterday at the full 30. The streak is set by hand and
    // not worked out from these.
    summary.minutes = {{today, 15}, {today.addDays(-1), 30}};
    summary.streak = 1;
    return summary;
}

// The zero of each digit system the text's digits belong to ('0', '٠', '۰', '০', ...).
QSet<QChar> digit_zeros(const QString &text)
{
    QSet<QChar> zeros;
    for (const QChar c : text) {
        if (c.isDigit())
            zeros.insert(QChar(char16_t(c.unicode() - c.digitValue())));
    }
    return zeros;
}

} // namespace

class TestPaceCards final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { locale_service::set_locale(QStringLiteral("en")); }

    // One screen writes all its numbers in one digit system, the one its language's dates
    // use: the pace line ("9 days behind · 30 days left · <date>"), the total time, a
    // card's minutes and a time field, in Arabic as in English.
    void numbersOnTheRoadmap_useTheDigitsOfItsDates_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QChar>("zero");
        QTest::newRow("English") << "en" << QChar(u'0');
        QTest::newRow("German") << "de" << QChar(u'0');
        QTest::newRow("Arabic") << "ar" << QChar(u'\u0660');
        QTest::newRow("Persian") << "fa" << QChar(u'\u06F0');
        QTest::newRow("Bengali") << "bn" << QChar(u'\u09E6');
        QTest::newRow("Marathi") << "mr" << QChar(u'\u0966');
    }
    void numbersOnTheRoadmap_useTheDigitsOfItsDates()
    {
        QFETCH(QString, code);
        QFETCH(QChar, zero);
        locale_service::set_locale(code);
        ItemsPanel panel;
        Topic topic;
        topic.id = 7;
        topic.name = QStringLiteral("Japanese");
        panel.set_topic(topic);
        RoadmapItem item;
        item.id = 70;
        item.topic_id = 7;
        item.title = QStringLiteral("Kana");
        item.estimated_minutes = 95;
        panel.set_items({item});
        pace::Projection behind;
        behind.status = pace::Status::Behind;
        behind.days = 9;
        behind.days_left = 30;
        behind.finish = QDate(2027, 2, 3);
        panel.set_projection(behind);
        QTimeEdit time;
        time.setDisplayFormat(QStringLiteral("HH:mm"));
        time.setTime(QTime(9, 30));

        const QStringList texts{panel.projection_text(),
                                panel.findChild<QLabel *>(QStringLiteral("TotalTimeBadge"))->text(),
                                panel.card(70)->findChild<QLabel *>(QStringLiteral("TimeChip"))->text(), time.text()};
        for (const QString &text : texts)
            QVERIFY2(digit_zeros(text) == QSet<QChar>{zero}, qPrintable(code + QStringLiteral(": ") + text));
    }

    void todayPlan_ticksAreForwarded_andTheOfferShowsOnlyWithoutBudgets()
    {
        HomeView home;
        home.resize(1000, 600);
        // Shown first, because isVisible() is false for a child as long as its window is not
        // shown.
        home.show();
        QSignalSpy ticks(&home, &HomeView::today_item_toggled);
        QSignalSpy offers(&home, &HomeView::budget_requested);
        PaceStrip *strip = home.pace_strip();
        QVERIFY(strip->isHidden()); // nothing known yet

        home.set_pace(summary_with_one_topic(QDate(2027, 3, 10)));
        QVERIFY(strip->isVisible());
        QVERIFY(strip->set_budget_button()->isHidden());
        const QList<AppleCheckCircle *> circles = strip->today_card()->findChildren<AppleCheckCircle *>();
        QCOMPARE(circles.size(), 2);
        // The second circle belongs to the open item 71, so the click turns it on and the signal
        // carries (71, true).
        QTest::mouseClick(circles.at(1), Qt::LeftButton);
        QCOMPARE(ticks.size(), 1);
        QCOMPARE(ticks.at(0).at(0).toLongLong(), 71);
        QCOMPARE(ticks.at(0).at(1).toBool(), true);

        // A summary with no topics for today but with the offer flag: the strip stays, with the
        // button in place of the plan.
        PaceSummary none;
        none.offer_budget = true;
        home.set_pace(none);
        QVERIFY(!strip->today_card()->isVisible());
        QVERIFY(strip->set_budget_button()->isVisible());
        QTest::mouseClick(strip->set_budget_button(), Qt::LeftButton);
        QCOMPARE(offers.size(), 1);

        // With neither topics nor the offer the whole strip hides again, as it was before the
        // first summary.
        home.set_pace(PaceSummary{}); // no topics at all
        QVERIFY(strip->isHidden());
    }

    void activityGrid_endsAtToday_mirroredRightToLeft()
    {
        const QDate today(2027, 3, 10);
        ActivityGrid grid;
        grid.set_data(today, {{today, 20}}, 30);
        QVERIFY(grid.first_day() <= today.addDays(-7 * 11));
        // The division drops the days of a part week: 79 days, for example, give 11 whole weeks.
        // The result puts today in the last column.
        QCOMPARE(grid.first_day().daysTo(today) / 7, qint64(ActivityGrid::WEEKS - 1));
        const QRect left_to_right = grid.cell_rect(today);
        QCOMPARE(grid.day_at(left_to_right.center()), today);
        // Half a cell plus one pixel from the centre lies just beyond the cell's right edge, where
        // day_at() answers with an invalid date.
        QVERIFY(!grid.day_at(left_to_right.center() + QPoint(ActivityGrid::CELL / 2 + 1, 0)).isValid()); // a gap

        // The rectangle read before stays as a copy, so today's column can be compared in both
        // directions: last from the left, then at x = 0.
        grid.setLayoutDirection(Qt::RightToLeft);
        const QRect right_to_left = grid.cell_rect(today);
        QCOMPARE(right_to_left.x(), 0);
        QCOMPARE(left_to_right.x(), (ActivityGrid::WEEKS - 1) * (ActivityGrid::CELL + ActivityGrid::GAP));
        // day_at() must mirror in the same way as cell_rect(), or a tooltip would name the wrong
        // day.
        QCOMPARE(grid.day_at(right_to_left.center()), today);
        QVERIFY(!grid.cell_rect(today.addDays(1)).isValid()); // the future is not drawn
    }

    // Grades given show in a day's tool tip on a line of their own, in the interface's
    // language, and a day of reviews only is not drawn as an empty one.
    void activityGrid_reviewsDone_ownLineAndShaded()
    {
        const QDate today(2027, 3, 10);
        ActivityGrid grid;
        grid.set_data(today, {{today, 20}}, 30);
        grid.set_reviews({{today, 3}, {today.addDays(-1), 2}});
        grid.resize(grid.sizeHint());

        const QStringList lines = grid.tool_tip(today).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains(QStringLiteral("20 min")));
        QCOMPARE(lines[1], QStringLiteral("3 reviewed"));
        QVERIFY(!grid.tool_tip(today.addDays(-2)).contains(QLatin1Char('\n')));
        locale_service::set_locale(QStringLiteral("de"));
        QCOMPARE(grid.tool_tip(today.addDays(-1)).split(QLatin1Char('\n')).value(1), QStringLiteral("2 wiederholt"));

        const QImage drawn = grid.grab().toImage();
        const auto colour = [&](const QDate &day) { return drawn.pixelColor(grid.cell_rect(day).center()); };
        QVERIFY(colour(today.addDays(-1)) != colour(today.addDays(-2)));
    }

    void shades_followTheShareOfTheDailyBudget()
    {
        // The top shade needs the whole budget: 59 of 60 minutes still gives 3 and 60 gives 4. A
        // sixth of it already gives 1, so a day with that little work differs from an empty one.
        QCOMPARE(pace::shade(0, 60), 0);
        QCOMPARE(pace::shade(10, 60), 1);
        QCOMPARE(pace::shade(59, 60), 3);
        QCOMPARE(pace::shade(60, 60), 4);
        // A budget of 0 can't be divided by, so 120 minutes take its place; 200 lies above that
        // and stays at 4.
        QCOMPARE(pace::shade(200, 0), 4); // no budget: two hours is a full day
    }
};

TW_TEST_MAIN(TestPaceCards)
#include "tst_pace_cards.moc"
