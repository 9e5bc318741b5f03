#include "tips_catalogue.h"

#include <algorithm>

namespace tips {

const QList<TipCategory> &TIP_CATEGORIES()
{
    static const QList<TipCategory> list{
        {QStringLiteral("getting_started"), QStringLiteral("Getting Started")},
        {QStringLiteral("notifications"), QStringLiteral("Notifications & Reminders")},
        {QStringLiteral("sync_search"), QStringLiteral("Sync & Search")},
    };
    return list;
}

const QList<Tip> &TIPS()
{
    static const QList<Tip> list{
        {QStringLiteral("build_roadmap"), QStringLiteral("getting_started"), QStringLiteral("Build your roadmap"),
         QStringLiteral("Create a topic, then add roadmap items in the order you want to learn "
                        "them. Reorder them anytime.")},
        {QStringLiteral("daily_time_budget"), QStringLiteral("getting_started"),
         QStringLiteral("Set a daily time budget"),
         QStringLiteral("Give each topic a minutes-per-day target so you can see how much "
                        "you're actually getting done.")},
        {QStringLiteral("track_progress"), QStringLiteral("getting_started"), QStringLiteral("Track your progress"),
         QStringLiteral("Mark items as read to fill in the topic's progress bar \u2014 it "
                        "updates automatically as you go.")},
        {QStringLiteral("comprehension_tasks"), QStringLiteral("getting_started"), QStringLiteral("Test yourself"),
         QStringLiteral("Some items include a quick comprehension task \u2014 answer it before "
                        "marking the item done to make sure it stuck.")},
        {QStringLiteral("repeat_until_ack"), QStringLiteral("notifications"),
         QStringLiteral("Reminders repeat until you respond"),
         QStringLiteral("A notification keeps firing until you open the item and mark it read "
                        "\u2014 it won't just fade away.")},
        {QStringLiteral("search_everywhere"), QStringLiteral("sync_search"), QStringLiteral("Find anything fast"),
         QStringLiteral("Press Ctrl+K (Cmd+K on macOS) to open Spotlight search and jump "
                        "straight to any topic or item.")},
        {QStringLiteral("export_progress"), QStringLiteral("sync_search"), QStringLiteral("Export your progress"),
         QStringLiteral("Grab a copy of your progress anytime from Settings.")},
    };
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
    for (const TipCategory &category : TIP_CATEGORIES())
        groups.emplace_back(category.slug, QList<Tip>{});
    for (const Tip &tip : catalogue) {
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto &entry) { return entry.first == tip.category; });
        if (group == groups.end())
            group = groups.emplace(groups.end(), tip.category, QList<Tip>{});
        group->second.append(tip);
    }
    return groups;
}

TipGroups tips_by_category()
{
    return tips_by_category(TIPS());
}

} // namespace tips
