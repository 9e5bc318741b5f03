// The settings dialog's frame: which page it opens on, the theme switch restyling the
// open dialog and the application and being stored, and the language switch
// re-translating the open dialog; the pages only tell the choice, the settings
// controller stores and applies it.
#include "testsupport.h"
#include "widget_pixels.h"

#include "backup_controller.h"
#include "dialogs/settings_appearance_page.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_language_page.h"
#include "dialogs/settings_registry.h"
#include "dialogs/settings_reminders_page.h"
#include "locale_service.h"
#include "prefs.h"
#include "settings_controller.h"
#include "string_keys.h"
#include "theme/app_style_sheet.h"
#include "theme/theme.h"
#include "update_controller.h"
#include "widgets/dialog_title_bar.h"

#include <QComboBox>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

namespace ls = locale_service;

// Drives whole dialogs through real clicks and combo changes, then reads the outcome from the
// widgets, the application's style sheet and the stored preferences. Tests that expect a choice to
// take effect attach the dialog to m_settings first; without that step the page emits its signal
// and nothing else moves. Theme, locale and settings file are process-wide, so init() puts them
// back to a known state before each test and cleanup() does so again afterwards.
class TestSettingsDialog final : public QObject
{
    Q_OBJECT

    UpdateController m_updates;
    BackupController m_backup;
    // Takes the addresses of the two controllers above, so it has to be declared after them:
    // members are built in this order and destroyed in reverse.
    SettingsController m_settings{&m_updates, &m_backup};

    // Renders the card off screen and samples one pixel, 8 from the left edge at half height. The
    // spot must stay free of content, or the theme tests would compare a widget's colour instead
    // of the card's background.
    static QColor card_colour(SettingsDialog &dialog)
    {
        // A spot of the card below the title bar and left of the pages' content.
        auto *card = dialog.findChild<QFrame *>(QStringLiteral("SettingsCard"));
        const QImage image = card->grab().toImage();
        return image.pixelColor(8, image.height() / 2);
    }

    // Collects the texts in section order, so a SECTION_ constant can be used directly as an index
    // into the result.
    static QStringList segment_texts(const SettingsDialog &dialog)
    {
        QStringList out;
        for (int i = 0; i < SettingsDialog::SECTION_COUNT; ++i)
            out << dialog.segment_button(i)->text();
        return out;
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The file is removed first because saving
    // the light preference writes to the settings again; the other way round that preference would
    // be lost.
    void init()
    {
        QFile::remove(prefs::settings_path());
        ls::set_locale(QStringLiteral("en"));
        theme::save_theme_preference(theme::ThemeMode::LIGHT);
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    // Repeats init() so that a test which failed halfway, or the last one, leaves neither a dark
    // theme nor a foreign locale behind.
    void cleanup() { init(); }

    void initialSection_showsItsPageWithItsSegmentChecked_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("shown");
        QTest::newRow("updates") << SettingsDialog::SECTION_UPDATES << SettingsDialog::SECTION_UPDATES;
        QTest::newRow("default") << SettingsDialog::SECTION_APPEARANCE << SettingsDialog::SECTION_APPEARANCE;
        QTest::newRow("language") << SettingsDialog::SECTION_LANGUAGE << SettingsDialog::SECTION_LANGUAGE;
        // An index with no section behind it, here 9, falls back to the appearance page instead of
        // leaving the dialog without a page.
        QTest::newRow("out of range") << 9 << SettingsDialog::SECTION_APPEARANCE;
    }

    void initialSection_showsItsPageWithItsSegmentChecked()
    {
        QFETCH(int, initial);
        QFETCH(int, shown);
        SettingsDialog dialog(initial);
        QCOMPARE(dialog.current_section(), shown);
        auto *stack = dialog.findChild<QStackedWidget *>(QStringLiteral("SettingsPages"));
        // The stack holds one page per section in the order of the constants; the next check
        // relies on that when it uses the section as a stack index.
        QCOMPARE(stack->count(), SettingsDialog::SECTION_COUNT);
        QCOMPARE(stack->currentWidget(), stack->widget(shown));
        // Exactly one segment may be checked, the one of the page shown.
        for (int i = 0; i < SettingsDialog::SECTION_COUNT; ++i)
            QCOMPARE(dialog.segment_button(i)->isChecked(), i == shown);

        dialog.show();
        // No data row starts on the reminders section, so this click changes the page in every row
        // and the segment checked before has to go off.
        QTest::mouseClick(dialog.segment_button(SettingsDialog::SECTION_REMINDERS), Qt::LeftButton);
        QCOMPARE(dialog.current_section(), SettingsDialog::SECTION_REMINDERS);
        QCOMPARE(stack->currentWidget(), dialog.reminders_page());
        QVERIFY(!dialog.segment_button(shown)->isChecked());
    }

    void closeLight_rejectsTheDialog()
    {
        SettingsDialog dialog(SettingsDialog::SECTION_DATA);
        dialog.show();
        // The title bar's button has to end in QDialog::rejected, once, so that code waiting for
        // the dialog's result sees a cancel and not just a hidden window.
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::mouseClick(dialog.title_bar()->close_button(), Qt::LeftButton);
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void choosingATheme_restylesDialogAndApplication_andIsStored_data()
    {
        // The modes travel as int and are cast back to ThemeMode in the test.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("light to dark") << int(theme::ThemeMode::LIGHT) << int(theme::ThemeMode::DARK);
        QTest::newRow("dark to light") << int(theme::ThemeMode::DARK) << int(theme::ThemeMode::LIGHT);
        // What SYSTEM looks like depends on the desktop running the test, so the test resolves the
        // expected look at run time instead of naming it here.
        QTest::newRow("dark to system") << int(theme::ThemeMode::DARK) << int(theme::ThemeMode::SYSTEM);
    }

    void choosingATheme_restylesDialogAndApplication_andIsStored()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        const auto from_mode = static_cast<theme::ThemeMode>(from);
        const auto to_mode = static_cast<theme::ThemeMode>(to);
        // Stored and applied before the dialog is built, because the dialog checks the radio
        // button of the starting mode when it opens.
        theme::save_theme_preference(from_mode);
        theme::apply_theme(*qApp, from_mode);

        SettingsDialog dialog;
        m_settings.attach(&dialog);
        dialog.show();
        QVERIFY(dialog.appearance_page()->button_for(from_mode)->isChecked());
        const bool dark_after = theme::resolve_is_dark(to_mode);
        const theme::Palette &expected = theme::colors_for(dark_after);

        // Created after the starting theme was applied, so it counts just the change caused by the
        // click.
        QSignalSpy theme_changes(theme::theme_changed(), &theme::ThemeChanged::changed);
        // On the indicator: the button stretches across the page but takes clicks only there.
        QRadioButton *radio = dialog.appearance_page()->button_for(to_mode);
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));

        // The application ...
        QCOMPARE(theme_changes.size(), 1);
        // The signal carries the resolved look, true for dark, and not the chosen mode; for SYSTEM
        // the two are different things.
        QCOMPARE(theme_changes.at(0).at(0).toBool(), dark_after);
        QCOMPARE(qApp->styleSheet(), theme::app_style_sheet(dark_after));
        // ... the open dialog, on screen ...
        QCOMPARE(card_colour(dialog), theme::color(expected.surface_container_high));
        // Text edges are blended with the background, so the label's image is searched for the
        // text colour rather than sampled at one fixed spot.
        QVERIFY(testsupport::has_colour(dialog.title_bar()->_title_lbl->grab().toImage(),
                                        theme::color(expected.on_surface)));
        auto *segments = dialog.findChild<QFrame *>(QStringLiteral("segmentedControl"));
        // The control's rim, above the segments.
        QCOMPARE(segments->grab().toImage().pixelColor(segments->width() / 2, 1),
                 theme::color(expected.surface_container_low));
        // ... and the next start.
        QCOMPARE(prefs::read_settings().value(QStringLiteral("theme")).toString(), theme::mode_value(to_mode));
        QCOMPARE(theme::load_theme_preference(), to_mode);
        // This second dialog is not attached to the controller: its checked button comes from the
        // stored preference and its colours from the theme already applied.
        SettingsDialog reopened;
        QVERIFY(reopened.appearance_page()->button_for(to_mode)->isChecked());
        reopened.show();
        QCOMPARE(card_colour(reopened), theme::color(expected.surface_container_high));
    }

    // Without the controller a choice is only told: the preferences, the theme and the
    // language stay as they were.
    void pagesOnTheirOwn_tellTheChoice_andStoreNothing()
    {
        SettingsDialog dialog;
        dialog.show();
        // Snapshots taken before the choices. init() left light and English in force, so dark and
        // German below are real changes that would show up in them.
        const QJsonObject stored = prefs::read_settings();
        const QString sheet = qApp->styleSheet();
        QList<theme::ThemeMode> themes;
        // Collected through a lambda into a typed list, which can be compared directly with
        // ThemeMode values.
        connect(dialog.appearance_page(), &SettingsAppearancePage::theme_chosen, this,
                [&themes](theme::ThemeMode mode) { themes.append(mode); });
        QSignalSpy locales(dialog.language_page(), &SettingsLanguagePage::locale_chosen);

        QRadioButton *dark = dialog.appearance_page()->button_for(theme::ThemeMode::DARK);
        QTest::mouseClick(dark, Qt::LeftButton, {}, QPoint(8, dark->height() / 2));
        QComboBox *combo = dialog.language_page()->combo();
        // Changing the index from code has to count as a choice too: no user action is simulated
        // here, yet locale_chosen is expected once.
        combo->setCurrentIndex(combo->findData(QStringLiteral("de")));

        QCOMPARE(themes, QList<theme::ThemeMode>{theme::ThemeMode::DARK});
        QCOMPARE(locales.size(), 1);
        QCOMPARE(locales.first().first().toString(), QStringLiteral("de"));
        QCOMPARE(prefs::read_settings(), stored);
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(ls::current_locale(), QStringLiteral("en"));
    }

    void languageList_isSortedByOwnName_andPreselectsTheCurrentOne()
    {
        // Set before the dialog is built, since the list takes its preselection from the current
        // locale.
        ls::set_locale(QStringLiteral("fr"));
        SettingsDialog dialog(SettingsDialog::SECTION_LANGUAGE);
        QComboBox *combo = dialog.language_page()->combo();
        QCOMPARE(combo->count(), ls::SUPPORTED_LOCALES().size());
        // Finds an entry by its exact displayed name; the locale code is kept as the item's data
        // and is looked up with findData.
        const auto at = [combo](const char *name) { return combo->findText(QString::fromUtf8(name)); };
        // By name, not by code (en, es, et); accents sort with their letter, not after "Z".
        QVERIFY(at("Eesti") < at("English") && at("English") < at("Español"));
        QVERIFY(at("Čeština") < at("Cymraeg") && at("Cymraeg") < at("Dansk"));
        QVERIFY(at("Íslenska") < at("Italiano"));
        QCOMPARE(at("Afrikaans"), 0);
        QCOMPARE(combo->currentData().toString(), QStringLiteral("fr"));
        QCOMPARE(combo->currentText(), QStringLiteral("Français"));
        QCOMPARE(combo->itemText(combo->findData(QStringLiteral("de"))), QStringLiteral("Deutsch"));
    }

    void choosingALanguage_retranslatesTheOpenDialog()
    {
        SettingsDialog dialog(SettingsDialog::SECTION_LANGUAGE);
        m_settings.attach(&dialog);
        dialog.show();
        // Taken before the switch, to prove at the end that the texts really changed and do not
        // merely match the translation table.
        const QStringList english_segments = segment_texts(dialog);
        QCOMPARE(english_segments.first(), QStringLiteral("Appearance"));
        QCOMPARE(dialog.title_bar()->_title_lbl->text(), QStringLiteral("Settings"));

        QComboBox *combo = dialog.language_page()->combo();
        // The change runs through the page's signal to the attached controller, and its effects
        // are expected as soon as this call returns; no event loop is run in between.
        combo->setCurrentIndex(combo->findData(QStringLiteral("de")));

        QCOMPARE(ls::current_locale(), QStringLiteral("de"));
        QCOMPARE(prefs::read_settings().value(QStringLiteral("locale")).toString(), QStringLiteral("de"));
        QVERIFY(dialog.isVisible());
        // The locale is German by now, so this is the German title. The check after it rules out a
        // missing translation, with which the comparisons below would pass on English text.
        const QString title = ls::tr(strings::SETTINGS_DIALOG_TITLE);
        QVERIFY(title != QLatin1String("Settings"));
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.title_bar()->_title_lbl->text(), title);
        const QStringList german_segments = segment_texts(dialog);
        // The expected text goes through button_text, as the segments hold a label prepared for
        // buttons and not the raw translation.
        QCOMPARE(german_segments.at(SettingsDialog::SECTION_APPEARANCE),
                 settings_kit::button_text(ls::tr(strings::SETTINGS_SECTION_APPEARANCE)));
        QCOMPARE(german_segments.at(SettingsDialog::SECTION_UPDATES),
                 settings_kit::button_text(ls::tr(strings::SETTINGS_SECTION_UPDATES)));
        QVERIFY(german_segments != english_segments);
        // Registered texts on the other pages follow too.
        auto *heading = dialog.appearance_page()->findChild<QLabel *>(QStringLiteral("SettingsHeading"));
        QCOMPARE(heading->text(), ls::tr(strings::SETTINGS_THEME_HEADING));
        // The reminders page is not the current one, so a page must also be retranslated while it
        // is hidden.
        QCOMPARE(dialog.reminders_page()->day_buttons().first()->toolTip(),
                 ls::tr_list(strings::REMINDERS_DAY_FULL_NAMES).first());
    }
};

TW_TEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
