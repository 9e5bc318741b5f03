// Stepper, toggle, check circle and dialog title bar, driven offscreen as a person would.
#include "testsupport.h"
#include "widget_pixels.h"

#include "theme/theme.h"
#include "widgets/components.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

using theme::ThemeMode;

namespace {

using testsupport::has_colour;

// Sends one wheel event to the middle of the widget. Angles are in eighths of a degree, so 120 is
// one notch of a common mouse wheel. sendEvent() returns only after delivery, so the caller can
// check the result at once and the event may live on the stack.
void send_wheel(QWidget *w, QPoint angle)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(w, &event);
}

// Delivers the enter event straight to the widget, so hovering can be tested without a real
// pointer and even on a widget that was never shown.
void send_enter(QWidget *w)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent enter(pos, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &enter);
}

void send_leave(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

} // namespace

// The helpers above send events straight to a control, while QTest supplies clicks and keys. Most
// checks then read signals or single pixels, so the coordinates used here depend on the fixed
// sizes of the controls.
class TestControls final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test, so the title bar test may leave the dark theme applied without
    // upsetting others.
    void init()
    {
        theme::save_theme_preference(ThemeMode::LIGHT);
        theme::apply_theme(*qApp, ThemeMode::LIGHT);
    }

    void stepper_clampsSilentlyAndDisablesTheButtonAtItsLimit()
    {
        AppleStepper stepper;
        QSignalSpy spy(&stepper, &AppleStepper::valueChanged);
        auto *plus = stepper.findChild<QPushButton *>("stepperPlus");
        auto *minus = stepper.findChild<QPushButton *>("stepperMinus");
        auto *label = stepper.findChild<QLabel *>("stepperValue");
        // findChild() gives null when no child has that object name, so the test stops here before
        // using the pointers.
        QVERIFY(plus && minus && label);
        QCOMPARE(stepper.value(), 0);
        // The starting value 0 is also the lower limit, so minus is disabled from the start.
        QVERIFY(!minus->isEnabled());

        stepper.setRange(1, 24);
        // Raising the lower limit to 1 pulls the value up from 0; further down, lowering the upper
        // limit to 12 pulls it down from 24.
        QCOMPARE(stepper.value(), 1);
        stepper.setValue(24);
        QVERIFY(!plus->isEnabled());
        QVERIFY(minus->isEnabled());
        // The key must obey the limit as well, since disabling the button does not stop the
        // keyboard.
        QTest::keyClick(&stepper, Qt::Key_Up);
        QCOMPARE(stepper.value(), 24);

        stepper.setRange(1, 12);
        QCOMPARE(stepper.value(), 12);
        stepper.setValue(500);
        QCOMPARE(stepper.value(), 12);
        stepper.setRange(10, 5); // inverted: the lower limit wins
        QCOMPARE(stepper.value(), 10);
        // The spy has watched since the start: neither setValue() nor clamping by setRange()
        // emits, and nor does a key press at the limit.
        QCOMPARE(spy.count(), 0);
    }

    void stepper_stepsByButtonsKeysAndWheel()
    {
        AppleStepper stepper;
        stepper.setRange(0, 10);
        stepper.setValue(5);
        QSignalSpy spy(&stepper, &AppleStepper::valueChanged);

        QTest::mouseClick(stepper.findChild<QPushButton *>("stepperPlus"), Qt::LeftButton);
        QTest::keyClick(&stepper, Qt::Key_Right);
        QTest::keyClick(&stepper, Qt::Key_Up);
        // One click and two keys lead from 5 through 6 and 7 to 8; the three steps after this go
        // back to 5.
        QCOMPARE(stepper.value(), 8);
        QTest::mouseClick(stepper.findChild<QPushButton *>("stepperMinus"), Qt::LeftButton);
        QTest::keyClick(&stepper, Qt::Key_Down);
        QTest::keyClick(&stepper, Qt::Key_Left);
        QCOMPARE(stepper.value(), 5);

        send_wheel(&stepper, QPoint(0, 120));
        QCOMPARE(stepper.value(), 6);
        send_wheel(&stepper, QPoint(0, -120));
        // The vertical angle is 0 here, and anything not above 0 counts as down, even with a
        // positive horizontal angle. The value goes from 6 to 5 and then to 4.
        send_wheel(&stepper, QPoint(120, 0)); // horizontal only: a step down
        QCOMPARE(stepper.value(), 4);

        QList<int> emitted;
        for (const QList<QVariant> &args : spy)
            emitted << args.at(0).toInt();
        // Nine steps must give exactly nine signals, each with the value after its step, so a
        // missing, doubled or late signal shows up in the list.
        QCOMPARE(emitted, (QList<int>{6, 7, 8, 7, 6, 5, 6, 5, 4}));
    }

    void stepper_suffixFollowsTheNumberDirectly()
    {
        AppleStepper stepper;
        stepper.setValue(15);
        auto *label = stepper.findChild<QLabel *>("stepperValue");
        // The label must be redrawn although the value stays the same. No space is added for the
        // caller: " min" brings its own and "h" has none.
        stepper.setSuffix(QStringLiteral(" min"));
        QCOMPARE(label->text(), QStringLiteral("15 min"));
        stepper.setSuffix(QStringLiteral("h"));
        QCOMPARE(label->text(), QStringLiteral("15h"));
    }

    void stepper_tabFocusDrawsThePrimaryBorder()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        auto *stepper = new AppleStepper;
        layout->addWidget(field);
        layout->addWidget(stepper);
        window.resize(240, 140);
        window.show();
        window.activateWindow();
        // A widget gets keyboard focus only in an active window, so the focus checks below would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Without Q_OBJECT the meta-object would report the base class, and a style sheet selector
        // naming AppleStepper would no longer match.
        QCOMPARE(QString::fromLatin1(stepper->metaObject()->className()), QStringLiteral("AppleStepper"));

        field->setFocus();
        // Without focus, column 0 shows the outline and column 1 already the surface. With focus,
        // column 1 takes the primary colour, so this one pixel tells the two states apart.
        const QPoint border(1, stepper->height() / 2); // second pixel column of the frame
        QCOMPARE(stepper->property("focused").toBool(), false);
        // QColor::name() writes hex digits in lower case, so the theme constant is lowered before
        // comparing.
        QCOMPARE(testsupport::grab_argb(stepper).pixelColor(border).name(QColor::HexRgb),
                 QString::fromLatin1(theme::SURFACE).toLower());
        QCOMPARE(testsupport::grab_argb(stepper).pixelColor(0, stepper->height() / 2).name(QColor::HexRgb),
                 QString::fromLatin1(theme::OUTLINE).toLower());

        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(stepper->hasFocus());
        QCOMPARE(stepper->property("focused").toBool(), true);
        QCOMPARE(testsupport::grab_argb(stepper).pixelColor(border).name(QColor::HexRgb),
                 QString::fromLatin1(theme::PRIMARY).toLower());

        field->setFocus();
        QTRY_VERIFY(!stepper->hasFocus());
        // Losing focus must both reset the property and restyle the frame; the pixel check that
        // follows would catch a property that changed without a redraw.
        QCOMPARE(stepper->property("focused").toBool(), false);
        QCOMPARE(testsupport::grab_argb(stepper).pixelColor(border).name(QColor::HexRgb),
                 QString::fromLatin1(theme::SURFACE).toLower());
    }

    void toggle_emitsOncePerChangeAndFollowsClicks()
    {
        AppleToggle toggle;
        QCOMPARE(toggle.size(), QSize(44, 26));
        QSignalSpy spy(&toggle, &AppleToggle::toggled);
        toggle.setChecked(false); // unchanged: nothing
        QCOMPARE(spy.count(), 0);

        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        // The checked state changes at the click, but the knob travels by animation, so its
        // progress is waited for.
        QTRY_COMPARE(toggle.progress(), 1.0);
        toggle.setChecked(true);
        // Setting the value it already has adds no signal, so the count is still the one from the
        // click.
        QCOMPARE(spy.count(), 1);
        QTest::mouseClick(&toggle, Qt::RightButton);
        QCOMPARE(spy.count(), 1);
        toggle.setChecked(false);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);

        AppleToggle on(true); // the construction value is applied without animation or signal
        QCOMPARE(on.progress(), 1.0);
    }

    void toggle_disabledIgnoresPressesAndDrawsTranslucent()
    {
        AppleToggle toggle;
        toggle.setEnabled(false);
        QSignalSpy spy(&toggle, &AppleToggle::toggled);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!toggle.isChecked());

        const QImage image = testsupport::paint_alone(&toggle);
        // The toggle is 44 by 26, so y = 13 is half height; the knob rests around x = 13 when off,
        // which leaves x = 38 on bare track.
        const QColor track = image.pixelColor(38, 13); // right of the knob when off
        QCOMPARE(track.alpha(), 90);
        // At alpha 90 a premultiplied channel keeps only 90 steps, each worth 255 / 90, or about
        // 2.8 levels, hence the tolerance of 3.
        const QColor outline_variant(theme::OUTLINE_VARIANT); // within premultiplied rounding
        QVERIFY(qAbs(track.red() - outline_variant.red()) <= 3 && qAbs(track.blue() - outline_variant.blue()) <= 3);
        const QColor knob = image.pixelColor(13, 13);
        QVERIFY(knob.red() > 240 && knob.green() > 240 && knob.blue() > 240); // white knob over the track
        // More opaque than the track's 90, yet below 255: the knob is drawn translucent as well.
        QVERIFY(knob.alpha() > 180 && knob.alpha() < 255);

        toggle.setEnabled(true);
        const QImage enabled = testsupport::paint_alone(&toggle);
        QCOMPARE(enabled.pixelColor(38, 13).alpha(), 255);
        QCOMPARE(enabled.pixelColor(13, 13), QColor(255, 255, 255));
    }

    void checkCircle_withoutAnimationIsFilledAtOnceAndEmits()
    {
        AppleCheckCircle circle;
        QCOMPARE(circle.size(), QSize(24, 24));
        QSignalSpy spy(&circle, &AppleCheckCircle::toggled);
        circle.setChecked(true, false);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        // The second argument false skips the animation, so progress must be complete at once and
        // is compared without waiting.
        QCOMPARE(circle.progress(), 1.0);
        circle.setChecked(true, false);
        QCOMPARE(spy.count(), 1);

        const QImage image = testsupport::grab_argb(&circle);
        QCOMPARE(image.pixelColor(18, 15).rgba(), QColor(theme::PRIMARY).rgba()); // filled disc
        // The point is given as fractions of the 24 px size: 0.44 * 24 = 10.56 rounds to 11, and
        // 0.68 * 24 = 16.32 rounds to 16, less 1 is 15. It must be light where the disc around it
        // has the primary colour.
        const QColor tick = image.pixelColor(qRound(0.44 * 24), qRound(0.68 * 24) - 1);
        QVERIFY2(tick.red() > 200 && tick.green() > 200, qPrintable(tick.name()));
    }

    void checkCircle_clickAnimatesWithOvershootAndEmitsOnce()
    {
        AppleCheckCircle circle;
        QSignalSpy spy(&circle, &AppleCheckCircle::toggled);
        QTest::mouseClick(&circle, Qt::LeftButton);
        // The signal comes with the click and does not wait for the animation to end.
        QCOMPARE(spy.count(), 1);
        // OutBack runs past the end value before settling, so progress may exceed 1.0 on the way,
        // and drawing has to cope with that.
        QCOMPARE(circle.animation()->easingCurve().type(), QEasingCurve::OutBack);
        QCOMPARE(circle.animation()->duration(), 280);
        QTRY_COMPARE(circle.progress(), 1.0);
        QTest::mouseClick(&circle, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!circle.isChecked());

        circle.setEnabled(false);
        QTest::mouseClick(&circle, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
    }

    void checkCircle_hoverLayerIsFaintAndOnlyWhenNotFilled()
    {
        AppleCheckCircle circle;
        const QImage plain = testsupport::paint_alone(&circle);
        QCOMPARE(plain.pixelColor(12, 12).alpha(), 0);

        send_enter(&circle);
        QVERIFY(circle.is_hovered());
        const QColor centre = testsupport::paint_alone(&circle).pixelColor(12, 12);
        QCOMPARE(centre.alpha(), 20);                                            // the translucent surface hover layer
        // At alpha 20 the stored colour is very coarse, about 13 levels a step, so the test asks
        // only for a dark colour and not an exact one.
        QVERIFY(centre.red() < 60 && centre.green() < 60 && centre.blue() < 60); // dark layer (light mode)

        circle.setChecked(true, false);
        const QImage hovered_filled = testsupport::paint_alone(&circle);
        send_leave(&circle);
        QVERIFY(!circle.is_hovered());
        // The first image was taken while still hovered. Comparing whole images shows that
        // hovering leaves no trace on a filled circle.
        QCOMPARE(hovered_filled, testsupport::paint_alone(&circle));
    }

    void titleBar_showsTheCloseGlyphOnlyWhileThePointerIsOverIt()
    {
        DialogTitleBar bar(QStringLiteral("Settings"));
        bar.resize(400, 52);
        QCOMPARE(bar.height(), 52);
        QToolButton *close = bar.close_button();
        QCOMPARE(close->size(), QSize(13, 13));
        // Pixel (6, 6) is the centre of the 13 px button, where the glyph would sit, so the plain
        // colour is checked before the pointer enters.
        QCOMPARE(testsupport::grab_argb(close).pixelColor(6, 6), QColor(QLatin1String(DialogTitleBar::CLOSE_COLOR)));
        QVERIFY(close->text().isEmpty());

        send_enter(&bar);
        QCOMPARE(close->text(), QStringLiteral("×"));
        send_leave(&bar);
        QVERIFY(close->text().isEmpty());

        QSignalSpy spy(&bar, &DialogTitleBar::close_clicked);
        QTest::mouseClick(close, Qt::LeftButton);
        // The click lands on the tool button, and the bar must pass it on as its own signal, once.
        QCOMPARE(spy.count(), 1);

        // The title is drawn in the theme's text colour, and follows a theme change.
        QVERIFY(has_colour(testsupport::paint_alone(bar._title_lbl), QColor(QLatin1String(theme::ON_SURFACE))));
        theme::apply_theme(*qApp, ThemeMode::DARK);
        // The label already exists when the theme changes, so it has to take the new colour
        // without being built again.
        QVERIFY(has_colour(testsupport::paint_alone(bar._title_lbl), QColor(QLatin1String(theme::DARK_ON_SURFACE))));
        QCOMPARE(bar._title_lbl->text(), QStringLiteral("Settings"));
    }
};

TW_TEST_MAIN(TestControls)
#include "tst_controls.moc"
