#include "tips/tip_dismissals.h"

#include "log.h"
#include "repository.h"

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

} // namespace tips
