/*
 * Builds the reminder settings form and turns its fields into one save_requested signal, leaving
 * the storing to whoever listens. The constructor creates the widgets, fills them, connects their
 * change signals and ends with retranslate, which works out the texts that depend on the form's
 * state. Edits then refresh the interval note, and save checks the time window, locks its button
 * and waits for set_save_result. The message keys remember which result is on show, so that it can
 * be repeated in another language. Between set_unread and set_read the fields are locked and save
 * does nothing.
 */
#include "dialogs/settings_reminders_page.h"

#include "dialogs/settings_registry.h"
#include "dialogs/settings_review_section.h"
#include "locale_service.h"
#include "reminder_slots.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/stepper.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

namespace ls = locale_service;

constexpr int FIELD_HEIGHT = 44;
constexpr int DAY_SIZE = 36; // the sheet rounds the weekday buttons by half of it
constexpr char TIME_FORMAT[] = "HH:mm";
constexpr char DATE_FORMAT[] = "yyyy-MM-dd";

// "HH:MM" split at the colon; anything unreadable keeps the default.
QTime parse_time(const QString &text, QTime fallback)
{
    // Parts after the second are ignored, so "09:30:00" gives 09:30, while "9" has no second part
    // and gives the fallback.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return fallback;
    bool ok_h = false;
    bool ok_m = false;
    // toInt returns 0 for text that is no number, so "ab:30" would pass as 00:30 without the two
    // flags.
    const QTime time(parts.at(0).trimmed().toInt(&ok_h), parts.at(1).trimmed().toInt(&ok_m));
    return ok_h && ok_m && time.isValid() ? time : fallback;
}

// "YYYY-MM-DD" split at the dashes.
QDate parse_date(const std::optional<QString> &text, QDate fallback)
{
    if (!text)
        return fallback;
    // Exactly three parts are needed. "2024-02-30" has three numbers but is no real day, so
    // isValid turns it down and the fallback is used.
    const QStringList parts = text->split(QLatin1Char('-'));
    if (parts.size() != 3)
        return fallback;
    bool ok[3] = {};
    const QDate date(parts.at(0).trimmed().toInt(&ok[0]), parts.at(1).trimmed().toInt(&ok[1]),
                     parts.at(2).trimmed().toInt(&ok[2]));
    return ok[0] && ok[1] && ok[2] && date.isValid() ? date : fallback;
}

// The fixed format, independent of the interface language, gives text that parse_time can read
// back; date_text does the same for parse_date.
QString time_text(const QTime &time)
{
    return time.toString(QLatin1String(TIME_FORMAT));
}

QString date_text(const QDate &date)
{
    return date.toString(QLatin1String(DATE_FORMAT));
}

// A time field whose arrows and wheel move the minutes in quarter hours, onto the
// quarter (09:07 up is 09:15); typed minutes stay as typed. Hours step by one.
class QuarterHourEdit final : public QTimeEdit
{
public:
    using QTimeEdit::QTimeEdit;

    // Only the minutes get quarter steps; the other sections keep Qt's own stepping.
    void stepBy(int steps) override
    {
        if (currentSection() != QDateTimeEdit::MinuteSection) {
            QTimeEdit::stepBy(steps);
            return;
        }
        constexpr int QUARTER = 15;
        constexpr int LAST_MINUTE = 24 * 60 - 1;
        // Counted from midnight, so that a step can cross the hour. 09:07 is 547. Up: 547 / 15 =
        // 36, then 37 * 15 = 555, which is 09:15. Down: (547 + 14) / 15 = 37, then 36 * 15 = 540,
        // which is 09:00. On a quarter both divisions give the same base.
        const int minutes = time().hour() * 60 + time().minute();
        // Off the quarter, the first step lands on the quarter in that direction.
        const int base = steps > 0 ? minutes / QUARTER : (minutes + QUARTER - 1) / QUARTER;
        // One step up from 23:45 would be 1440, no longer a time of this day, so it is cut to
        // 1439, 23:59. A step down from there rounds up to 96 quarters first and lands on 95 * 15
        // = 1425, 23:45 again.
        const int next = std::clamp((base + steps) * QUARTER, 0, LAST_MINUTE);
        setTime(QTime(next / 60, next % 60));
    }

protected:
    // A digit typed into a section that is already full ("09" under the cursor) starts
    // that section again, as a digit over a selected section does, instead of being
    // refused: 09:30, cursor in the hours, "1" "1" reads 11:30.
    void keyPressEvent(QKeyEvent *event) override
    {
        const QString text = event->text();
        // Arrow keys and the like carry no digit and pass straight on. An existing selection is
        // left alone, since typing replaces it anyway.
        if (text.size() == 1 && text.front().isDigit() && !lineEdit()->hasSelectedText()) {
            const QDateTimeEdit::Section section = currentSection();
            if (section != QDateTimeEdit::NoSection && sectionText(section).size() >= 2)
                setSelectedSection(section);
        }
        QTimeEdit::keyPressEvent(event);
    }

    // The minutes step across the hour, so only the day's ends stop them.
    StepEnabled stepEnabled() const override
    {
        if (currentSection() != QDateTimeEdit::MinuteSection)
            return QTimeEdit::stepEnabled();
        // The limits agree with the clamp in stepBy: at 23:50 a step up is still offered and leads
        // to 23:59, where it ends.
        StepEnabled enabled = StepNone;
        if (time() > QTime(0, 0))
            enabled |= StepDownEnabled;
        if (time() < QTime(23, 59))
            enabled |= StepUpEnabled;
        return enabled;
    }
};

} // namespace

SettingsRemindersPage::SettingsRemindersPage(SettingsRegistry &registry,
                                             const std::optional<ReminderSettings> &settings, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsRemindersPage"));
    QVBoxLayout *layout = SettingsRegistry::page_layout(this, 8);
    layout->addWidget(registry.heading(strings::SETTINGS_SECTION_REMINDERS, this));
    layout->addSpacing(8);

    m_enable = new QCheckBox(this);
    m_enable->setObjectName(QStringLiteral("RemindersEnableBox"));
    m_enable->setCursor(Qt::PointingHandCursor);
    registry.add_translator(m_enable, strings::SETTINGS_REMINDERS_ENABLE);
    layout->addWidget(m_enable);

    // Each field's label is its buddy: a screen reader reads it as the field's name.
    QLabel *start_label = registry.field_label(strings::SETTINGS_REMINDERS_START, this);
    layout->addWidget(start_label);
    m_start = make_time_edit("RemindersStartEdit");
    start_label->setBuddy(m_start);
    layout->addWidget(m_start);
    QLabel *end_label = registry.field_label(strings::SETTINGS_REMINDERS_END, this);
    layout->addWidget(end_label);
    m_end = make_time_edit("RemindersEndEdit");
    end_label->setBuddy(m_end);
    layout->addWidget(m_end);

    layout->addWidget(registry.field_label(strings::SETTINGS_REMINDERS_DAYS, this));
    auto *day_row = new QWidget(this);
    day_row->setObjectName(QStringLiteral("WeekdayRow"));
    // The days wrap onto a second line where a language's day names are long.
    auto *day_layout = new FlowLayout(day_row, 6, 6);
    day_layout->setContentsMargins(0, 0, 0, 0);
    // The index i is the day's number throughout: save turns it into a bit of the mask,
    // show_settings reads that bit back and retranslate_days looks up the name by it. The order of
    // m_days must therefore not change.
    for (int i = 0; i < 7; ++i) {
        auto *day = new QPushButton(day_row);
        day->setObjectName(QStringLiteral("WeekdayButton"));
        day->setCheckable(true);
        // A circle, or a pill as wide as a longer day name needs.
        day->setFixedHeight(DAY_SIZE);
        day->setMinimumWidth(DAY_SIZE);
        day->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        day->setCursor(Qt::PointingHandCursor);
        day_layout->addWidget(day);
        m_days.append(day);
    }
    layout->addWidget(day_row);

    // Its label and suffix follow the range box (update_count_texts).
    m_count_label = registry.field_label(strings::SETTINGS_REMINDERS_COUNT, this);
    m_count_label->setObjectName(QStringLiteral("RemindersCountLabel"));
    layout->addWidget(m_count_label);
    m_count = new AppleStepper(this);
    m_count->setObjectName(QStringLiteral("RemindersCountStepper"));
    m_count->setRange(1, MAX_COUNT);
    m_count_label->setBuddy(m_count);
    layout->addWidget(m_count);

    // This note has no translator of its own; update_interval writes its text, also after a
    // language change.
    m_interval = registry.note_label(this);
    m_interval->setObjectName(QStringLiteral("RemindersIntervalLabel"));
    layout->addWidget(m_interval);

    layout->addSpacing(8);
    m_range = new QCheckBox(this);
    m_range->setObjectName(QStringLiteral("RemindersRangeBox"));
    m_range->setCursor(Qt::PointingHandCursor);
    registry.add_translator(m_range, strings::SETTINGS_REMINDERS_LIMIT_RANGE);
    layout->addWidget(m_range);

    m_range_row = new QWidget(this);
    m_range_row->setObjectName(QStringLiteral("RemindersRangeRow"));
    auto *range_layout = new QHBoxLayout(m_range_row);
    range_layout->setContentsMargins(0, 0, 0, 0);
    range_layout->setSpacing(8);
    const auto range_column = [&](const char *key, QDateEdit *edit) {
        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        QLabel *label = registry.field_label(key, m_range_row);
        label->setBuddy(edit);
        column->addWidget(label);
        column->addWidget(edit);
        range_layout->addLayout(column, 1);
    };
    // make_date_edit uses m_range_row as the parent, so the row must exist before these two calls.
    m_range_start = make_date_edit("RangeStartEdit");
    m_range_end = make_date_edit("RangeEndEdit");
    range_column(strings::SETTINGS_REMINDERS_RANGE_START, m_range_start);
    range_column(strings::SETTINGS_REMINDERS_RANGE_END, m_range_end);
    layout->addWidget(m_range_row);

    layout->addSpacing(8);
    m_save = new Md3FilledButton(QString(), this);
    m_save->setObjectName(QStringLiteral("RemindersSaveButton"));
    registry.add_translator(m_save, strings::DIALOG_BTN_SAVE);
    layout->addWidget(m_save);
    m_result = registry.note_label(this);
    m_result->setObjectName(QStringLiteral("RemindersResultLabel"));
    layout->addWidget(m_result);

    layout->addSpacing(16);
    m_start_at_login = new QCheckBox(this);
    m_start_at_login->setObjectName(QStringLiteral("StartAtLoginBox"));
    m_start_at_login->setCursor(Qt::PointingHandCursor);
    registry.add_translator(m_start_at_login, strings::SETTINGS_START_AT_LOGIN);
    // Reported as soon as it is toggled, apart from the Save button; save_requested does not carry
    // this box.
    connect(m_start_at_login, &QCheckBox::toggled, this, &SettingsRemindersPage::start_at_login_toggled);
    layout->addWidget(m_start_at_login);

    layout->addSpacing(8);
    m_test = new Md3TextButton(QString(), this);
    m_test->setObjectName(QStringLiteral("RemindersTestButton"));
    registry.add_translator(m_test, strings::SETTINGS_REMINDERS_TEST_BUTTON);
    connect(m_test, &QPushButton::clicked, this, [this] {
        // The busy state lasts until set_test_result is called. The old key is dropped along with
        // the text, or a language change during the test would bring the previous result back.
        m_test->set_loading(true);
        m_test_key = nullptr;
        m_test_result->clear();
        Q_EMIT test_notification_requested();
    });
    layout->addWidget(m_test, 0, Qt::AlignLeading);
    m_test_result = registry.note_label(this);
    m_test_result->setObjectName(QStringLiteral("RemindersTestResultLabel"));
    layout->addWidget(m_test_result);

    layout->addSpacing(8);
    m_review = new SettingsReviewSection(registry, this);
    m_review->setObjectName(QStringLiteral("ReviewSettingsSection"));
    layout->addWidget(m_review);
    layout->addStretch(1);

    // Runs before the connections below, so filling the fields one by one does not work out an
    // interval from a half-filled form. The retranslate at the end does it once.
    show_settings(settings);

    connect(m_start, &QTimeEdit::timeChanged, this, &SettingsRemindersPage::update_interval);
    connect(m_end, &QTimeEdit::timeChanged, this, &SettingsRemindersPage::update_interval);
    connect(m_count, &AppleStepper::valueChanged, this, &SettingsRemindersPage::update_interval);
    connect(m_range_start, &QDateEdit::dateChanged, this, &SettingsRemindersPage::update_interval);
    connect(m_range_end, &QDateEdit::dateChanged, this, &SettingsRemindersPage::update_interval);
    // The box changes what the count means and which ends are compared, so both the count texts
    // and the interval are redone.
    connect(m_range, &QCheckBox::toggled, this, [this](bool on) {
        m_range_row->setVisible(on);
        update_count_texts();
        update_interval();
    });
    connect(m_save, &QPushButton::clicked, this, &SettingsRemindersPage::save);

    retranslate();
}

SettingsRemindersPage::~SettingsRemindersPage() = default;

QTimeEdit *SettingsRemindersPage::make_time_edit(const char *name)
{
    auto *edit = new QuarterHourEdit(this);
    edit->setObjectName(QLatin1String(name));
    // Qt reverses the sections of a right-to-left time edit when its format is set (09:00
    // would read 00:09) and keeps them so; times read left to right in every language.
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setDisplayFormat(QLatin1String(TIME_FORMAT));
    edit->setFixedHeight(FIELD_HEIGHT);
    return edit;
}

QDateEdit *SettingsRemindersPage::make_date_edit(const char *name)
{
    // Being a child of the range row, the edit is hidden and shown together with it.
    auto *edit = new QDateEdit(m_range_row);
    edit->setObjectName(QLatin1String(name));
    edit->setLayoutDirection(Qt::LeftToRight); // as the time edits
    edit->setDisplayFormat(QLatin1String(DATE_FORMAT));
    edit->setCalendarPopup(true);
    edit->setFixedHeight(FIELD_HEIGHT);
    return edit;
}

// Equal ends do not count as after. With a date range only the two outer moments are compared, so
// 21:00 to 09:00 passes if the end date is a day later; without one the same times are refused.
bool SettingsRemindersPage::ends_after_start() const
{
    // The scheduler spreads the reminders from the start to the end; a window that
    // wraps past midnight would give none, so it is refused rather than run overnight.
    if (m_range->isChecked())
        return QDateTime(m_range_end->date(), m_end->time()) > QDateTime(m_range_start->date(), m_start->time());
    return m_end->time() > m_start->time();
}

void SettingsRemindersPage::update_count_texts()
{
    // With a date range the count is spread over the whole period, not given per day.
    const bool period = m_range->isChecked();
    m_count_label->setText(
        ls::tr(period ? strings::SETTINGS_REMINDERS_COUNT_TOTAL : strings::SETTINGS_REMINDERS_COUNT));
    m_count->setSuffix(period ? QString() : ls::tr(strings::SETTINGS_REMINDERS_COUNT_SUFFIX));
}

void SettingsRemindersPage::update_interval()
{
    // The error shows here whether or not reminders are switched on, while save refuses such a
    // window only when they are.
    if (!ends_after_start()) {
        m_interval->setText(ls::tr(strings::SETTINGS_REMINDERS_ERR_END));
        return;
    }
    const QString start = time_text(m_start->time());
    const QString end = time_text(m_end->time());
    const int count = m_count->value();
    m_interval->setText(m_range->isChecked()
                            ? reminder_scheduler::period_interval_label(date_text(m_range_start->date()), start,
                                                                        date_text(m_range_end->date()), end, count)
                            : reminder_scheduler::interval_label(start, end, count));
}

void SettingsRemindersPage::retranslate_days()
{
    // The language's own short day names: cutting the full ones leaves non-words in some.
    const QStringList labels = ls::tr_list(strings::REMINDERS_DAY_SHORT_NAMES);
    const QStringList names = ls::tr_list(strings::REMINDERS_DAY_FULL_NAMES);
    for (int i = 0; i < m_days.size(); ++i) {
        QPushButton *day = m_days.at(i);
        // value() gives an empty string for a missing entry, so a list with fewer than seven names
        // leaves a button blank instead of failing on the index.
        day->setText(settings_kit::button_text(labels.value(i)));
        day->setToolTip(names.value(i));
        // A ticked day is drawn bold: the pill is as wide as the bold name needs, so that
        // ticking never cuts a long name ("الأربعاء").
        day->ensurePolished();
        // The font is read after the polish above, because only then does it include what the
        // style sheet sets.
        QFont bold = day->font();
        bold.setWeight(QFont::Bold);
        // Adds 2 * 7 + 4 = 18 px to the bold name: one 40 px wide needs 58, while one of 10 px
        // comes to 28 and stays at the 36 of DAY_SIZE.
        constexpr int PADDING_AND_BORDER = 2 * (6 + 1) + 4;
        day->setMinimumWidth(
            qMax(DAY_SIZE, QFontMetrics(bold).horizontalAdvance(labels.value(i)) + PADDING_AND_BORDER));
    }
}

void SettingsRemindersPage::mirror_fields()
{
    // The window's direction has changed with the language by the time this runs.
    const bool mirrored = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    for (QWidget *field : std::initializer_list<QWidget *>{m_start, m_end, m_range_start, m_range_end,
                                                           m_review->retention_box(), m_review->daily_cap_box()}) {
        // A field without the property reads as false, so in a left-to-right language the first
        // call changes nothing and no field is repolished needlessly.
        if (field->property("mirrored").toBool() == mirrored)
            continue;
        // Set before the repolish, since a style sheet rule that selects on a property is matched
        // again only then.
        field->setProperty("mirrored", mirrored);
        theme::repolish(field);
    }
}

void SettingsRemindersPage::retranslate()
{
    // Needs m_review and the four edits, so retranslate cannot run before the constructor has made
    // them.
    mirror_fields();
    retranslate_days();
    // The registry's translator always puts the per-day text on the count label. After a language
    // change this must run later than SettingsRegistry::retranslate, or the label loses its
    // wording for a date range.
    update_count_texts();
    m_result->setText(m_result_key ? ls::tr(m_result_key) : QString());
    m_test_result->setText(m_test_key ? ls::tr(m_test_key) : QString());
    update_interval();
}

void SettingsRemindersPage::save()
{
    // The fields do not show the stored settings in this state, so saving them would overwrite
    // values the user has never seen.
    if (m_unread)
        return;
    // Reminders that are off schedule nothing, so only a window in use must make sense.
    if (m_enable->isChecked() && !ends_after_start()) {
        m_result_key = strings::SETTINGS_REMINDERS_ERR_END;
        m_result->setText(ls::tr(m_result_key));
        return;
    }
    // Prevents a second save while one is under way. Whoever handles save_requested must answer
    // with set_save_result, after a failure too, as that is what unlocks the button.
    m_save->setEnabled(false);
    m_result_key = strings::SETTINGS_REMINDERS_SAVING;
    m_result->setText(ls::tr(m_result_key));

    // With no day ticked the mask stays 0 and is passed on like any other.
    int mask = 0;
    for (int i = 0; i < m_days.size(); ++i) {
        if (m_days.at(i)->isChecked())
            mask |= ReminderSettings::day_bit(i);
    }
    const bool range = m_range->isChecked();
    // With the range box off neither date is sent, whatever the hidden edits hold, and
    // show_settings takes missing dates as no range.
    const std::optional<QString> start_date = range ? std::optional(date_text(m_range_start->date())) : std::nullopt;
    const std::optional<QString> end_date = range ? std::optional(date_text(m_range_end->date())) : std::nullopt;
    Q_EMIT save_requested(m_enable->isChecked(), time_text(m_start->time()), time_text(m_end->time()), m_count->value(),
                          mask, start_date, end_date);
}

// The stored settings, or the defaults of a user who never saved.
void SettingsRemindersPage::show_settings(const std::optional<ReminderSettings> &settings)
{
    const QDate today = QDate::currentDate();
    m_enable->setChecked(settings && settings->enabled);
    // The default stands in two places: for a user without settings, and as the fallback for a
    // stored time that cannot be read, such as "9.00", which has no colon.
    m_start->setTime(settings ? parse_time(settings->start_time, QTime(9, 0)) : QTime(9, 0));
    m_end->setTime(settings ? parse_time(settings->end_time, QTime(21, 0)) : QTime(21, 0));
    const int mask = settings ? settings->days_of_week : ReminderSettings::ALL_DAYS;
    for (int i = 0; i < m_days.size(); ++i)
        m_days.at(i)->setChecked(ReminderSettings::is_day_active(mask, i));
    m_count->setValue(settings ? settings->count : DEFAULT_COUNT);
    // A range needs both dates. With only one stored the box stays off, though that date still
    // goes into its edit.
    const bool has_range = settings && settings->start_date && settings->end_date;
    m_range->setChecked(has_range);
    // Set directly and not left to the toggled signal, which is not connected during construction
    // and is not sent when the box keeps its state.
    m_range_row->setVisible(has_range);
    m_range_start->setDate(parse_date(settings ? settings->start_date : std::nullopt, today));
    m_range_end->setDate(parse_date(settings ? settings->end_date : std::nullopt, today.addDays(7)));
}

void SettingsRemindersPage::set_inputs_enabled(bool enabled)
{
    // The login box, the test button and the review section are left out: they do not depend on
    // the reminder settings being read.
    for (QWidget *input : std::initializer_list<QWidget *>{m_enable, m_start, m_end, m_count, m_range, m_range_start,
                                                           m_range_end, m_save})
        input->setEnabled(enabled);
    for (QPushButton *day : std::as_const(m_days))
        day->setEnabled(enabled);
}

void SettingsRemindersPage::set_unread()
{
    m_unread = true;
    set_inputs_enabled(false);
    m_result_key = strings::SETTINGS_REMINDERS_UNREAD;
    m_result->setText(ls::tr(m_result_key));
}

void SettingsRemindersPage::set_read(const std::optional<ReminderSettings> &settings)
{
    // Without a set_unread before it the call is ignored, so a late answer cannot overwrite what
    // the user has typed.
    if (!m_unread)
        return;
    m_unread = false;
    set_inputs_enabled(true);
    show_settings(settings);
    m_result_key = nullptr;
    m_result->clear();
    // The signals fire only for fields whose value has changed, so both texts are refreshed
    // explicitly, even if the settings match what the form already showed.
    update_count_texts();
    update_interval();
}

void SettingsRemindersPage::set_save_result(bool ok)
{
    // Unlocked after a failure as well, with the fields as they were, so the user can press Save
    // again.
    m_save->setEnabled(true);
    m_result_key = ok ? strings::SETTINGS_REMINDERS_SAVED : strings::ERR_REMINDER;
    m_result->setText(ls::tr(m_result_key));
}

void SettingsRemindersPage::set_test_result(NotificationAvailability result)
{
    m_test->set_loading(false);
    // A failure says what the notification banner would.
    switch (result) {
    // The switch picks only the key. The text is looked up once below, and again by retranslate.
    case NotificationAvailability::OK:
        m_test_key = strings::SETTINGS_REMINDERS_TEST_SENT;
        break;
    case NotificationAvailability::MISSING_DEPENDENCY:
        m_test_key = strings::NOTIF_BANNER_MSG_MISSING_DEPENDENCY;
        break;
    case NotificationAvailability::SEND_FAILED:
        m_test_key = strings::NOTIF_BANNER_MSG_SEND_FAILED;
        break;
    }
    m_test_result->setText(ls::tr(m_test_key));
}

void SettingsRemindersPage::set_start_at_login(bool on)
{
    // Showing the current state must not look like a click: without the blocker setChecked would
    // emit start_at_login_toggled. Signals resume when the function returns.
    const QSignalBlocker quiet(m_start_at_login);
    m_start_at_login->setChecked(on);
}
