/*
 * Fills a fixed set of Qt style sheet rules with the colours of a palette and the theme's shape
 * and type-size constants, and returns them as one string. Nothing is applied to a widget here,
 * and the colours end up as plain text, so a change of palette needs a new call. Selectors go by
 * class name and object name: renaming a widget drops its rules without any error.
 */
#include "theme/styles/pace_sheet.h"

namespace theme {

QString pace_sheet(const Palette &c)
{
    QString s;
    // The shape constant goes in with no px after %3, so it has to carry its own unit; the TS_
    // sizes are plain numbers and get their px from the template.
    s += QStringLiteral("PaceStrip QFrame#TodayCard, PaceStrip QFrame#ActivityCard { background-color: %1; "
                        "border: 1px solid %2; border-radius: %3; }\n")
             .arg(c.surface_container_low, c.outline_variant, QLatin1String(SHAPE_LARGE));
    s += QStringLiteral("PaceStrip QLabel#TodayTitle, PaceStrip QLabel#ActivityTitle { color: %1; "
                        "background: transparent; font-size: %2px; font-weight: 600; }\n")
             .arg(c.on_surface)
             .arg(TS_TITLE_SMALL);
    s += QStringLiteral("PaceStrip QWidget#TodayTopic { background: transparent; }\n");
    s += QStringLiteral("PaceStrip #TodayTopicDot { font-size: 11px; background: transparent; }\n"
                        "PaceStrip QLabel#TodayTopicName { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 600; }\n")
             .arg(c.on_surface)
             .arg(TS_BODY_MEDIUM);
    s += QStringLiteral("PaceStrip QLabel#TodayTopicMinutes, PaceStrip QLabel#TodayItemMinutes, "
                        "PaceStrip QLabel#StreakLabel { color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_BODY_SMALL);
    // Every .arg() fills the lowest marker still open, so the chain must run in marker order: text
    // colour, size, then the done colour.
    s += QStringLiteral("PaceStrip QLabel#TodayItemTitle { color: %1; background: transparent; font-size: %2px; }\n"
                        "PaceStrip QLabel#TodayItemTitle[done=\"true\"] { color: %3; }\n")
             .arg(c.on_surface)
             .arg(TS_BODY_MEDIUM)
             .arg(c.on_surface_variant);
    s += QStringLiteral("PaceStrip QProgressBar#TodayBar { background-color: %1; border: none; border-radius: 2px; }\n"
                        "PaceStrip QProgressBar#TodayBar::chunk { background-color: %2; border-radius: 2px; }\n")
             .arg(c.surface_container_highest, c.primary);
    s += QStringLiteral("PaceStrip QPushButton#TodaySetBudget { color: %1; background: transparent; border: none; "
                        "font-size: %2px; font-weight: 500; padding: 4px 0px; }\n"
                        "PaceStrip QPushButton#TodaySetBudget:hover { text-decoration: underline; }\n")
             .arg(c.primary)
             .arg(TS_BODY_MEDIUM);
    // There is no PaceStrip in front of this selector, so the row is matched under any parent.
    s += QStringLiteral("QWidget#TopicBudgetRow { background: transparent; }\n");
    s += QStringLiteral("ItemsPanel QLabel#TopicPaceLabel { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 500; }\n")
             .arg(c.on_surface)
             .arg(TS_LABEL_LARGE);
    return s;
}

} // namespace theme
