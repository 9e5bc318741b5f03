/*
 * Builds the Qt style rules for the data summary's texts and an import button as one string, with
 * the palette's colours and the type sizes written in as text, so a different palette needs a
 * fresh call.
 */
#include "theme/styles/data_move_sheet.h"

namespace theme {

QString data_move_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("QWidget#DataMoveButtons, QWidget#DataSummaryRows, QWidget#DataSummaryChoice { "
                        "background: transparent; }\n");
    s += QStringLiteral("QLabel#DataSummaryIntro, QLabel#DataSummaryDetail, QLabel#DataSummaryCountHeading, "
                        "QLabel#DataSummarySecondHeading, QLabel#DataSummaryNote { "
                        "color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_BODY_SMALL);
    s += QStringLiteral("QLabel#DataSummaryLabel, QLabel#DataSummaryCount, QLabel#DataSummarySecondCount, "
                        "QWidget#DataSummaryChoice QRadioButton { color: %1; background: transparent; "
                        "font-size: %2px; }\n")
             .arg(c.on_surface)
             .arg(TS_BODY_MEDIUM);
    // Adds weight alone: colour and size come from the rule above, and DataSummarySecondCount does
    // not get it.
    s += QStringLiteral("QLabel#DataSummaryCount { font-weight: 500; }\n");
    // Each arg call fills the lowest markers still open: three strings take %1 to %3, the integer
    // size takes %4 and the last three strings take %5 to %7. SHAPE_LARGE must carry its own unit,
    // since no px follows %3.
    s += QStringLiteral("TopicListWidget QPushButton#ImportChecklistFab { background-color: %1; color: %2; "
                        "border: none; border-radius: %3; font-size: %4px; }\n"
                        "TopicListWidget QPushButton#ImportChecklistFab:hover { background-color: %5; }\n"
                        "TopicListWidget QPushButton#ImportChecklistFab:pressed { background-color: %6; }\n"
                        "TopicListWidget QPushButton#ImportChecklistFab:disabled { color: %7; }\n")
             .arg(c.secondary_container, c.on_secondary_container, QLatin1String(SHAPE_LARGE))
             .arg(TS_TITLE_LARGE)
             .arg(c.secondary_container_hover, c.secondary_container_pressed, c.on_surface_variant);
    return s;
}

} // namespace theme
