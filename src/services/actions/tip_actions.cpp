/*
 * Adds a tip to the store's set of dismissed ids, then records an upsert that pairs the user with
 * the tip. A tip already in the set is left alone, so dismissing it twice records one row.
 */
#include "actions/tip_actions.h"

#include "session/session_backend.h"
#include "session_store.h"
#include "sync/session_outbox.h"

TipActions::TipActions(SessionStore *store, SessionOutbox *outbox, QObject *parent)
    : QObject(parent), m_store(store), m_outbox(outbox)
{}

TipActions::~TipActions() = default;

void TipActions::dismiss(const QString &tip_id)
{
    if (m_store->dismissed_tip_ids().contains(tip_id))
        return;
    QSet<QString> dismissed = m_store->dismissed_tip_ids();
    dismissed.insert(tip_id);
    m_store->set_dismissed_tip_ids(dismissed);
    // The row has to name its user, so the session backend supplies the id while the store holds
    // no user.
    const QString user_id = m_store->user() ? m_store->user()->id : session_backend::user_id();
    m_outbox->record(
        {offline::upsert_row(QStringLiteral("dismissed_tips"),
                             {{QStringLiteral("user_id"), user_id}, {QStringLiteral("tip_id"), tip_id}}, {})});
}
