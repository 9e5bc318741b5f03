#pragma once

#include "tip.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

// The built-in tips catalogue. Titles, bodies and headings are read in the current
// language on every call; ids and category slugs never change.
namespace tips {

struct TipCategory
{
    QString slug;
    QString heading;
};

// The tip that advertises daily time budgets: it leads to where one is set.
inline constexpr char DAILY_TIME_BUDGET_TIP[] = "daily_time_budget";

// The tip categories in display order.
QList<TipCategory> TIP_CATEGORIES();
// The catalogue, in display order.
QList<Tip> TIPS();
// The heading of a category slug; the slug itself for one that is not listed.
QString category_heading(const QString &slug);

// Category slug → its tips, in the order of TIP_CATEGORIES(); a tip whose category is
// not listed opens a new entry at the end.
using TipGroups = std::vector<std::pair<QString, QList<Tip>>>;
TipGroups tips_by_category();
TipGroups tips_by_category(const QList<Tip> &catalogue);

} // namespace tips
