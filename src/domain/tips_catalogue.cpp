/*
 * Turns two constant tables of keys into the tips and category headings of the active language,
 * and groups tips by category. The tables hold only slugs, ids and text keys; each call translates
 * them afresh, so a result kept across a language switch keeps its old texts. Grouping starts from
 * the category table and files each tip under its slug.
 */
#include "tips_catalogue.h"

#include "locale_service.h"
#include "string_keys.h"

#include <algorithm>

namespace tips {

namespace {

struct CategoryEntry
{
    const char *slug;
    const char *heading_key;
};

struct TipEntry
{
    const char *id;
    const char *category;
    const char *title_key;
    const char *body_key;
};

constexpr CategoryEntry CATEGORY_TABLE[] = {
    {"getting_started", strings::TIP_CATEGORY_GETTING_STARTED},
    {"notifications", strings::TIP_CATEGORY_NOTIFICATIONS},
    {"sync_search", strings::TIP_CATEGORY_SYNC_SEARCH},
};

// A category must repeat a slug of CATEGORY_TABLE exactly, or its tips open a group of their own
// at the end.
constexpr TipEntry TIP_TABLE[] = {
    {"build_roadmap", "getting_started", strings::TIP_BUILD_ROADMAP_TITLE, strings::TIP_BUILD_ROADMAP_BODY},
    {"daily_time_budget", "getting_started", strings::TIP_DAILY_TIME_BUDGET_TITLE, strings::TIP_DAILY_TIME_BUDGET_BODY},
    {"track_progress", "getting_started", strings::TIP_TRACK_PROGRESS_TITLE, strings::TIP_TRACK_PROGRESS_BODY},
    {"comprehension_tasks", "getting_started", strings::TIP_COMPREHENSION_TASKS_TITLE,
     strings::TIP_COMPREHENSION_TASKS_BODY},
    {"keyboard", "getting_started", strings::TIP_KEYBOARD_TITLE, strings::TIP_KEYBOARD_BODY},
    {"repeat_until_ack", "notifications", strings::TIP_REPEAT_UNTIL_ACK_TITLE, strings::TIP_REPEAT_UNTIL_ACK_BODY},
    {"search_everywhere", "sync_search", strings::TIP_SEARCH_EVERYWHERE_TITLE, strings::TIP_SEARCH_EVERYWHERE_BODY},
    {"export_progress", "sync_search", strings::TIP_EXPORT_PROGRESS_TITLE, strings::TIP_EXPORT_PROGRESS_BODY},
    {"shortcuts", "getting_started", strings::TIP_SHORTCUTS_TITLE, strings::TIP_SHORTCUTS_BODY},
};

} // namespace

QList<TipCategory> TIP_CATEGORIES()
{
    QList<TipCategory> list;
    for (const CategoryEntry &entry : CATEGORY_TABLE)
        list.append({QLatin1String(entry.slug), locale_service::tr(entry.heading_key)});
    return list;
}

QList<Tip> TIPS()
{
    QList<Tip> list;
    for (const TipEntry &entry : TIP_TABLE) {
        list.append({QLatin1String(entry.id), QLatin1String(entry.category), locale_service::tr(entry.title_key),
                     locale_service::tr(entry.body_key)});
    }
    return list;
}

QString category_heading(const QString &slug)
{
    for (const TipCategory &category : TIP_CATEGORIES()) {
        if (category.slug == slug)
            return category.heading;
    }
    return slug;
}
TipGroups tips_by_category(const QList<Tip> &catalogue)
{
    TipGroups groups;
    // Listed categories are seeded first, which fixes their order and leaves one without tips
    // present with an empty list.
    for (const TipCategory &category : TIP_CATEGORIES())
        groups.emplace_back(category.slug, QList<Tip>{});
    for (const Tip &tip : catalogue) {
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto &entry) { return entry.first == tip.category; });
        // emplace may move the vector's storage, so group takes the iterator it returns; the next
        // tip with that slug finds this entry.
        if (group == groups.end())
            group = groups.emplace(groups.end(), tip.category, QList<Tip>{});
        // Order within a group is catalogue order: shortcuts, last in TIP_TABLE, becomes the sixth
        // tip of getting_started.
        group->second.append(tip);
    }
    return groups;
}

TipGroups tips_by_category()
{
    return tips_by_category(TIPS());
}

} // namespace tips
