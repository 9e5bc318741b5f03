#pragma once

#include "tip.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

// The built-in tips catalogue (English texts, not translated).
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

} // namespace tips
