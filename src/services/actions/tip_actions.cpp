#include "actions/tip_actions.h"

#include "async/async_task.h"
#include "log.h"
#include "repository.h"
#include "session_store.h"

#include <QCoreApplication>

#include <exception>

TipActions::TipActions(SessionStore *store, QObject *parent) : QObject(parent), m_store(store) {}

TipActions::~TipActions() = default;

void TipActions::dismiss(const QString &tip_id)
{
    if (m_store->dismissed_tip_ids().contains(tip_id))
        return;
    QSet<QString> dismissed = m_store->dismissed_tip_ids();
    dismissed.insert(tip_id);
    m_store->set_dismissed_tip_ids(dismissed);
    // The application is the context: the write and its report outlive the session that
    // asked for it, as the dismissal is the user's wherever it shows.
    async::write(
        QCoreApplication::instance(), [tip_id] { repository::dismiss_tip(tip_id); }, [] {},
        [tip_id](const std::exception_ptr &error) {
            qCWarning(lc_ui, "Dismissing the tip %s was not stored: %s", qUtf8Printable(tip_id),
                      logging::what(error).constData());
        });
}
