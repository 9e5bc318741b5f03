#pragma once

#include "update/update_service.h"

#include <QString>
#include <QVariantHash>
#include <QWidget>

#include <functional>
#include <optional>

class Md3FilledButton;
class QLabel;
class SettingsRegistry;

// The settings page showing the running version and the last update check, checking
// on demand and, where this installation can replace itself, downloading, installing
// and restarting with one button. The check and the install run in the background with
// their button busy; closing the dialog lets them finish unheard (an install then takes
// effect at the next start).
class SettingsUpdatesPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsUpdatesPage)
public:
    // The preferences key and the form of its value ("2025-03-07 14:03 UTC").
    static constexpr char LAST_CHECK_KEY[] = "last_update_check";
    static constexpr char LAST_CHECK_FORMAT[] = "yyyy-MM-dd HH:mm 'UTC'";

    explicit SettingsUpdatesPage(SettingsRegistry &registry, QWidget *parent = nullptr);
    ~SettingsUpdatesPage() override;

    // What runs after a successful install; update_service::restart_app (which ends
    // this process) unless a test puts something else here.
    void set_restart_for_testing(std::function<void()> restart);

    void check_now();
    void update_and_restart();
    void retranslate();

    bool is_checking() const { return m_checking; }
    bool is_updating() const { return m_updating; }
    std::optional<UpdateResult> pending_result() const { return m_pending; }
    QLabel *version_label() const { return m_version; }
    QLabel *last_checked_label() const { return m_last_checked; }
    Md3FilledButton *check_button() const { return m_check; }
    QLabel *result_label() const { return m_result; }
    Md3FilledButton *update_button() const { return m_update; }

private:
    void on_checked(const std::optional<UpdateResult> &result, bool in_place);
    void on_update_failed();
    void show_result();

    bool m_checking = false;
    bool m_updating = false;
    const char *m_result_key = nullptr;
    QVariantHash m_result_args;
    std::optional<UpdateResult> m_pending;
    std::function<void()> m_restart;

    QLabel *m_version;
    QLabel *m_last_checked;
    Md3FilledButton *m_check;
    QLabel *m_result;
    Md3FilledButton *m_update;
};
