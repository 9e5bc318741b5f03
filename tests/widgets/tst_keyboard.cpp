// Working from the keyboard: where Tab goes in the forms, the ring that shows it, the
// colour swatches as one stop, Enter on a focused button, Ctrl+Q, and the estimate field
// that takes typed lengths of time.
#include "testsupport.h"

#include "dialogs/add_item_dialog.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/topic_form.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/main_window.h"
#include "widgets/buttons.h"
#include "widgets/focus_indicator.h"
#include "widgets/minutes_field.h"
#include "widgets/toggles.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace ls = locale_service;

namespace {

QString name_of(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The object names Tab reaches from the focused widget, `count` presses on.
QStringList tab_chain(QWidget *window, int count)
{
    QStringList chain;
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        chain << (focused ? name_of(focused) : QStringLiteral("(none)"));
    }
    return chain;
}

void show_active(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class TestKeyboard final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        ls::set_locale(QStringLiteral("en"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    // Tab follows the layout top to bottom, each control once: the six swatches are one
    // stop, a disabled control (the budget's minutes, Create before a name) none.
    void tabOrder_followsTheLayout_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("chain");
        QTest::newRow("new topic") << QStringLiteral("new topic")
                                   << QStringList{"TopicDescriptionField", "ColorSwatch0",  "TopicCategoryCombo",
                                                  "TopicBudgetToggle",     "AiToggle",      "CancelButton",
                                                  "CreateButton",          "TopicNameField"};
        QTest::newRow("new topic, budget on")
            << QStringLiteral("new topic, budget on")
            << QStringList{"TopicDescriptionField", "ColorSwatch0",       "TopicCategoryCombo",
                           "TopicBudgetToggle",     "TopicBudgetMinutes", "AiToggle",
                           "CancelButton",          "CreateButton",       "TopicNameField"};
        QTest::newRow("new item") << QStringLiteral("new item")
                                  << QStringList{"ItemNotesField", "minutesEdit",   "OrderStepper",
                                                 "CancelButton",   "ConfirmButton", "ItemTitleField"};
        // Settings: the section buttons are one stop (arrows move along them), then the
        // page top to bottom, and back round. A time field takes Tab through its hours
        // and minutes, as time fields do.
        const QStringList week(7, QStringLiteral("WeekdayButton"));
        QTest::newRow("settings, appearance")
            << QStringLiteral("settings 0") << QStringList{"ThemeLightRadio", "SegmentButton0"};
        QTest::newRow("settings, data") << QStringLiteral("settings 1")
                                        << QStringList{"ExportButton",          "BackupButton",  "RestoreButton",
                                                       "ImportChecklistButton", "SyncNowButton", "SegmentButton1"};
        QTest::newRow("settings, reminders")
            << QStringLiteral("settings 2")
            << (QStringList{"RemindersEnableBox", "RemindersStartEdit", "RemindersStartEdit", "RemindersEndEdit",
                            "RemindersEndEdit"} +
                week +
                QStringList{"RemindersCountStepper", "RemindersRangeBox", "RemindersSaveButton", "StartAtLoginBox",
                            "RemindersTestButton", "ReviewRetentionBox", "ReviewDailyCapBox", "SegmentButton2"});
        QTest::newRow("settings, updates")
            << QStringLiteral("settings 3") << QStringList{"CheckNowButton", "OpenLogFolderButton", "SegmentButton3"};
        QTest::newRow("settings, language")
            << QStringLiteral("settings 4") << QStringList{"LanguageCombo", "SegmentButton4"};
    }

    void tabOrder_followsTheLayout()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, chain);
        std::unique_ptr<QDialog> dialog;
        if (form.startsWith(QLatin1String("new topic"))) {
            auto *add = new AddTopicDialog;
            dialog.reset(add);
            QTest::keyClicks(add->form()->name_edit(), QStringLiteral("Rust"));
            if (form.endsWith(QLatin1String("budget on")))
                add->form()->budget_toggle()->setChecked(true);
            show_active(add);
            add->form()->name_edit()->setFocus();
        } else if (form == QLatin1String("new item")) {
            auto *add = new AddItemDialog(1);
            dialog.reset(add);
            QTest::keyClicks(add->title_field(), QStringLiteral("Ownership"));
            show_active(add);
            add->title_field()->setFocus();
        } else {
            const int section = form.back().digitValue();
            auto *settings = new SettingsDialog(section, std::nullopt, std::nullopt, std::nullopt);
            dialog.reset(settings);
            show_active(settings);
            settings->segment_button(section)->setFocus(Qt::TabFocusReason);
        }
        QCOMPARE(tab_chain(dialog.get(), static_cast<int>(chain.size())), chain);
    }

    // The ring stands 2 px clear of the focused button, in the primary colour, while the
    // focus came from the keyboard; a mouse press takes it away.
    void focusRing_showsAroundTheFocusedButton_fromTheKeyboardOnly()
    {
        ConfirmDialog dialog(QStringLiteral("Delete topic?"), QStringLiteral("Rust"), QStringLiteral("Delete"));
        show_active(&dialog);
        QTest::mouseClick(dialog.text_label(), Qt::LeftButton); // as if the last test had used the mouse
        FocusIndicator *indicator = FocusIndicator::instance();
        QVERIFY(indicator);
        QVERIFY(!indicator->ring() || !indicator->ring()->isVisible());

        QTest::keyClick(dialog.cancel_button(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.confirm_button());
        QWidget *ring = indicator->ring();
        QVERIFY(ring && ring->isVisible());
        const int out = FocusIndicator::GAP + FocusIndicator::WIDTH;
        const QRect button(dialog.confirm_button()->mapTo(&dialog, QPoint(0, 0)), dialog.confirm_button()->size());
        QCOMPARE(QRect(ring->mapTo(&dialog, QPoint(0, 0)), ring->size()), button.adjusted(-out, -out, out, out));

        // Painted: the middle of the ring's top edge is the primary colour.
        const QImage shot = dialog.grab().toImage();
        const QColor primary = theme::color(theme::colors_for(false).primary);
        const QColor drawn = shot.pixelColor(button.center().x(), button.top() - out + FocusIndicator::WIDTH / 2);
        QVERIFY2(qAbs(drawn.red() - primary.red()) < 24 && qAbs(drawn.blue() - primary.blue()) < 24,
                 qPrintable(drawn.name()));

        QTest::mouseClick(dialog.text_label(), Qt::LeftButton);
        QVERIFY(!ring->isVisible());

        // A window opened after that gives its first control the focus "by Tab" (Qt's
        // word for it): no ring until a key is pressed, then one on the section shown.
        SettingsDialog settings(2, std::nullopt, std::nullopt, std::nullopt);
        show_active(&settings);
        QCOMPARE(QApplication::focusWidget(), settings.segment_button(2));
        QVERIFY(!indicator->ring() || !indicator->ring()->isVisible());
        QTest::keyClick(settings.segment_button(2), Qt::Key_Shift);
        QCOMPARE(indicator->target(), settings.segment_button(2));
        QVERIFY(indicator->ring()->isVisible());
    }

    // Arrows move the colour along the row (as it reads, so mirrored in Arabic), and the
    // focus with it; the focused swatch's ring is a circle.
    void swatches_areOneStop_arrowsChooseTheColour_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<Qt::Key>("next_key");
        QTest::newRow("left to right") << Qt::LeftToRight << Qt::Key_Right;
        QTest::newRow("right to left") << Qt::RightToLeft << Qt::Key_Left;
    }

    void swatches_areOneStop_arrowsChooseTheColour()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(Qt::Key, next_key);
        QApplication::setLayoutDirection(direction);
        AddTopicDialog dialog;
        show_active(&dialog);
        const QList<QPushButton *> swatches = dialog.form()->swatches();
        dialog.form()->description_edit()->setFocus();
        QTest::keyClick(dialog.form()->description_edit(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), swatches.at(0));

        QTest::keyClick(swatches.at(0), next_key);
        QCOMPARE(QApplication::focusWidget(), swatches.at(1));
        QCOMPARE(dialog.form()->selected_color(), swatches.at(1)->property("swatch_color").toString());
        QTest::keyClick(swatches.at(1), Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), swatches.last());
        QTest::keyClick(swatches.last(), next_key); // stops at the end
        QCOMPARE(QApplication::focusWidget(), swatches.last());
        QCOMPARE(FocusIndicator::instance()->target(), swatches.last());
        QCOMPARE(FocusIndicator::ring_radius(swatches.last()), FocusIndicator::instance()->ring()->width() / 2.0 - 1);
        // The focused swatch stays a circle: its corner shows the card, not its colour.
        QPushButton *focused = swatches.last();
        const QImage shot = dialog.grab().toImage();
        const QPoint at = focused->mapTo(&dialog, QPoint(0, 0));
        const QColor own = QColor::fromString(focused->property("swatch_color").toString());
        QCOMPARE(shot.pixelColor(at + QPoint(focused->width() / 2, focused->height() / 2)), own);
        QVERIFY2(shot.pixelColor(at + QPoint(4, 4)) != own, "a square corner");

        // One stop: Tab leaves the row for the category, Shift+Tab comes back to the chosen one.
        QTest::keyClick(swatches.last(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.form()->category_combo());
        QTest::keyClick(dialog.form()->category_combo(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), swatches.last());
    }

    // Enter presses the button that has the focus: Delete deletes, Cancel cancels; from
    // nowhere in particular Cancel, the safe default, answers.
    void enter_pressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Delete, Return") << QStringLiteral("confirm") << Qt::Key_Return << int(QDialog::Accepted);
        QTest::newRow("Delete, keypad Enter") << QStringLiteral("confirm") << Qt::Key_Enter << int(QDialog::Accepted);
        QTest::newRow("Cancel, Return") << QStringLiteral("cancel") << Qt::Key_Return << int(QDialog::Rejected);
        QTest::newRow("the dialog, Return") << QStringLiteral("dialog") << Qt::Key_Return << int(QDialog::Rejected);
    }

    void enter_pressesTheFocusedButton()
    {
        QFETCH(QString, focused);
        QFETCH(Qt::Key, key);
        QFETCH(int, result);
        ConfirmDialog dialog(ls::tr(strings::DIALOG_DELETE_TOPIC_TITLE), QStringLiteral("Rust"),
                             ls::tr(strings::DIALOG_BTN_DELETE));
        show_active(&dialog);
        QWidget *target = &dialog;
        if (focused == QLatin1String("confirm")) {
            QTest::keyClick(dialog.cancel_button(), Qt::Key_Tab); // as a person gets there
            target = dialog.confirm_button();
        } else if (focused == QLatin1String("cancel")) {
            target = dialog.cancel_button();
        }
        QCOMPARE(QApplication::focusWidget() == target, target != &dialog);
        QTest::keyClick(target, key);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
    }

    // A switch is a Tab stop that Space turns over; the main window's buttons answer Enter.
    void switchesAndWindowButtons_answerTheKeyboard()
    {
        AddTopicDialog dialog;
        show_active(&dialog);
        AppleToggle *ai = dialog.findChild<AppleToggle *>(QStringLiteral("AiToggle"));
        ai->setFocus(Qt::TabFocusReason);
        QVERIFY(ai->hasFocus());
        QTest::keyClick(ai, Qt::Key_Space);
        QVERIFY(ai->isChecked());
        QCOMPARE(FocusIndicator::instance()->target(), ai);
        dialog.reject();

        MainWindow window;
        show_active(&window);
        auto *new_topic = window.findChild<QPushButton *>(QStringLiteral("NewTopicFab"));
        QSignalSpy asked(window.topic_list(), &TopicListWidget::add_topic_requested);
        new_topic->setFocus(Qt::TabFocusReason);
        QTest::keyClick(new_topic, Qt::Key_Return);
        QTRY_COMPARE(asked.size(), 1);
    }

    // The description keeps Return for its lines; the hint under it names the keys that
    // confirm from there, and they do.
    void description_returnIsALine_ctrlEnterConfirms()
    {
        AddTopicDialog dialog;
        show_active(&dialog);
        QSignalSpy created(&dialog, &AddTopicDialog::topic_created);
        QTest::keyClicks(dialog.form()->name_edit(), QStringLiteral("Rust"));
        QPlainTextEdit *description = dialog.form()->description_edit();
        description->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(description, QStringLiteral("Ownership"));
        QTest::keyClick(description, Qt::Key_Return);
        QTest::keyClicks(description, QStringLiteral("Borrowing"));
        QCOMPARE(created.size(), 0);
        auto *hint = dialog.findChild<QLabel *>(QStringLiteral("TopicDescriptionHint"));
        QVERIFY(hint && hint->isVisibleTo(&dialog));
        QVERIFY(hint->text().contains(QKeySequence(Qt::CTRL | Qt::Key_Enter).toString(QKeySequence::NativeText)));
        QTest::keyClick(description, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Ownership\nBorrowing"));
    }

    // The window's own stops, as laid out: the bar left to right, then the sidebar's
    // buttons and its rows, and round again.
    void mainWindow_tabOrder_followsTheLayout()
    {
        Topic rust;
        rust.id = 1;
        rust.name = QStringLiteral("Rust");
        rust.color = QStringLiteral("#1A73E8");
        Topic go = rust;
        go.id = 2;
        go.name = QStringLiteral("Go");
        MainWindow window(QList<Topic>{rust, go});
        show_active(&window);
        window.setFocus();
        QCOMPARE(tab_chain(&window, 9),
                 (QStringList{"DrawerToggle", "AppBarSearch", "SettingsButton", "AvatarLabel", "NewTopicFab",
                              "ImportChecklistFab", "TopicRow", "TopicRow", "DrawerToggle"}));
    }

    void ctrlQ_asksToQuit()
    {
        MainWindow window;
        show_active(&window);
        QSignalSpy quit(&window, &MainWindow::quit_requested);
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.size(), 1);
    }

    // What a person types for the estimate, taken on Return; what is not a length of
    // time puts the value back. The range is the item's (1 to 1440 minutes).
    void estimate_takesTypedLengths_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("minutes");
        QTest::newRow("minutes") << QStringLiteral("45") << 45;
        QTest::newRow("with the unit shown") << QStringLiteral("45 min") << 45;
        QTest::newRow("hours and minutes") << QStringLiteral("1h 30m") << 90;
        QTest::newRow("run together") << QStringLiteral("1h30") << 90;
        QTest::newRow("spelt out") << QStringLiteral("2 hours 15 minutes") << 135;
        QTest::newRow("clock") << QStringLiteral("1:30") << 90;
        QTest::newRow("hours only") << QStringLiteral("2h") << 120;
        QTest::newRow("decimal hours") << QStringLiteral("1.5h") << 90;
        QTest::newRow("decimal comma") << QStringLiteral("1,5 h") << 90;
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("٤٥") << 45;
        QTest::newRow("capitals") << QStringLiteral("1H 5M") << 65;
        QTest::newRow("below the range") << QStringLiteral("0") << 1;
        QTest::newRow("above the range") << QStringLiteral("30h") << 1440;
        QTest::newRow("words") << QStringLiteral("soon") << 30;
        QTest::newRow("empty") << QString() << 30;
        QTest::newRow("minutes past 59") << QStringLiteral("1:75") << 30;
        QTest::newRow("negative") << QStringLiteral("-5") << 30;
        QTest::newRow("minutes before hours") << QStringLiteral("30m 1h") << 30;
    }

    void estimate_takesTypedLengths()
    {
        QFETCH(QString, typed);
        QFETCH(int, minutes);
        AddItemDialog dialog;
        show_active(&dialog);
        MinutesField *field = dialog.minutes_stepper();
        QCOMPARE(field->value(), 30);
        QLineEdit *edit = field->line_edit();
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        edit->insert(typed); // as typed: QTest has keys for Latin-1 only
        edit->clearFocus();  // leaving the field takes what was typed, as Return does
        QCOMPARE(field->value(), minutes);
        QCOMPARE(edit->text(), ls::format_number(minutes) + ls::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX));
    }

    // Up and Down step by five onto the grid, Page Up and Page Down by half an hour, a
    // held button repeats; the ends of the range stop them all.
    void estimate_stepsByFive_pagesByThirty_repeatsWhileHeld()
    {
        AddItemDialog dialog;
        show_active(&dialog);
        MinutesField *field = dialog.minutes_stepper();
        QSignalSpy changed(field, &MinutesField::valueChanged);
        QLineEdit *edit = field->line_edit();
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("42"));
        QTest::keyClick(edit, Qt::Key_Up); // the typed value counts first
        QCOMPARE(field->value(), 45);
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(field->value(), 35);
        QTest::keyClick(edit, Qt::Key_PageUp);
        QCOMPARE(field->value(), 65);
        QTest::keyClick(edit, Qt::Key_PageDown);
        QTest::keyClick(edit, Qt::Key_PageDown);
        QTest::keyClick(edit, Qt::Key_PageDown);
        QCOMPARE(field->value(), 1); // 65, 35, 5, then the range's end
        QVERIFY(!field->minus_button()->isEnabled());
        QCOMPARE(changed.last().at(0).toInt(), 1);

        // 30 to 120 minutes takes a held + for a moment, not ninety clicks.
        field->setValue(30);
        QTest::mousePress(field->plus_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(field->value() >= 120, 3000);
        QTest::mouseRelease(field->plus_button(), Qt::LeftButton);
    }
};

TW_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
