#pragma once

#include "models/tip.h"

#include <QList>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

// The built-in tips catalogue (English texts, not translated) and the user's dismissals.
namespace tips {

struct TipCategory
{
    QString slug;
    QString heading;
};

// The tip categories in display order.
const QList<TipCategory> &TIP_CATEGORIES();
// The catalogue, in display order.
const QList<Tip> &TIPS();
// The heading of a category slug; the slug itself for one that is not listed.
QString category_heading(const QString &slug);

// Category slug → its tips, in the order of TIP_CATEGORIES(); a tip whose category is
// not listed opens a new entry at the end.
using TipGroups = std::vector<std::pair<QString, QList<Tip>>>;
TipGroups tips_by_category();
TipGroups tips_by_category(const QList<Tip> &catalogue);

// The ids the signed-in user has dismissed. Best effort: any failure (nobody signed in,
// backend unreachable) gives the empty set, so every tip counts as new.
QSet<QString> dismissed_tip_ids();

// Records a dismissal for the signed-in user. Best effort: failures are swallowed and
// the tip simply shows as new again the next time the ids are read.
void dismiss_tip(const QString &tip_id);

// dismiss_tip in the background, in order with the user's other writes; a failure leaves
// one warning line. Returns at once.
void dismiss_tip_in_background(const QString &tip_id);

} // namespace tips
