#pragma once

#include "reminder_settings.h"

#include <QObject>

#include <functional>

class SessionOutbox;
class SessionStore;

// Saves the user's reminder settings: the store takes them at once (the reminders follow
// the store from there) and they go to the outbox (see SessionOutbox).
class ReminderSettingsActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderSettingsActions)
public:
    ReminderSettingsActions(SessionStore *store, SessionOutbox *outbox, QObject *parent = nullptr);
    ~ReminderSettingsActions() override;

    // Keeps the seven values unchanged; `done` hears that they are kept (on this device,
    // to be sent), on `context` while that lives.
    void save(const ReminderSettings &settings, QObject *context, std::function<void(bool stored)> done);

    // Stores the settings and reads back what the backend holds. Blocking: a job's work.
    static ReminderSettings store(const ReminderSettings &settings);

Q_SIGNALS:
    // The settings are these now (after the store took them).
    void saved(const ReminderSettings &stored);

private:
    SessionStore *m_store;
    SessionOutbox *m_outbox;
};
