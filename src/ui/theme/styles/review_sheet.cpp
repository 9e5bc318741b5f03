/*
 * Builds the style rules for the review queue line and the review screen, down to its card and
 * grade buttons, as one string. Apart from the queue line's, the selectors start at ReviewView, so
 * they reach only that view and the widgets inside it. Colours and sizes are written in as text,
 * so a changed palette needs a new call. Among the grade buttons, a rule that names a single
 * button carries a second object name and so outranks the shared rule.
 */
#include "theme/styles/review_sheet.h"

namespace theme {

QString review_sheet(const Palette &c)
{
    QString s;
    // The five strings fill %1 to %5 in one call; the integer size needs a call of its own and
    // takes the marker left, %6.
    s += QStringLiteral("QFrame#ReviewQueueLine { background-color: %1; border: 1px solid %2; border-radius: %3; }\n"
                        "QFrame#ReviewQueueLine QLabel#ReviewQueueIcon { color: %4; background: transparent; "
                        "font-size: 18px; }\n"
                        "QFrame#ReviewQueueLine QLabel#ReviewQueueText { color: %5; background: transparent; "
                        "font-size: %6px; font-weight: 600; }\n")
             .arg(c.surface_container_low, c.outline_variant, QLatin1String(SHAPE_LARGE), c.primary, c.on_surface)
             .arg(TS_TITLE_SMALL);
    // The arg calls must follow the marker order, as each fills the lowest one left: two colours
    // for %1 and %2, the heading size for %3, a colour for %4 and the small size for %5.
    s += QStringLiteral("ReviewView#ReviewView { background-color: %1; }\n"
                        "ReviewView QLabel#ReviewHeading { color: %2; background: transparent; font-size: %3px; "
                        "font-weight: 600; }\n"
                        "ReviewView QLabel#ReviewLeft, ReviewView QLabel#ReviewKeysHint { color: %4; "
                        "background: transparent; font-size: %5px; }\n")
             .arg(c.surface, c.on_surface)
             .arg(TS_TITLE_LARGE)
             .arg(c.on_surface_variant)
             .arg(TS_BODY_SMALL);
    // The labels and the notes area are transparent so that the card's own background shows
    // through; the two child steps after the scroll area reach its viewport and the widget inside
    // that. %6 stands in three rules and a single arg call fills them all, so the next size goes
    // to %7.
    s += QStringLiteral("ReviewView QFrame#ReviewCard { background-color: %1; border: 1px solid %2; "
                        "border-radius: %3; }\n"
                        "ReviewView QFrame#ReviewCard QLabel, ReviewView QWidget#ReviewAnswer, "
                        "ReviewView QScrollArea#ReviewNotesScroll, ReviewView QScrollArea#ReviewNotesScroll > QWidget "
                        "> QWidget { background: transparent; }\n"
                        "ReviewView QLabel#ReviewTopic, ReviewView QLabel#ReviewNotesCaption { color: %4; "
                        "font-size: %5px; font-weight: 500; }\n"
                        "ReviewView QLabel#ReviewStepTitle { color: %6; font-size: %7px; font-weight: 600; }\n"
                        "ReviewView QLabel#ReviewPrompt { color: %6; font-size: %8px; }\n"
                        "ReviewView QLabel#ReviewNotes { color: %6; font-size: %9px; }\n")
             .arg(c.surface_container_low, c.outline_variant, QLatin1String(SHAPE_LARGE), c.on_surface_variant)
             .arg(TS_LABEL_MEDIUM)
             .arg(c.on_surface)
             .arg(TS_HEADLINE_SMALL)
             .arg(TS_TITLE_MEDIUM)
             .arg(TS_BODY_MEDIUM);
    s += QStringLiteral("ReviewView QLabel#ReviewDone { color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_TITLE_MEDIUM);
    // Four grades in the colours of how well it went: forgotten to effortless.
    s += QStringLiteral(
             "ReviewView QWidget#ReviewGrades QPushButton { background-color: %1; color: %2; "
             "border: 1px solid %3; border-radius: %4; font-size: %5px; font-weight: 500; padding: 6px 14px; }\n"
             "ReviewView QWidget#ReviewGrades QPushButton:hover { background-color: %6; }\n"
             "ReviewView QWidget#ReviewGrades QPushButton:focus { border: 2px solid %7; }\n"
             "ReviewView QWidget#ReviewGrades QPushButton#ReviewGradeAgain { color: %8; }\n"
             "ReviewView QWidget#ReviewGrades QPushButton#ReviewGradeGood { background-color: %9; color: %10; }\n")
             .arg(c.surface_container_high, c.on_surface, c.outline_variant, QLatin1String(SHAPE_MEDIUM))
             .arg(TS_LABEL_LARGE)
             .arg(c.surface_container_highest, c.primary, c.error, c.primary_container, c.on_primary_container);
    return s;
}

} // namespace theme
