#pragma once

#include "reminder_settings.h"
#include "theme/theme.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class DialogTitleBar;
class QButtonGroup;
class QPushButton;
class QStackedWidget;
class SettingsAppearancePage;
class SettingsDataPage;
class SettingsLanguagePage;
class SettingsRegistry;
class SettingsRemindersPage;
class SettingsUpdatesPage;

// The application's one settings window: a frameless modal card whose pill-shaped
// segmented control switches between Appearance, Data, Reminders, Updates and
// Language. Everything takes effect as the user acts (theme and language at once,
// reminders on Save); it closes only by its close light or Escape.
//
// It stores nothing on its own, neither preferences nor the user's data: reminders leave
// through reminder_settings_saved, and the receiver answers with set_reminders_save_result;
// every page asks for its work (a theme, a language, an export, a check) through its own
// signals, which the settings controller serves.
class SettingsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDialog)
public:
    // Section indices: the order of the segments and of the pages.
    static constexpr int SECTION_APPEARANCE = 0;
    static constexpr int SECTION_DATA = 1;
    static constexpr int SECTION_REMINDERS = 2;
    static constexpr int SECTION_UPDATES = 3;
    static constexpr int SECTION_LANGUAGE = 4;
    static constexpr int SECTION_COUNT = 5;

    static constexpr int WIDTH = 520;

    // `last_sync_at` is an ISO-8601 date-time and `last_sync_device` a device name, both
    // from the user's profile; `reminder_settings` the user's stored policy. An
    // `initial_section` out of range opens Appearance.
    explicit SettingsDialog(int initial_section = SECTION_APPEARANCE,
                            const std::optional<QString> &last_sync_at = std::nullopt,
                            const std::optional<QString> &last_sync_device = std::nullopt,
                            const std::optional<ReminderSettings> &reminder_settings = std::nullopt,
                            QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // The outcome of the save that reminder_settings_saved asked for.
    void set_reminders_save_result(bool ok);

    int current_section() const;
    QPushButton *segment_button(int section) const;
    DialogTitleBar *title_bar() const { return m_title_bar; }

    SettingsAppearancePage *appearance_page() const { return m_appearance; }
    SettingsDataPage *data_page() const { return m_data; }
    SettingsRemindersPage *reminders_page() const { return m_reminders; }
    SettingsUpdatesPage *updates_page() const { return m_updates; }
    SettingsLanguagePage *language_page() const { return m_language; }

Q_SIGNALS:
    // Times as "HH:MM", the weekday mask with bit 0 Monday, and both dates
    // ("YYYY-MM-DD") or neither.
    void reminder_settings_saved(bool enabled, const QString &start_time, const QString &end_time, int count,
                                 int days_of_week, const std::optional<QString> &start_date,
                                 const std::optional<QString> &end_date);

protected:
    // The section shown is where the keyboard starts (its buttons are one Tab stop).
    void showEvent(QShowEvent *event) override;

private:
    QWidget *build_segments(int initial_section);
    void retranslate();

    std::unique_ptr<SettingsRegistry> m_registry;
    DialogTitleBar *m_title_bar = nullptr;
    QButtonGroup *m_segments = nullptr;
    QStackedWidget *m_stack = nullptr;
    SettingsAppearancePage *m_appearance = nullptr;
    SettingsDataPage *m_data = nullptr;
    SettingsRemindersPage *m_reminders = nullptr;
    SettingsUpdatesPage *m_updates = nullptr;
    SettingsLanguagePage *m_language = nullptr;
};
