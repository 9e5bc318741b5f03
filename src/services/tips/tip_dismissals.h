#pragma once

#include <QSet>
#include <QString>

// The tips the signed-in user has dismissed, stored in the backend.
namespace tips {

// The ids the signed-in user has dismissed. Best effort: any failure (nobody signed in,
// backend unreachable) gives the empty set, so every tip counts as new.
QSet<QString> dismissed_tip_ids();

// Records a dismissal for the signed-in user. Best effort: a failure leaves one warning
// line and the tip simply shows as new again the next time the ids are read.
void dismiss_tip(const QString &tip_id);

} // namespace tips
