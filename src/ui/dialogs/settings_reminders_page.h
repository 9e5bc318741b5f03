#pragma once

#include "notification_availability.h"
#include "reminder_settings.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AppleStepper;
class SettingsReviewSection;
class Md3FilledButton;
class Md3TextButton;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class SettingsRegistry;

// The settings page editing the user's reminder policy: on or off, the daily window,
// the weekdays, how many reminders (per day, or in the whole period with a date range)
// and an optional date range. A label shows the resulting spacing while the user edits,
// or that the end is not after the start; Save refuses such a window while reminders
// are on. Save writes nothing itself: it emits save_requested and waits for
// set_save_result. "Send a test notification" likewise asks and waits for
// set_test_result, which it shows below the button.
class SettingsRemindersPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsRemindersPage)
public:
    static constexpr int DEFAULT_COUNT = 6;
    static constexpr int MAX_COUNT = 24;

    SettingsRemindersPage(SettingsRegistry &registry, const std::optional<ReminderSettings> &settings,
                          QWidget *parent = nullptr);
    ~SettingsRemindersPage() override;

    // Re-enables Save and tells the outcome.
    void set_save_result(bool ok);
    // The stored settings could not be read: the page says so and offers nothing to edit
    // or save, since saving what it shows would replace them with the defaults.
    void set_unread();
    // The session's data arrived while the page was open: shows the stored settings (or the
    // defaults of a user who never saved) and makes them editable again. Only after set_unread.
    void set_read(const std::optional<ReminderSettings> &settings);
    bool is_unread() const { return m_unread; }
    void save();
    void retranslate();

    QCheckBox *enable_box() const { return m_enable; }
    QTimeEdit *start_edit() const { return m_start; }
    QTimeEdit *end_edit() const { return m_end; }
    const QList<QPushButton *> &day_buttons() const { return m_days; }
    QLabel *count_label() const { return m_count_label; }
    AppleStepper *count_stepper() const { return m_count; }
    SettingsReviewSection *review_section() const { return m_review; }
    QLabel *interval_label() const { return m_interval; }
    QCheckBox *range_box() const { return m_range; }
    QWidget *range_row() const { return m_range_row; }
    QDateEdit *range_start_edit() const { return m_range_start; }
    QDateEdit *range_end_edit() const { return m_range_end; }
    Md3FilledButton *save_button() const { return m_save; }
    QLabel *result_label() const { return m_result; }

    // Start at login: a switch of this machine, applied at once (no Save); the page only
    // shows it and asks for changes.
    void set_start_at_login(bool on);
    QCheckBox *start_at_login_box() const { return m_start_at_login; }

    // Ends the test button's busy state and tells what the test found.
    void set_test_result(NotificationAvailability result);
    Md3TextButton *test_button() const { return m_test; }
    QLabel *test_result_label() const { return m_test_result; }

Q_SIGNALS:
    void save_requested(bool enabled, const QString &start_time, const QString &end_time, int count, int days_of_week,
                        const std::optional<QString> &start_date, const std::optional<QString> &end_date);
    void start_at_login_toggled(bool on);
    void test_notification_requested();

private:
    QTimeEdit *make_time_edit(const char *name);
    QDateEdit *make_date_edit(const char *name);
    // Whether the end (time, or date and time with a range) is after the start.
    bool ends_after_start() const;
    void update_count_texts();
    // Puts the time and date fields' arrows at the leading edge of the window's direction.
    void mirror_fields();
    void update_interval();
    void show_settings(const std::optional<ReminderSettings> &settings);
    void set_inputs_enabled(bool enabled);
    void retranslate_days();

    const char *m_result_key = nullptr;
    const char *m_test_key = nullptr;
    bool m_unread = false;

    QCheckBox *m_enable;
    QTimeEdit *m_start;
    QTimeEdit *m_end;
    QList<QPushButton *> m_days;
    QLabel *m_count_label;
    AppleStepper *m_count;
    SettingsReviewSection *m_review;
    QLabel *m_interval;
    QCheckBox *m_range;
    QWidget *m_range_row;
    QDateEdit *m_range_start;
    QDateEdit *m_range_end;
    Md3FilledButton *m_save;
    QLabel *m_result;
    QCheckBox *m_start_at_login;
    Md3TextButton *m_test;
    QLabel *m_test_result;
};
