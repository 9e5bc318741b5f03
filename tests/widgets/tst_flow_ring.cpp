// Flow layout wrapping, the progress ring and the logo.
#include "testsupport.h"
#include "widget_pixels.h"

#include "theme/theme.h"
#include "widgets/components.h"

#include <QPointer>

using theme::ThemeMode;

namespace {

// Gives the child a fixed size, so a layout can only place it and any stretching would show up as
// a wrong size. The parent owns it.
QWidget *card(QWidget *parent, int w, int h = 100)
{
    auto *c = new QWidget(parent);
    c->setFixedSize(w, h);
    return c;
}

} // namespace

// The layout tests call setGeometry() on a host that is never shown, so positions come from that
// call alone. The ring and logo tests render the widget to an image and read single pixels at
// points worked out from its size.
class TestFlowRing final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The theme is application-wide and the topic colour test leaves it dark; without this reset a
    // later test would compare pixels with the wrong palette.
    void init()
    {
        theme::save_theme_preference(ThemeMode::LIGHT);
        theme::apply_theme(*qApp, ThemeMode::LIGHT);
    }

    // Three 200 px cards and two 16 px gaps take 3 × 200 + 2 × 16 = 632 px, yet 632 wraps: an item
    // whose right edge meets the row's width moves down, so 633 is the narrowest single row. The
    // second row starts at 100 + 16 = 116. At 200 px a lone card fills its row exactly and no
    // blank row precedes it.
    void flow_wrapsWhenAnItemWouldEndOnTheLastColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        QTest::newRow("633 px: one row") << 633 << QList<QPoint>{{0, 0}, {216, 0}, {432, 0}} << 100;
        QTest::newRow("632 px: third wraps") << 632 << QList<QPoint>{{0, 0}, {216, 0}, {0, 116}} << 216;
        QTest::newRow("200 px: one per row") << 200 << QList<QPoint>{{0, 0}, {0, 116}, {0, 232}} << 332;
    }

    void flow_wrapsWhenAnItemWouldEndOnTheLastColumn()
    {
        QFETCH(int, width);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);
        QWidget host;
        auto *flow = new FlowLayout(&host, 16, 16);
        flow->setContentsMargins(0, 0, 0, 0);
        QList<QWidget *> cards;
        for (int i = 0; i < 3; ++i) {
            cards << card(&host, 200);
            flow->addWidget(cards.last());
        }
        // Asked before any geometry is set, so the height has to follow from the width argument
        // alone.
        QCOMPARE(flow->heightForWidth(width), height);
        flow->setGeometry(QRect(0, 0, width, 600));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cards[i]->pos(), positions[i]);
            QCOMPARE(cards[i]->size(), QSize(200, 100)); // never stretched
        }
    }

    // Margins of 10 leave 380 of the 400 px. The 1000 px item fits no row, so it takes one of its
    // own and keeps its width. Rows start at 10, 10 + 40 + 16 = 66 and 66 + 50 + 16 = 132; the 16
    // is the default spacing.
    void flow_oversizeItemSitsAloneAtFullWidth()
    {
        QWidget host;
        auto *flow = new FlowLayout(&host);
        flow->setContentsMargins(10, 10, 10, 10);
        QWidget *small = card(&host, 100, 40);
        QWidget *wide = card(&host, 1000, 50);
        QWidget *after = card(&host, 100, 40);
        flow->addWidget(small);
        flow->addWidget(wide);
        flow->addWidget(after);
        flow->setGeometry(QRect(0, 0, 400, 600));
        QCOMPARE(small->geometry(), QRect(10, 10, 100, 40));
        QCOMPARE(wide->geometry(), QRect(10, 66, 1000, 50));
        QCOMPARE(after->geometry(), QRect(10, 132, 100, 40));
        QCOMPARE(flow->heightForWidth(400), 132 + 40 + 10);
    }

    void flow_emptyAndHiddenItems()
    {
        QWidget host;
        auto *flow = new FlowLayout(&host);
        flow->setContentsMargins(3, 7, 5, 11);
        // With no items only the vertical margins remain: 7 + 11 = 18.
        QCOMPARE(flow->heightForWidth(300), 18);
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->expandingDirections(), Qt::Orientations());
        QCOMPARE(flow->itemAt(0), nullptr);
        QCOMPARE(flow->takeAt(0), nullptr);

        QWidget *hidden = card(&host, 200);
        QWidget *shown = card(&host, 200);
        hidden->hide();
        flow->addWidget(hidden);
        flow->addWidget(shown);
        flow->setGeometry(QRect(0, 0, 600, 300));
        QCOMPARE(shown->pos(), QPoint(3 + 0 + 16, 7)); // the hidden one still takes a spacing
        QCOMPARE(flow->minimumSize(), QSize(200 + 8, 100 + 18));
        QCOMPARE(flow->sizeHint(), flow->minimumSize());

        QLayoutItem *taken = flow->takeAt(0);
        QCOMPARE(taken->widget(), hidden);
        // takeAt() hands the item to the caller. Deleting it leaves the widget alive, still owned
        // by host.
        delete taken;
        QCOMPARE(flow->count(), 1);
    }

    void ring_clampsAndRoundsHalvesToEven_data()
    {
        QTest::addColumn<qreal>("value");
        QTest::addColumn<qreal>("shown");
        QTest::addColumn<QString>("label");
        QTest::newRow("over one") << 1.5 << 1.0 << "100%";
        QTest::newRow("negative") << -1.0 << 0.0 << "0%";
        // A tie goes to the even neighbour: 12.5 gives 12 and 62.5 gives 62, where rounding halves
        // up would give 13 and 63. The 13.5 and 37.5 rows rule out simply dropping the half.
        QTest::newRow("12.5 → 12") << 0.125 << 0.125 << "12%";
        QTest::newRow("13.5 → 14") << 0.135 << 0.135 << "14%";
        QTest::newRow("37.5 → 38") << 0.375 << 0.375 << "38%";
        QTest::newRow("62.5 → 62") << 0.625 << 0.625 << "62%";
        QTest::newRow("two thirds") << 2.0 / 3.0 << 2.0 / 3.0 << "67%";
    }

    void ring_clampsAndRoundsHalvesToEven()
    {
        QFETCH(qreal, value);
        QFETCH(qreal, shown);
        QFETCH(QString, label);
        CircularProgressRing ring;
        QCOMPARE(ring.size(), QSize(56, 56));
        ring.set_progress(value, false);
        QCOMPARE(ring.progress(), shown);
        QCOMPARE(CircularProgressRing::percent_text(ring.progress()), label);
    }

    // The middle of a 5 px stroke on a 56 px ring is 2.5 px from the edge, so (53, 28) lies on it
    // at 3 o'clock and (2, 28) at 9 o'clock.
    void ring_sweepsClockwiseFromTwelve()
    {
        CircularProgressRing ring(56, 5, false);
        const QColor primary(theme::PRIMARY);
        const QColor track(theme::SURFACE_CONTAINER_HIGHEST);
        QImage image = testsupport::grab_argb(&ring);
        QCOMPARE(image.pixelColor(53, 28).rgb(), track.rgb()); // 3 o'clock, nothing yet

        ring.set_progress(0.5); // animated over 700 ms
        QCOMPARE(ring.animation()->duration(), 700);
        QCOMPARE(ring.animation()->easingCurve().type(), QEasingCurve::OutCubic);
        QTRY_COMPARE(ring.progress(), 0.5);
        image = testsupport::grab_argb(&ring);
        QCOMPARE(image.pixelColor(53, 28).rgb(), primary.rgb()); // right half: swept
        QCOMPARE(image.pixelColor(2, 28).rgb(), track.rgb());    // left half: track only

        ring.set_progress(0.75, false);
        QCOMPARE(testsupport::grab_argb(&ring).pixelColor(2, 28).rgb(), primary.rgb()); // 9 o'clock reached
    }

    void ring_keepsItsTopicColourAcrossThemeChanges()
    {
        CircularProgressRing ring(56, 5, true, QStringLiteral("#E91E63"));
        ring.set_progress(1.0, false);
        theme::save_theme_preference(ThemeMode::DARK);
        theme::apply_theme(*qApp, ThemeMode::DARK);
        const QImage image = testsupport::grab_argb(&ring);
        QCOMPARE(image.pixelColor(53, 28).rgb(), QColor(0xE9, 0x1E, 0x63).rgb());
        // Without a colour of its own the ring falls back to the primary of the theme in force,
        // here the dark one.
        ring.set_color(std::nullopt);
        QCOMPARE(testsupport::grab_argb(&ring).pixelColor(53, 28).rgb(), QColor(theme::DARK_PRIMARY).rgb());

        ring.set_progress(0.0, false);
        QCOMPARE(testsupport::grab_argb(&ring).pixelColor(53, 28).rgb(),
                 QColor(theme::DARK_SURFACE_CONTAINER_HIGHEST).rgb());
    }

    // The mark is laid out on a 28-unit grid. At 40 px the point (15.5, 10) becomes about (22.1,
    // 14.3), and the pixel read is (21, 14).
    void logo_isTheBlueMarkAtAnySize()
    {
        LogoWidget logo(40);
        QCOMPARE(logo.size(), QSize(40, 40));
        const QImage image = testsupport::paint_alone(&logo);
        QCOMPARE(image.pixelColor(20, 3).rgb(), QColor(0x4F, 0x72, 0xFF).rgb());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // rounded corner
        // The rising line passes through (15.5, 10) × 40/28.
        QCOMPARE(image.pixelColor(qRound(15.5 * 40 / 28) - 1, qRound(10.0 * 40 / 28)).rgb(), qRgb(255, 255, 255));
    }
};

TW_TEST_MAIN(TestFlowRing)
#include "tst_flow_ring.moc"
