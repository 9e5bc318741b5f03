#include "tips/tip_dismissals.h"

#include "async/async_task.h"
#include "log.h"
#include "repository.h"

#include <QCoreApplication>

namespace tips {

QSet<QString> dismissed_tip_ids()
{
    try {
        return repository::get_dismissed_tip_ids();
    } catch (...) {
        // Every tip counts as new: nothing worse than seeing one again.
        qCWarning(lc_ui, "The dismissed tips could not be read: %s", logging::what().constData());
        return {};
    }
}

void dismiss_tip(const QString &tip_id)
{
    try {
        repository::dismiss_tip(tip_id);
    } catch (...) {
        qCWarning(lc_ui, "Dismissing the tip %s was not stored: %s", qUtf8Printable(tip_id),
                  logging::what().constData());
    }
}

void dismiss_tip_in_background(const QString &tip_id)
{
    // The application is the context: the write and its report outlive the widget
    // that asked for it.
    async::write(
        QCoreApplication::instance(), [tip_id] { repository::dismiss_tip(tip_id); }, [] {},
        [tip_id](const std::exception_ptr &error) {
            qCWarning(lc_ui, "Dismissing the tip %s was not stored: %s", qUtf8Printable(tip_id),
                      logging::what(error).constData());
        });
}

} // namespace tips
