#pragma once

#include "reminder_settings.h"

#include <QObject>

#include <functional>

class ActionErrors;
class SessionStore;

// Saves the user's reminder settings. The settings page waits for the answer, so the
// store takes the settings once the backend has stored them; the reminders follow the
// store from there. A refused save is reported once through `errors`.
class ReminderSettingsActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderSettingsActions)
public:
    ReminderSettingsActions(SessionStore *store, ActionErrors *errors, QObject *parent = nullptr);
    ~ReminderSettingsActions() override;

    // Stores the seven values unchanged through the writes lane; `done` hears whether
    // they were stored, on `context` while that lives.
    void save(const ReminderSettings &settings, QObject *context, std::function<void(bool stored)> done);

    // Stores the settings and reads back what the backend holds. Blocking: a job's work.
    static ReminderSettings store(const ReminderSettings &settings);

Q_SIGNALS:
    // The backend stored these settings (after the store took them).
    void saved(const ReminderSettings &stored);

private:
    SessionStore *m_store;
    ActionErrors *m_errors;
};
