#include "tips/tip_dismissals.h"

#include "async/async_task.h"
#include "repository.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lc_tips, "trailwright.ui.tips")

} // namespace

namespace tips {

QSet<QString> dismissed_tip_ids()
{
    try {
        return repository::get_dismissed_tip_ids();
    } catch (...) {
        return {};
    }
}

void dismiss_tip(const QString &tip_id)
{
    try {
        repository::dismiss_tip(tip_id);
    } catch (...) {
    }
}

void dismiss_tip_in_background(const QString &tip_id)
{
    // The application is the context: the write and its report outlive the widget
    // that asked for it.
    async::write(
        QCoreApplication::instance(), [tip_id] { repository::dismiss_tip(tip_id); }, [] {},
        [tip_id](const std::exception_ptr &error) {
            qCWarning(lc_tips, "Dismissing the tip %s was not stored: %s", qUtf8Printable(tip_id),
                      qUtf8Printable(async::message(error)));
        });
}

} // namespace tips
