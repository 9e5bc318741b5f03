// Buttons, chips, labels and the error toast, driven offscreen.
#include "testsupport.h"
#include "widget_pixels.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/components.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

using theme::ThemeMode;

namespace {

using testsupport::has_colour;

// The largest alpha of any pixel: 255 for an opaque drawing, less for a translucent one.
int max_alpha(const QImage &image)
{
    // Starting from 0 means that a fully transparent image, or one with no pixels, gives 0.
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = qMax(best, qAlpha(image.pixel(x, y)));
    return best;
}

} // namespace

// Each private slot is one test, run by Qt Test through the meta-object. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once for each row. The
// theme and the locale are global to the process, so tests share them and depend on init() to put
// them back.
class TestButtonsChips final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a test may
    // end in dark mode or in German without affecting the next one.
    void init()
    {
        theme::save_theme_preference(ThemeMode::LIGHT);
        theme::apply_theme(*qApp, ThemeMode::LIGHT);
        locale_service::set_locale(QStringLiteral("en"));
    }

    void filledButton_loadingRoundTrip_restoresTextAndEnables()
    {
        // The host owns the button and has no layout, so the size set by resize() stays as given
        // and the spinner position can be worked out from it.
        QWidget host;
        auto *button = new Md3FilledButton(QStringLiteral("Save"), &host);
        button->resize(120, 40);
        host.show();
        // A child reports isVisible() as true only when its ancestors are shown too. Without an
        // exposed host, the later check that the spinner is visible would fail, and the check that
        // it is hidden would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(button->height(), 40);
        QVERIFY(!button->spinner()->isVisible());

        button->set_loading(true);
        button->set_loading(true); // a second start must not remember the empty text
        QVERIFY(!button->isEnabled());
        QVERIFY(button->text().isEmpty());
        QVERIFY(button->spinner()->isVisible());
        QVERIFY(button->spinner()->is_spinning());
        // With an 18 px spinner this is (120 - 18) / 2 = 51 and (40 - 18) / 2 = 11.
        QCOMPARE(button->spinner()->pos(), QPoint((120 - 18) / 2, (40 - 18) / 2));

        button->resize(211, 40); // resized while loading: still centred, rounded down
        // (211 - 18) / 2 is 96.5, which integer division cuts to 96; the height has not changed,
        // so y stays 11.
        QCOMPARE(button->spinner()->pos(), QPoint(96, 11));

        button->set_loading(false);
        QCOMPARE(button->text(), QStringLiteral("Save"));
        QVERIFY(button->isEnabled());
        QVERIFY(!button->spinner()->isVisible());
        QVERIFY(!button->spinner()->is_spinning());
        // The idle spinner has gone back to the colour of the label on a filled button; while
        // loading it carries the disabled colour, as the next test checks.
        QCOMPARE(button->spinner()->color(), theme::colors_for(false).on_primary);
    }

    void loadingSpinner_isDrawnInTheTranslucentDisabledColour_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << ThemeMode::LIGHT;
        QTest::newRow("dark") << ThemeMode::DARK;
    }

    void loadingSpinner_isDrawnInTheTranslucentDisabledColour()
    {
        QFETCH(ThemeMode, mode);
        // Here the theme is set before the buttons exist, so they are built in the mode under
        // test. The button family test below covers the other order.
        theme::save_theme_preference(mode);
        theme::apply_theme(*qApp, mode);
        const theme::Palette &c = theme::colors_for(mode == ThemeMode::DARK);

        Md3TextButton text_button(QStringLiteral("Retry"));
        Md3FilledButton button(QStringLiteral("Sign in"));
        // The list names the shared base class because the two pointers have different types, from
        // which no common element type could be deduced.
        for (Md3LoadingButton *b : std::initializer_list<Md3LoadingButton *>{&button, &text_button}) {
            b->set_loading(true);
            QCOMPARE(b->spinner()->color(), c.disabled_fg);
            b->spinner()->set_angle(0);
            // Antialiased edge pixels are fainter than the stroke itself, so the largest alpha is
            // taken as that of the colour, wherever the arc happens to lie.
            const int alpha = max_alpha(testsupport::paint_alone(b->spinner()));
            // Nothing drawn would give 0 and an opaque stroke 255; the range accepts neither, yet
            // leaves some room for rounding around 97.
            QVERIFY2(alpha > 60 && alpha <= 100, qPrintable(QString::number(alpha))); // 97 of 255
        }
        QCOMPARE(text_button.spinner()->diameter(), 16);
        QCOMPARE(button.spinner()->diameter(), 18);
    }

    void spinner_arcStartsAtTwelveAndLeavesTheGapBeforeIt()
    {
        // The spinner is 40 px across, so its centre is at (20, 20) and the pixels sampled below
        // lie on the ring, about 18 px from it.
        ButtonSpinner spinner(40, 4);
        spinner.set_angle(0);
        const QImage image = testsupport::paint_alone(&spinner);
        QCOMPARE(qAlpha(image.pixel(20, 2)), 255); // 12 o'clock: start of the arc
        QCOMPARE(qAlpha(image.pixel(2, 20)), 255); // 9 o'clock: inside the 300° sweep
        // From the centre this pixel is 11 left and 15 up, about 36° before twelve, or 324°
        // clockwise. The arc ends at 300°, so the pixel falls in the gap between 300° and 360°.
        QCOMPARE(qAlpha(image.pixel(9, 5)), 0);    // about 11 o'clock: the gap
        spinner.set_angle(90);                     // turned a quarter clockwise
        const QImage turned = testsupport::paint_alone(&spinner);
        QCOMPARE(qAlpha(turned.pixel(9, 5)), 255); // the old gap is covered now
        // After a quarter turn the arc runs from 90° round to 30°, which leaves the gap between
        // 30° and 90°. This pixel is 16 right and 9 up, at about 61°, the middle of that gap.
        QCOMPARE(qAlpha(turned.pixel(36, 11)), 0); // and the gap sits at about 2 o'clock
    }

    void buttonFamily_drawsTheColoursOfTheActiveMode_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("background"); // transparent ones show the window's
        QTest::addColumn<QColor>("text");
        // The columns hold QColor, and a value streamed into a row must have exactly the type of
        // its column, so the theme's string constants are converted first. The plain literals for
        // "kind" are accepted because Qt Test stores a const char * as a QString.
        const auto c = [](const char *css) { return theme::color(QLatin1String(css)); };
        QTest::newRow("filled light") << ThemeMode::LIGHT << "filled" << c(theme::PRIMARY) << c(theme::ON_PRIMARY);
        QTest::newRow("filled dark") << ThemeMode::DARK << "filled" << c(theme::DARK_PRIMARY)
                                     << c(theme::DARK_ON_PRIMARY);
        QTest::newRow("tonal dark") << ThemeMode::DARK << "tonal" << c(theme::DARK_SECONDARY_CONTAINER)
                                    << c(theme::DARK_ON_SECONDARY_CONTAINER);
        QTest::newRow("text light") << ThemeMode::LIGHT << "text" << c(theme::BACKGROUND) << c(theme::PRIMARY);
        QTest::newRow("text dark") << ThemeMode::DARK << "text" << c(theme::DARK_BACKGROUND) << c(theme::DARK_PRIMARY);
        QTest::newRow("icon dark") << ThemeMode::DARK << "icon" << c(theme::DARK_BACKGROUND)
                                   << c(theme::DARK_ON_SURFACE_VARIANT);
    }

    // Made in light, then the theme changes: the button is drawn in the new mode's colours.
    void buttonFamily_drawsTheColoursOfTheActiveMode()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QString, kind);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        QPushButton *button = nullptr;
        // The last branch has no test of its own: a kind other than these three, such as "icon" in
        // the table, makes an icon button.
        if (kind == QLatin1String("filled"))
            button = new Md3FilledButton(QStringLiteral("HHH"));
        else if (kind == QLatin1String("tonal"))
            button = new Md3FilledTonalButton(QStringLiteral("HHH"));
        else if (kind == QLatin1String("text"))
            button = new Md3TextButton(QStringLiteral("HHH"));
        else
            button = new Md3IconButton(QStringLiteral("H"));
        // The button was made without a parent; adding it to the host's layout makes it the host's
        // child, which also deletes it.
        layout->addWidget(button);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);

        theme::save_theme_preference(mode);
        theme::apply_theme(*qApp, mode);
        // The window as drawn, so that a transparent button shows what lies behind it.
        const QImage image = testsupport::grab_argb(&host).copy(button->geometry());
        // Six pixels in at half height is inside the button but left of the centred label.
        // QColor::rgb() reports full opacity whatever the colour's alpha, so only red, green and
        // blue are compared.
        QCOMPARE(image.pixelColor(6, image.height() / 2).rgb(), background.rgb());
        QVERIFY2(has_colour(image, text), qPrintable(text.name()));
        if (kind == QLatin1String("filled")) {
            // Pill shaped: the corner shows what lies behind.
            QVERIFY(image.pixelColor(0, 0).rgb() != background.rgb());
            // The cast is sound because this kind was created above as an Md3FilledButton. The
            // button is not loading, so its spinner must already hold the text colour of the new
            // mode.
            auto *filled = static_cast<Md3FilledButton *>(button);
            QCOMPARE(theme::color(filled->spinner()->color()), text);
        }
    }

    void statusChips_haveTheSameSizeInEveryVariant()
    {
        StatusChip todo(QStringLiteral("to-do"));
        StatusChip progress(QStringLiteral("in-progress"));
        StatusChip done(QStringLiteral("done"));
        QCOMPARE(todo.text(), locale_service::tr(strings::FILTER_TODO));
        QCOMPARE(done.text(), locale_service::tr(strings::FILTER_DONE));
        // The variants start with different words; giving them the same text removes that
        // difference, so the size hints can differ only through font, padding or border.
        for (StatusChip *chip : {&todo, &progress, &done})
            chip->setText(QStringLiteral("Same text"));
        QCOMPARE(progress.sizeHint(), todo.sizeHint());
        QCOMPARE(done.sizeHint(), todo.sizeHint());
        QCOMPARE(todo.font().pixelSize(), 12);
    }

    void statusChip_unknownVariantIsRejected()
    {
        // A chip made without an argument starts as "to-do", which lets the check below show that
        // a rejected variant leaves the old one in place.
        StatusChip chip;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, chip.set_variant(QStringLiteral("blocked")));
        QCOMPARE(chip.variant(), QStringLiteral("to-do"));
        // The macro above proves that the call throws, but not with which message. This second
        // call reads the message, which must quote the rejected name.
        try {
            chip.set_variant(QStringLiteral("blocked"));
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unknown StatusChip variant: \"blocked\""));
        }
    }

    void chips_followLanguageAndTheme()
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *chip = new StatusChip(QStringLiteral("in-progress"), &host);
        auto *time = new TimeChip(25, &host);
        layout->addWidget(chip);
        layout->addWidget(time);
        // The suffix is joined on directly, so a space between number and unit has to come from
        // the translation itself.
        QCOMPARE(time->text(), QStringLiteral("⏱ 25") + locale_service::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX));

        // Nothing is called on the chips after this, so they must pick up the new language by
        // themselves.
        locale_service::set_locale(QStringLiteral("de"));
        QCOMPARE(chip->text(), locale_service::tr(strings::FILTER_IN_PROGRESS));
        QCOMPARE(time->text(), QStringLiteral("⏱ 25") + locale_service::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX));
        // The line above takes its expected text from the active language, so it would also hold
        // if nothing had been translated. Ruling out the English text shows that the language
        // really changed.
        QVERIFY(time->text() != QStringLiteral("⏱ 25 min"));
        time->set_minutes(-3); // shown unchanged
        QVERIFY(time->text().startsWith(QStringLiteral("⏱ -3")));

        // The colours come from the application sheet, by variant and by mode.
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Column 4 lies inside the border and before the text, so it shows the fill; edge() below
        // reads column 0, which is the border.
        const auto fill = [](QWidget *w) {
            const QImage image = testsupport::grab_argb(w);
            return image.pixelColor(4, image.height() / 2).rgb();
        };
        const auto edge = [](QWidget *w) {
            const QImage image = testsupport::grab_argb(w);
            return image.pixelColor(0, image.height() / 2).rgb();
        };
        QCOMPARE(fill(chip), theme::color(QLatin1String(theme::PRIMARY_CONTAINER)).rgb());
        // The variant changes without the theme being applied again, so set_variant() must refresh
        // the drawn style on its own.
        chip->set_variant(QStringLiteral("done"));
        QCOMPARE(fill(chip), theme::color(QLatin1String(theme::TERTIARY_CONTAINER)).rgb());
        theme::save_theme_preference(ThemeMode::DARK);
        theme::apply_theme(*qApp, ThemeMode::DARK);
        QCOMPARE(fill(chip), theme::color(QLatin1String(theme::DARK_TERTIARY_CONTAINER)).rgb());
        QCOMPARE(edge(time), theme::color(QLatin1String(theme::DARK_OUTLINE_VARIANT)).rgb());
    }

    void elidedLabel_elidesToWidthButKeepsTheFullText()
    {
        const QString name = QStringLiteral("Distributed systems: consensus, replication and failure detectors");
        QWidget card;
        auto *layout = new QHBoxLayout(&card);
        auto *label = new ElidedLabel(name);
        layout->addWidget(label);
        layout->addStretch(); // the stretch must not keep the room the label gave up
        card.resize(160, 40);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        // ElidedLabel::text() returns the full name, so the qualified call is needed to read the
        // shortened string that QLabel draws.
        const QString narrow = label->QLabel::text();
        QVERIFY(narrow.endsWith(QChar(0x2026)));
        QCOMPARE(label->text(), name);

        card.resize(320, 40);
        // The new width reaches the label through layout and resize events, so the check is
        // repeated while the event loop runs.
        QTRY_VERIFY(label->QLabel::text().size() > narrow.size());
        QCOMPARE(label->text(), name);
        card.resize(900, 40);
        QTRY_COMPARE(label->QLabel::text(), name);
        // A minimum width of 0 lets the layout make the label narrower than its text; otherwise
        // the name would force the card to grow.
        QCOMPARE(label->minimumSizeHint().width(), 0);

        // As plain text the tags are shown as characters, so a name containing markup cannot
        // change how the label looks.
        label->setText(QStringLiteral("<b>short</b>"));
        QCOMPARE(label->QLabel::text(), QStringLiteral("<b>short</b>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void linearProgressBar_startsEmptyAndThin()
    {
        LinearProgressBar bar;
        QCOMPARE(bar.height(), 4);
        QCOMPARE(bar.maximumHeight(), 4);
        QVERIFY(!bar.isTextVisible());
        QCOMPARE(bar.minimum(), 0);
        // The range must not be 0 to 0, which QProgressBar shows as a busy indicator instead of an
        // empty bar.
        QCOMPARE(bar.maximum(), 1);
        QCOMPARE(bar.value(), 0);
    }

    void errorToast_staysWithinTheParentAndDeletesItself()
    {
        QWidget parent;
        parent.resize(300, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        // The four times add up to only 190 ms, so both toasts come and go well within the five
        // seconds for which the QTRY macros wait by default.
        const ToastTiming quick{20, 20, 120, 30};
        // QPointer turns null when its object is destroyed, so the toast can be tested for
        // deletion without touching freed memory.
        QPointer<ErrorToast> one_line = new ErrorToast(QStringLiteral("Saved"), &parent, quick);
        QPointer<ErrorToast> long_one =
            new ErrorToast(QStringLiteral("Could not save the item because the server did not answer in time; "
                                          "check your connection and try again."),
                           &parent, quick);
        // 252 is the parent's width of 300 less 24 px on each side. The long message has to wrap
        // to fit, which is why it must be taller than the short one.
        QVERIFY(long_one->width() <= 252);
        QCOMPARE(long_one->x(), (300 - long_one->width()) / 2);
        QVERIFY(long_one->height() > one_line->height());
        QVERIFY(long_one->isVisible());
        QCOMPARE(long_one->textFormat(), Qt::PlainText);

        // Slides up by 16 px into place and fades in.
        const int rest_y = 400 - long_one->height() - 24;
        // The resting place depends on the wrapped height: a toast 60 px high would stop at 400 -
        // 60 - 24 = 316, having started at 332.
        QTRY_COMPARE(long_one->y(), rest_y);
        QTRY_COMPARE(long_one->opacity_effect()->opacity(), 1.0);
        // The parent is still alive here, so a null pointer means that the toast deleted itself
        // and was not removed along with its parent.
        QTRY_VERIFY(long_one.isNull());
        QTRY_VERIFY(one_line.isNull());
    }

    void errorToast_defaultLifetimeIsAboutFourPointThreeSeconds()
    {
        const ToastTiming defaults;
        // Only the visible time and the fade out make up the 4300 ms; the slide and the fade in
        // are checked separately.
        QCOMPARE(defaults.visible_ms + defaults.fade_out_ms, 4300);
        QCOMPARE(defaults.slide_in_ms, 280);
        QCOMPARE(defaults.fade_in_ms, 200);
    }

    void errorToast_keepsItsLookWhenTheThemeChanges()
    {
        QWidget parent;
        parent.resize(400, 300);
        auto *toast = new ErrorToast(QStringLiteral("Oops"), &parent);
        const QString sheet = toast->styleSheet();
        QVERIFY(sheet.contains(QLatin1String(theme::ON_SURFACE)));
        theme::save_theme_preference(ThemeMode::DARK);
        theme::apply_theme(*qApp, ThemeMode::DARK);
        // The toast has a sheet of its own holding the light mode's colour as text, and applying
        // another theme must not rewrite it.
        QCOMPARE(toast->styleSheet(), sheet);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included below, after
// the class, for the program to link.
TW_TEST_MAIN(TestButtonsChips)
#include "tst_buttons_chips.moc"
