/*
 * Carries the user's reminder settings by two separate routes. save() puts them in the session
 * store, records one row change in the outbox, then emits the signal and calls the callback, all
 * without waiting for the backend. store() goes straight to the repository and returns the row
 * that comes back, touching neither the session store nor the outbox.
 */
#include "actions/reminder_settings_actions.h"

#include "repository.h"
#include "session/session_backend.h"
#include "session_store.h"
#include "sync/session_outbox.h"

#include <QPointer>

#include <stdexcept>

namespace {

// An unset date goes out as an explicit JSON null, so the change still names the column and a
// cleared date replaces the earlier one.
QJsonValue or_null(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

ReminderSettingsActions::ReminderSettingsActions(SessionStore *store, SessionOutbox *outbox, QObject *parent)
    : QObject(parent), m_store(store), m_outbox(outbox)
{}

ReminderSettingsActions::~ReminderSettingsActions() = default;

ReminderSettings ReminderSettingsActions::store(const ReminderSettings &settings)
{
    const std::optional<ReminderSettings> stored =
        repository::upsert_reminder_settings(settings.enabled, settings.start_time, settings.end_time, settings.count,
                                             settings.days_of_week, settings.start_date, settings.end_date);
    // No row back raises an exception instead of returning the caller's own values, so callers
    // must be ready to catch it.
    if (!stored)
        throw std::runtime_error("the saved reminder settings could not be read back");
    return *stored;
}

void ReminderSettingsActions::save(const ReminderSettings &settings, QObject *context,
                                   std::function<void(bool stored)> done)
{
    // Taken before anything is announced: a slot run by the store or by saved() may delete the
    // context, and the callback is then skipped. A null context skips it too.
    QPointer<QObject> listener(context);
    ReminderSettings shown = settings;
    // The id comes from the settings already in the store, if there are any; otherwise the
    // caller's id stays. It is not sent, because the row is matched by user_id.
    if (const std::optional<ReminderSettings> &known = m_store->reminder_settings())
        shown.id = known->id;
    const QString user_id = m_store->user() ? m_store->user()->id : session_backend::user_id();
    m_store->set_reminder_settings(shown);
    m_outbox->record({offline::upsert_row(QStringLiteral("reminder_settings"), {{QStringLiteral("user_id"), user_id}},
                                          {{QStringLiteral("enabled"), settings.enabled},
                                           {QStringLiteral("start_time"), settings.start_time},
                                           {QStringLiteral("end_time"), settings.end_time},
                                           {QStringLiteral("count"), settings.count},
                                           {QStringLiteral("days_of_week"), settings.days_of_week},
                                           {QStringLiteral("start_date"), or_null(settings.start_date)},
                                           {QStringLiteral("end_date"), or_null(settings.end_date)}})});
    Q_EMIT saved(shown);
    if (listener && done)
        done(true);
}
