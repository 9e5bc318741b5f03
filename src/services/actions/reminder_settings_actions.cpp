#include "actions/reminder_settings_actions.h"

#include "actions/action_errors.h"
#include "async/async_task.h"
#include "log.h"
#include "repository.h"
#include "session_store.h"
#include "string_keys.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

ReminderSettingsActions::ReminderSettingsActions(SessionStore *store, ActionErrors *errors, QObject *parent)
    : QObject(parent), m_store(store), m_errors(errors)
{}

ReminderSettingsActions::~ReminderSettingsActions() = default;

ReminderSettings ReminderSettingsActions::store(const ReminderSettings &settings)
{
    const std::optional<ReminderSettings> stored =
        repository::upsert_reminder_settings(settings.enabled, settings.start_time, settings.end_time, settings.count,
                                             settings.days_of_week, settings.start_date, settings.end_date);
    if (!stored)
        throw std::runtime_error("the saved reminder settings could not be read back");
    return *stored;
}

void ReminderSettingsActions::save(const ReminderSettings &settings, QObject *context,
                                   std::function<void(bool stored)> done)
{
    QPointer<QObject> listener(context);
    const auto tell = [listener, done](bool stored) {
        if (listener && done)
            done(stored);
    };
    m_store->begin_write();
    async::write(
        this, [settings] { return store(settings); },
        [this, tell](const ReminderSettings &stored) {
            m_store->set_reminder_settings(stored);
            Q_EMIT saved(stored);
            tell(true);
        },
        [this, tell](std::exception_ptr error) {
            qCWarning(lc_db, "The reminder settings could not be saved: %s", logging::what(error).constData());
            m_errors->report(strings::ERR_REMINDER);
            tell(false);
        });
}
