// The reminders page of the settings dialog: its initial values with and without
// stored settings, the live spacing label and what Save sends through the dialog.
#include "testsupport.h"

#include "dialogs/settings_dialog.h"
#include "dialogs/settings_reminders_page.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/stepper.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>

#include <optional>

namespace ls = locale_service;

namespace {

// One emission of reminder_settings_saved.
struct Saved
{
    // The fields stand in the order of the signal's arguments, because Receiver fills the struct
    // by position.
    bool enabled = false;
    QString start;
    QString end;
    int count = 0;
    // Starts at -1, which no weekday mask can be: masks run from 0 (no day) to 127 (all seven).
    int days = -1;
    // Empty when no date was sent, which is different from an empty string.
    std::optional<QString> start_date;
    std::optional<QString> end_date;
};

// Stands in for the settings controller: records what is sent and answers at once,
// within the emission.
struct Receiver
{
    QList<Saved> saved;
    // The outcome reported back for each save. Left empty, no answer is given and the page stays
    // in its waiting state until the test answers itself.
    std::optional<bool> answer = true;

    // The lambda keeps a pointer to this Receiver, so the object must stay where it is while the
    // dialog lives. The dialog is also the connection's context, so the connection ends with it.
    void attach(SettingsDialog &dialog)
    {
        QObject::connect(&dialog, &SettingsDialog::reminder_settings_saved, &dialog,
                         [this, &dialog](bool enabled, const QString &start, const QString &end, int count, int days,
                                         const std::optional<QString> &start_date,
                                         const std::optional<QString> &end_date) {
                             // Recorded before answering, so the entry is already there when the
                             // answer makes the page react.
                             saved.append({enabled, start, end, count, days, start_date, end_date});
                             if (answer)
                                 dialog.set_reminders_save_result(*answer);
                         });
    }
};

// Builds settings as they would come from storage: reminders on, and an id set. Times are "HH:mm",
// dates "yyyy-MM-dd", and days is a bit mask with Monday as 1, Tuesday as 2 and so on up to Sunday
// as 64.
ReminderSettings stored(const QString &start, const QString &end, int count, int days,
                        std::optional<QString> start_date = {}, std::optional<QString> end_date = {})
{
    ReminderSettings s;
    s.enabled = true;
    s.start_time = start;
    s.end_time = end;
    s.count = count;
    s.days_of_week = days;
    s.start_date = std::move(start_date);
    s.end_date = std::move(end_date);
    s.id = 1;
    return s;
}

} // namespace

// Each test opens a fresh dialog on the reminders page through open(), edits the controls or
// clicks them, and reads the result from the page's labels or from what the Receiver recorded. The
// Receiver answers inside the signal, so after a click on Save the final state can be checked
// straight away; a test that wants to see the waiting state empties its answer first. Locale and
// layout direction belong to the whole application and are reset after each test.
class TestSettingsReminders final : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsDialog> m_dialog;
    // Belongs to m_dialog and is valid from open() until cleanup() destroys the dialog.
    SettingsRemindersPage *m_page = nullptr;
    Receiver m_receiver;

    // Opens the dialog with the given settings, or as if none were stored. The Receiver is reset
    // here, so a test that changes its answer must do that after calling open(). Assigning to the
    // member keeps its address, on which the connection made by attach() depends.
    void open(const std::optional<ReminderSettings> &settings)
    {
        m_dialog =
            std::make_unique<SettingsDialog>(SettingsDialog::SECTION_REMINDERS, std::nullopt, std::nullopt, settings);
        m_page = m_dialog->reminders_page();
        m_receiver = Receiver{};
        m_receiver.attach(*m_dialog);
        // Shown because isVisible() is false for every child of a hidden dialog, whatever the page
        // itself decided, and because the clicks need widgets that are laid out.
        m_dialog->show();
    }

    // Check boxes stretch across the page but take clicks only on their box and text.
    void click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

private Q_SLOTS:
    void initTestCase() { theme::apply_theme(*qApp, theme::ThemeMode::LIGHT); }

    void init() { ls::set_locale(QStringLiteral("en")); }

    void cleanup()
    {
        // The dialog goes first, so the resets below do not restyle and retranslate a page nobody
        // looks at any more.
        m_dialog.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        ls::set_locale(QStringLiteral("en"));
    }

    // The day buttons say each language's own short day names (its standard
    // abbreviations, or the whole name where the language has none): never the first
    // letters of the full name cut off ("خمي" for Thursday in Arabic), and never elided.
    void weekdayButtons_showEachLanguagesOwnShortNames()
    {
        // This loop needs no dialog: it compares the translated lists with Qt's own locale data.
        // The page itself is tried in one language afterwards.
        for (const auto &[code, name] : ls::SUPPORTED_LOCALES()) {
            ls::set_locale(code);
            const QStringList shorts = ls::tr_list(strings::REMINDERS_DAY_SHORT_NAMES);
            // Checked before the loop below indexes the list up to 6.
            QCOMPARE(shorts.size(), 7);
            const QLocale locale = ls::current_qlocale();
            for (int i = 0; i < 7; ++i) {
                // QLocale counts the days from 1 for Monday to 7 for Sunday while the lists start
                // at 0, hence i + 1. A language may use the short or the full form for each day.
                QVERIFY2(shorts.at(i) == locale.standaloneDayName(i + 1, QLocale::ShortFormat) ||
                             shorts.at(i) == locale.standaloneDayName(i + 1, QLocale::LongFormat),
                         qPrintable(code + QLatin1Char(' ') + shorts.at(i)));
            }
        }
        ls::set_locale(QStringLiteral("ar"));
        open(std::nullopt);
        // Index 3 is Thursday, the day whose cut-off form would be wrong.
        QCOMPARE(m_page->day_buttons().at(3)->text(), QStringLiteral("الخميس"));
        // The button must be at least as wide as its text in its own font, or the text would be
        // clipped.
        for (QPushButton *day : m_page->day_buttons())
            QVERIFY2(day->width() >= day->fontMetrics().horizontalAdvance(day->text()), qPrintable(day->text()));
    }

    void withoutStoredSettings_opensWithTheDefaults()
    {
        open(std::nullopt);
        QVERIFY(!m_page->enable_box()->isChecked());
        QCOMPARE(m_page->start_edit()->time(), QTime(9, 0));
        QCOMPARE(m_page->end_edit()->time(), QTime(21, 0));
        QCOMPARE(m_page->start_edit()->displayFormat(), QStringLiteral("HH:mm"));
        QCOMPARE(m_page->day_buttons().size(), 7);
        const QStringList labels = ls::tr_list(strings::REMINDERS_DAY_SHORT_NAMES);
        const QStringList names = ls::tr_list(strings::REMINDERS_DAY_FULL_NAMES);
        // With nothing stored all seven days are on. Tests that want fewer days therefore click
        // the ones to switch off.
        for (int i = 0; i < 7; ++i) {
            QPushButton *day = m_page->day_buttons().at(i);
            QVERIFY(day->isChecked());
            QCOMPARE(day->text(), labels.at(i));
            QCOMPARE(day->toolTip(), names.at(i));
        }
        QCOMPARE(m_page->count_stepper()->value(), 6);
        QCOMPARE(m_page->count_stepper()->suffix(), ls::tr(strings::SETTINGS_REMINDERS_COUNT_SUFFIX));
        QVERIFY(!m_page->range_box()->isChecked());
        QVERIFY(!m_page->range_row()->isVisible());
        QCOMPARE(m_page->range_start_edit()->date(), QDate::currentDate());
        QCOMPARE(m_page->range_end_edit()->date(), QDate::currentDate().addDays(7));
        // Six reminders in the window from 09:00 to 21:00: 12 hours divided by 6 gives 2 hours.
        QCOMPARE(m_page->interval_label()->text(), QStringLiteral("≈ every 2h"));
        QVERIFY(m_page->save_button()->isEnabled());
        QVERIFY(m_page->result_label()->text().isEmpty());
    }

    void rightToLeft_timesAndDatesStillReadLeftToRight_withTheArrowsOnTheLeft()
    {
        // Where the style puts a time field's up arrow: left or right half.
        const auto arrow_on_left = [](QTimeEdit *edit) {
            // initFrom copies the field's rectangle and layout direction into the option, so the
            // style returns the arrow's place as it is for that direction, already mirrored where
            // needed.
            QStyleOptionSpinBox option;
            option.initFrom(edit);
            option.subControls = QStyle::SC_SpinBoxUp;
            const QRect up = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, edit);
            return up.center().x() < edit->width() / 2;
        };
        // Set before the dialog is built, so the page is created in a right-to-left application.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        open(std::nullopt);
        // The hour still comes first: mirroring the page must not turn the time into "00:09".
        QCOMPARE(m_page->start_edit()->text(), QStringLiteral("09:00"));
        QCOMPARE(m_page->end_edit()->text(), QStringLiteral("21:00"));
        QCOMPARE(m_page->range_start_edit()->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(arrow_on_left(m_page->start_edit()) && arrow_on_left(m_page->end_edit()));

        // Back to a left-to-right language: the arrows go back to the right.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        ls::set_locale(QStringLiteral("de"));
        QVERIFY(!arrow_on_left(m_page->start_edit()));
    }

    void storedSettings_fillTheControls()
    {
        // Monday, Wednesday and Sunday; a count the stepper holds at 24.
        open(stored(QStringLiteral("07:30"), QStringLiteral("08:15"), 30, 1 | 4 | 64, QStringLiteral("2026-03-01"),
                    QStringLiteral("2026-03-08")));
        QVERIFY(m_page->enable_box()->isChecked());
        QCOMPARE(m_page->start_edit()->time(), QTime(7, 30));
        QCOMPARE(m_page->end_edit()->time(), QTime(8, 15));
        QList<bool> checked;
        for (QPushButton *day : m_page->day_buttons())
            checked << day->isChecked();
        QCOMPARE(checked, (QList<bool>{true, false, true, false, false, false, true}));
        // The stepper cuts 30 down to 24, and the save below sends this shown value, not the
        // stored one.
        QCOMPARE(m_page->count_stepper()->value(), 24);
        QVERIFY(m_page->range_box()->isChecked());
        QVERIFY(m_page->range_row()->isVisible());
        QCOMPARE(m_page->range_start_edit()->date(), QDate(2026, 3, 1));
        QCOMPARE(m_page->range_end_edit()->date(), QDate(2026, 3, 8));

        click(m_page->save_button());
        QCOMPARE(m_receiver.saved.size(), 1);
        QCOMPARE(m_receiver.saved.at(0).count, 24);
        QCOMPARE(m_receiver.saved.at(0).days, 1 | 4 | 64);
    }

    // Opened before the session's data arrived: nothing to edit or save until it does, then
    // the stored settings, editable and savable.
    void unreadPage_showsTheStoredSettingsOnceTheyArrive()
    {
        open(std::nullopt);
        // Called on an open page, as the data may still be on its way by then; both the controls
        // and Save are locked.
        m_page->set_unread();
        QVERIFY(!m_page->save_button()->isEnabled());
        QVERIFY(!m_page->enable_box()->isEnabled());

        // Delivers the settings to the page already open: it fills the controls and unlocks them
        // in one step.
        m_page->set_read(stored(QStringLiteral("07:30"), QStringLiteral("08:15"), 3, ReminderSettings::ALL_DAYS));
        QVERIFY(!m_page->is_unread());
        QVERIFY(m_page->enable_box()->isEnabled());
        QVERIFY(m_page->enable_box()->isChecked());
        QCOMPARE(m_page->start_edit()->time(), QTime(7, 30));
        // No notice from the waiting time may remain once the settings are there.
        QVERIFY(m_page->result_label()->text().isEmpty());
        click(m_page->save_button());
        QCOMPARE(m_receiver.saved.size(), 1);
        QCOMPARE(m_receiver.saved.at(0).count, 3);
    }

    void onlyAStartDateStored_opensWithTheRangeOff()
    {
        // One date does not make a range, so the box stays off. The stored start date is still put
        // into its field, and the missing end date gets the default of a week from today.
        open(stored(QStringLiteral("09:00"), QStringLiteral("21:00"), 6, 127, QStringLiteral("2026-05-04")));
        QVERIFY(!m_page->range_box()->isChecked());
        QVERIFY(!m_page->range_row()->isVisible());
        QCOMPARE(m_page->range_start_edit()->date(), QDate(2026, 5, 4));
        QCOMPARE(m_page->range_end_edit()->date(), QDate::currentDate().addDays(7));
    }

    void intervalLabel_followsEveryEdit_andTheRangeBoxSwitchesToThePeriodForm()
    {
        open(std::nullopt);
        // The dates are changed while the range box is off, so the label must go on showing the
        // daily spacing.
        m_page->range_start_edit()->setDate(QDate(2026, 3, 1));
        m_page->range_end_edit()->setDate(QDate(2026, 3, 8));
        QCOMPARE(m_page->interval_label()->text(), QStringLiteral("≈ every 2h"));

        click(m_page->range_box());
        QVERIFY(m_page->range_row()->isVisible());
        // The period runs from 1 March 09:00 to 8 March 21:00, which is 7 days and 12 hours or 180
        // hours. Divided by 6 that is 30 hours, shown as 1d 6h.
        QCOMPARE(m_page->interval_label()->text(), QStringLiteral("≈ every 1d 6h"));

        click(m_page->range_box());
        QVERIFY(!m_page->range_row()->isVisible());
        QCOMPARE(m_page->interval_label()->text(), QStringLiteral("≈ every 2h"));

        m_page->count_stepper()->step_up(); // 7 over 12 hours
        // 720 minutes divided by 7 is about 102.9, rounded to 103 minutes, which is 1h 43m.
        QCOMPARE(m_page->interval_label()->text(), QStringLiteral("≈ every 1h 43m"));
        m_page->end_edit()->setTime(QTime(9, 0)); // an empty window says what is wrong
        QCOMPARE(m_page->interval_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_ERR_END));
    }

    void rangeBox_countsTheWholePeriod_notPerDay()
    {
        open(std::nullopt);
        QCOMPARE(m_page->count_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_COUNT));
        QCOMPARE(m_page->count_stepper()->suffix(), ls::tr(strings::SETTINGS_REMINDERS_COUNT_SUFFIX));

        m_page->range_start_edit()->setDate(QDate(2026, 3, 1));
        m_page->range_end_edit()->setDate(QDate(2026, 3, 8));
        click(m_page->range_box());
        // 6 reminders over the week, 1d 6h apart: nothing on the page says "per day".
        QCOMPARE(m_page->count_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_COUNT_TOTAL));
        // The stepper's suffix carries the daily wording, so it is emptied while the count stands
        // for the whole period.
        QCOMPARE(m_page->count_stepper()->suffix(), QString());
        QCOMPARE(m_page->interval_label()->text(), QStringLiteral("≈ every 1d 6h"));

        // The spacing and the count's wording follow the language.
        ls::set_locale(QStringLiteral("de"));
        QCOMPARE(m_page->count_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_COUNT_TOTAL));
        // Rebuilds "1d 6h" with the current language's unit letters, since the spacing is put
        // together from translated parts.
        const QString spacing = QStringLiteral("1") + ls::tr(strings::TIME_UNIT_DAY_SHORT) + QStringLiteral(" 6") +
                                ls::tr(strings::TIME_UNIT_HOUR_SHORT);
        QCOMPARE(m_page->interval_label()->text(),
                 ls::tr(strings::REMINDERS_SPACING, {{QStringLiteral("interval"), spacing}}));
        // Guards against an untranslated template, with which the comparison above would pass in
        // English.
        QVERIFY(!m_page->interval_label()->text().contains(QStringLiteral("every")));

        click(m_page->range_box());
        QCOMPARE(m_page->count_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_COUNT));
        QCOMPARE(m_page->count_stepper()->suffix(), ls::tr(strings::SETTINGS_REMINDERS_COUNT_SUFFIX));
    }

    void endNotAfterStart_isRefusedWhileRemindersAreOn_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("range");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("end");
        QTest::addColumn<QDate>("first_day");
        QTest::addColumn<QDate>("last_day");
        QTest::addColumn<bool>("refused");
        const QDate march1(2026, 3, 1);
        QTest::newRow("window across midnight")
            << true << false << QTime(23, 0) << QTime(21, 0) << march1 << march1 << true;
        QTest::newRow("empty window") << true << false << QTime(9, 0) << QTime(9, 0) << march1 << march1 << true;
        // Here start and end are whole moments: 8 March 09:00 to 1 March 21:00 runs backwards,
        // although the times alone would be in order.
        QTest::newRow("range ending before it starts")
            << true << true << QTime(9, 0) << QTime(21, 0) << march1.addDays(7) << march1 << true;
        // The opposite case: 21:00 is earlier than 23:00, but with the dates the range runs from 1
        // March 23:00 to 2 March 21:00, 22 hours, and is accepted.
        QTest::newRow("range from one evening to the next day")
            << true << true << QTime(23, 0) << QTime(21, 0) << march1 << march1.addDays(1) << false;
        // The same times as in the first row, yet the save goes through because the check applies
        // only while reminders are on.
        QTest::newRow("reminders off: nothing is scheduled")
            << false << false << QTime(23, 0) << QTime(21, 0) << march1 << march1 << false;
    }

    void endNotAfterStart_isRefusedWhileRemindersAreOn()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, range);
        QFETCH(QTime, start);
        QFETCH(QTime, end);
        QFETCH(QDate, first_day);
        QFETCH(QDate, last_day);
        QFETCH(bool, refused);
        open(std::nullopt);
        // The page opens with reminders and range off, so one click on a box switches it on and no
        // click leaves it off.
        if (enabled)
            click(m_page->enable_box());
        m_page->start_edit()->setTime(start);
        m_page->end_edit()->setTime(end);
        m_page->range_start_edit()->setDate(first_day);
        m_page->range_end_edit()->setDate(last_day);
        if (range)
            click(m_page->range_box());

        click(m_page->save_button());
        // A refused save is stopped on the page: the dialog's signal is not sent at all.
        QCOMPARE(m_receiver.saved.size(), refused ? 0 : 1);
        if (refused) {
            QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_ERR_END));
            // Nothing is pending after a refusal, so Save must stay usable for the corrected
            // values.
            QVERIFY(m_page->save_button()->isEnabled());
            QCOMPARE(m_page->end_edit()->time(), end); // kept for the user to correct
        }
    }

    void timeArrows_moveByQuarterHours_typedMinutesStay_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QTime>("to");
        QTest::newRow("up") << QTime(9, 0) << int(Qt::Key_Up) << QTime(9, 15);
        QTest::newRow("down across the hour") << QTime(9, 0) << int(Qt::Key_Down) << QTime(8, 45);
        // Between two quarters a step goes to the next quarter and does not add 15 minutes: 09:07
        // becomes 09:15, not 09:22.
        QTest::newRow("up from between quarters") << QTime(9, 7) << int(Qt::Key_Up) << QTime(9, 15);
        QTest::newRow("down from between quarters") << QTime(9, 7) << int(Qt::Key_Down) << QTime(9, 0);
        // The next quarter after 23:50 would be midnight of the following day, so the time stops
        // at 23:59 instead of wrapping to 00:00.
        QTest::newRow("stops at the last minute") << QTime(23, 50) << int(Qt::Key_Up) << QTime(23, 59);
        QTest::newRow("stops at midnight") << QTime(0, 5) << int(Qt::Key_Down) << QTime(0, 0);
    }

    void timeArrows_moveByQuarterHours_typedMinutesStay()
    {
        QFETCH(QTime, from);
        QFETCH(int, key);
        QFETCH(QTime, to);
        open(std::nullopt);
        QTimeEdit *edit = m_page->start_edit();
        edit->setTime(from);
        edit->setFocus();
        // The arrow keys act on the current section, so the minutes have to be chosen before the
        // key is sent.
        edit->setCurrentSection(QDateTimeEdit::MinuteSection);
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(edit->time(), to);

        // Typed, any minute is taken as it is.
        edit->setSelectedSection(QDateTimeEdit::MinuteSection);
        QTest::keyClicks(edit, QStringLiteral("07"));
        QCOMPARE(edit->time(), QTime(to.hour(), 7));
    }

    // A digit typed where the section is already full, with nothing selected (a click
    // into the hours leaves the cursor there), starts the section again.
    void timeDigits_typedIntoAFullSection_replaceIt_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("to");
        QTest::newRow("two hour digits") << int(QDateTimeEdit::HourSection) << QStringLiteral("11") << QTime(11, 30);
        // A single digit does not fill the two-digit section; it has to be read as 07 once the
        // input is finished.
        QTest::newRow("one hour digit") << int(QDateTimeEdit::HourSection) << QStringLiteral("7") << QTime(7, 30);
        QTest::newRow("minutes") << int(QDateTimeEdit::MinuteSection) << QStringLiteral("45") << QTime(9, 45);
    }

    void timeDigits_typedIntoAFullSection_replaceIt()
    {
        QFETCH(int, section);
        QFETCH(QString, typed);
        QFETCH(QTime, to);
        open(std::nullopt);
        QTimeEdit *edit = m_page->start_edit();
        // Both sections start out full, so every typed digit meets a section with no room left.
        // The section not typed into must keep its 09 or 30.
        edit->setTime(QTime(9, 30));
        edit->setFocus();
        edit->setCurrentSection(QDateTimeEdit::Section(section));
        QTest::keyClick(edit, Qt::Key_Right); // inside the section, nothing selected
        QTest::keyClicks(edit, typed);
        // Return finishes the input, so that a single typed digit is taken as a complete value
        // before the time is read.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->time(), to);
    }

    void save_sendsTheEditedValues_data()
    {
        QTest::addColumn<bool>("range");
        // Positions in the row of day buttons, 0 for Monday, that the test switches off.
        QTest::addColumn<QList<int>>("days_off");
        QTest::addColumn<int>("mask");
        QTest::addColumn<std::optional<QString>>("start_date");
        QTest::addColumn<std::optional<QString>>("end_date");
        QTest::newRow("range off sends no dates")
            << false << QList<int>{} << 127 << std::optional<QString>() << std::optional<QString>();
        // Switching off every day is a valid choice: the save is sent with mask 0 and reminders
        // still on.
        QTest::newRow("no weekday sends mask 0")
            << false << QList<int>{0, 1, 2, 3, 4, 5, 6} << 0 << std::optional<QString>() << std::optional<QString>();
        // Monday to Friday off leaves Saturday, 32, and Sunday, 64, so the mask is 96.
        QTest::newRow("weekend only, with range")
            << true << QList<int>{0, 1, 2, 3, 4} << (32 | 64) << std::optional<QString>(QStringLiteral("2026-02-20"))
            << std::optional<QString>(QStringLiteral("2026-03-01"));
    }

    void save_sendsTheEditedValues()
    {
        QFETCH(bool, range);
        QFETCH(QList<int>, days_off);
        QFETCH(int, mask);
        QFETCH(std::optional<QString>, start_date);
        QFETCH(std::optional<QString>, end_date);
        open(std::nullopt);

        click(m_page->enable_box());
        m_page->start_edit()->setTime(QTime(9, 5));
        m_page->end_edit()->setTime(QTime(20, 0));
        // All days are on in a fresh page, so each click here switches one off.
        for (int day : days_off)
            click(m_page->day_buttons().at(day));
        // One step down from the default of 6, which gives the 5 expected below.
        m_page->count_stepper()->step_down();
        // Edited either way; sent only with the range box on.
        m_page->range_start_edit()->setDate(QDate(2026, 2, 20));
        m_page->range_end_edit()->setDate(QDate(2026, 3, 1));
        if (range)
            click(m_page->range_box());

        click(m_page->save_button());
        QCOMPARE(m_receiver.saved.size(), 1);
        const Saved &s = m_receiver.saved.at(0);
        QCOMPARE(s.enabled, true);
        // Times are sent with two digits for the hour: 9:05 becomes "09:05".
        QCOMPARE(s.start, QStringLiteral("09:05"));
        QCOMPARE(s.end, QStringLiteral("20:00"));
        QCOMPARE(s.count, 5);
        QCOMPARE(s.days, mask);
        // With the range off both sides are empty optionals; a date sent as an empty string would
        // not match.
        QCOMPARE(s.start_date, start_date);
        QCOMPARE(s.end_date, end_date);
        // The Receiver has answered within the click, so the page has already left its waiting
        // state.
        QVERIFY(m_page->save_button()->isEnabled());
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_SAVED));
    }

    void saveResult_waitsForTheReceiver_andAFailureKeepsTheEdits()
    {
        open(std::nullopt);
        // After open(), which sets the answer back to true. From here the save stays unanswered.
        m_receiver.answer.reset();
        m_page->start_edit()->setTime(QTime(10, 0));
        click(m_page->save_button());
        QCOMPARE(m_receiver.saved.size(), 1);
        // Save is locked while an answer is outstanding, so a second click cannot send the same
        // settings again.
        QVERIFY(!m_page->save_button()->isEnabled());
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_SAVING));

        // The test now gives the late answer that the settings controller would give.
        m_dialog->set_reminders_save_result(false);
        QVERIFY(m_page->save_button()->isEnabled());
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::ERR_REMINDER));
        QCOMPARE(m_page->start_edit()->time(), QTime(10, 0));

        // The outcome and the weekday labels follow a language switch.
        ls::set_locale(QStringLiteral("de"));
        // The message was put up in English before the switch, so the page has to remember the
        // outcome and not just the text it displayed.
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::ERR_REMINDER));
        QCOMPARE(m_page->day_buttons().first()->text(), ls::tr_list(strings::REMINDERS_DAY_SHORT_NAMES).first());
        QCOMPARE(m_page->count_stepper()->suffix(), ls::tr(strings::SETTINGS_REMINDERS_COUNT_SUFFIX));

        // Restores the immediate answer: a retry after a failure must be sent as a second save,
        // and its success replaces the error message.
        m_receiver.answer = true;
        click(m_page->save_button());
        QCOMPARE(m_receiver.saved.size(), 2);
        QCOMPARE(m_page->result_label()->text(), ls::tr(strings::SETTINGS_REMINDERS_SAVED));
    }
};

TW_TEST_MAIN(TestSettingsReminders)
#include "tst_settings_reminders.moc"
