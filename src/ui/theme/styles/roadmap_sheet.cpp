/*
 * Builds the style rules for the items panel, its cards and the two row menus. roadmap_sheet joins
 * three strings, each made by a helper that fills numbered markers with palette colours, sizes and
 * radii. The three parts select different widgets, so the order of joining decides nothing; within
 * a part it can, as the later of two rules of equal weight wins. The done look hangs on a dynamic
 * property, and Qt shows a change of it only once the widget is polished again.
 */
#include "theme/styles/roadmap_sheet.h"

namespace theme {

namespace {

QString card_rules(const Palette &c)
{
    // A done card under the pointer matches all three rules below and ends with
    // surface_container_low, the hover background. border-color recolours the 1px line and leaves
    // its width and style alone.
    QString s;
    // Later rules of the same weight win: the done background, then the hover one.
    s += QStringLiteral("ItemCard#ItemCard { background-color: %1; border: 1px solid %2; border-radius: %3; }\n"
                        "ItemCard#ItemCard[done=\"true\"] { background-color: %4; }\n"
                        "ItemCard#ItemCard:hover { background-color: %5; border-color: %6; }\n")
             .arg(c.surface, c.outline_variant, QLatin1String(SHAPE_MEDIUM), c.surface_container,
                  c.surface_container_low, c.on_surface_variant);
    s += QStringLiteral("ItemCard AppleCheckCircle { background: transparent; }\n");
    // The done rule outranks the first through its extra property test and replaces colour and
    // decoration; size and weight still come from the first.
    s += QStringLiteral("ItemCard QLabel#ItemCardTitle { color: %1; text-decoration: none; background: transparent; "
                        "font-size: %2px; font-weight: 600; }\n"
                        "ItemCard[done=\"true\"] QLabel#ItemCardTitle { color: %3; text-decoration: line-through; }\n")
             .arg(c.on_surface)
             .arg(TS_TITLE_MEDIUM)
             .arg(c.on_surface_variant);
    // Declarations shared by the three chips, with the size already filled in, so that the
    // finished text can go into the next template as %3.
    const QString chip = QStringLiteral("border-radius: 8px; padding: 4px 10px; font-size: %1px; font-weight: 500;")
                             .arg(TS_LABEL_MEDIUM);
    // On a done card the status chip is filled and loses its outline but keeps the shared radius,
    // padding and font; the time and sub-step chips stay as they are.
    s += QStringLiteral("ItemCard QLabel#TimeChip, ItemCard QLabel#StatusChipLabel, ItemCard QLabel#SubstepsChip { "
                        "background-color: transparent; "
                        "color: %1; border: 1px solid %2; %3 }\n"
                        "ItemCard[done=\"true\"] QLabel#StatusChipLabel { background-color: %4; color: %5; "
                        "border: none; }\n")
             .arg(c.on_surface_variant, c.outline_variant, chip, c.tertiary_container, c.on_tertiary_container);
    // The disabled rule comes last and repeats the transparent background: it weighs as much as
    // the hover rule, so a disabled button under the pointer shows no hover fill.
    s += QStringLiteral("ItemCard QPushButton#ReorderUp, ItemCard QPushButton#ReorderDown { background: transparent; "
                        "color: %1; border: none; border-radius: 12px; font-size: 12px; padding: 0; }\n"
                        "ItemCard QPushButton#ReorderUp:hover, ItemCard QPushButton#ReorderDown:hover { "
                        "background-color: %2; }\n"
                        "ItemCard QPushButton#ReorderUp:disabled, ItemCard QPushButton#ReorderDown:disabled { "
                        "color: %3; background: transparent; }\n")
             .arg(c.on_surface_variant, c.state_surface_hover, c.outline_variant);
    s += QStringLiteral("ItemCard QPushButton#TaskToggle { background: transparent; color: %1; border: none; "
                        "border-radius: 10px; font-size: 11px; padding: 0; }\n"
                        "ItemCard QPushButton#TaskToggle:hover { background-color: %2; }\n")
             .arg(c.on_surface_variant, c.state_surface_hover);
    s += QStringLiteral("ItemCard QLabel#TaskSectionLabel { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 500; }\n"
                        "ItemCard QLabel#TaskBody { color: %1; background: transparent; font-size: %3px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_LABEL_MEDIUM)
             .arg(TS_BODY_MEDIUM);
    s += QStringLiteral("ItemCard QPushButton#KebabButton { background: transparent; color: %1; border: none; "
                        "border-radius: 12px; font-size: 16px; padding: 0; }\n"
                        "ItemCard QPushButton#KebabButton:hover { background-color: %2; }\n")
             .arg(c.on_surface_variant, c.state_surface_hover);
    return s;
}

// The Edit / Delete menus of an item card and of a topic row in the sidebar.
QString row_menu_rules(const Palette &c)
{
    // A suffix must stand on each selector of a comma list, so %1 ends both: "::item" gives
    // QMenu#ItemCardMenu::item, QMenu#TopicRowMenu::item, and an empty string gives the menus
    // themselves.
    const QString menus = QStringLiteral("QMenu#ItemCardMenu%1, QMenu#TopicRowMenu%1");
    // %1 to %4 take the selector lists and %5 to %8 the colours, in a single call. The selected
    // rule sets only a background, so the text colour stays that of the item rule.
    return QStringLiteral("%1 { background-color: %5; border: 1px solid %6; border-radius: 8px; padding: 4px; }\n"
                          "%2 { padding: 8px 24px; border-radius: 4px; color: %7; background-color: transparent; }\n"
                          "%3 { background-color: %8; }\n"
                          "%4 { height: 1px; background: %6; margin: 4px 8px; }\n")
        .arg(menus.arg(QString()), menus.arg(QStringLiteral("::item")), menus.arg(QStringLiteral("::item:selected")),
             menus.arg(QStringLiteral("::separator")), c.surface_container_high, c.outline_variant, c.on_surface,
             c.state_surface_hover);
}

QString panel_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("ItemsPanel#ItemsPanel, ItemsPanel QWidget#ItemsPanelBody { background-color: %1; }\n")
             .arg(c.surface);
    s += QStringLiteral("ItemsPanel QLabel#TopicNameLabel { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 700; }\n")
             .arg(c.on_surface)
             .arg(TS_TITLE_LARGE);
    s += QStringLiteral("ItemsPanel QLabel#TopicCategoryLabel { color: %1; background: transparent; "
                        "font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_LABEL_MEDIUM);
    s += QStringLiteral("ItemsPanel QLabel#TotalTimeBadge { color: %1; border: 1px solid %2; border-radius: %3; "
                        "padding: 6px 14px; font-size: %4px; font-weight: 500; background: transparent; }\n")
             .arg(c.on_surface_variant, c.outline_variant, QLatin1String(SHAPE_MEDIUM))
             .arg(TS_LABEL_LARGE);
    // Hover and pressed weigh the same, and a button pressed with the mouse is hovered too, so the
    // pressed rule must stay after the hover one. The 3px of bottom padding lifts the button's
    // text above the centre.
    s += QStringLiteral("ItemsPanel QPushButton#AddItemFAB { background-color: %1; color: %2; border: none; "
                        "border-radius: %3; font-size: 24px; font-weight: 300; padding: 0 0 3px 0; }\n"
                        "ItemsPanel QPushButton#AddItemFAB:hover { background-color: %4; }\n"
                        "ItemsPanel QPushButton#AddItemFAB:pressed { background-color: %5; }\n")
             .arg(c.primary, c.on_primary, QLatin1String(SHAPE_LARGE), c.primary_hover, c.primary_pressed);

    // The filter chips: a filled chip for the chosen filter, outlined ones for the others.
    const QString chips =
        QStringLiteral("ItemsPanel QPushButton#FilterChipAll%1, ItemsPanel QPushButton#FilterChipTodo%1, "
                       "ItemsPanel QPushButton#FilterChipDone%1");
    s += QStringLiteral("%1 { background-color: transparent; color: %2; border: 1px solid %3; border-radius: %4; "
                        "padding: 0 16px; font-size: %5px; font-weight: 500; }\n")
             .arg(chips.arg(QString()), c.on_surface_variant, c.outline_variant, QLatin1String(SHAPE_SMALL))
             .arg(TS_LABEL_LARGE);
    // The :!checked test keeps these hover colours off the chosen chip; the base rule's border
    // width and style stay.
    s += QStringLiteral("%1 { background-color: %2; border-color: %3; color: %3; }\n")
             .arg(chips.arg(QStringLiteral(":!checked:hover")), c.state_primary_hover, c.primary);
    // Radius and font still come from the base rule. With no border and 12 instead of 16 px of
    // side padding, a chosen chip asks for 10 px less width around the same text: 2 * (4 + 1).
    s += QStringLiteral("%1 { background-color: %2; color: %3; border: none; padding: 0 12px; }\n")
             .arg(chips.arg(QStringLiteral(":checked")), c.secondary_container, c.on_secondary_container);

    // The card list lets the page show through; its cards draw their own backgrounds.
    s += QStringLiteral("ItemsPanel QScrollArea#ItemsScrollArea { border: none; background: transparent; }\n"
                        "ItemsPanel QScrollArea#ItemsScrollArea > QWidget#qt_scrollarea_viewport, "
                        "ItemsPanel QWidget#ItemsCardList { background: transparent; }\n");

    // The arg calls must keep this order, colour then size for each text: on_surface goes to %1,
    // TS_BODY_MEDIUM to %2, on_surface_variant to %3 and TS_LABEL_MEDIUM to %4.
    s += QStringLiteral("ItemsPanel QWidget#EmptyStateContainer { background: transparent; }\n"
                        "ItemsPanel QLabel#EmptyStateIcon { font-size: 52px; background: transparent; }\n"
                        "ItemsPanel QLabel#EmptyStateText { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 500; }\n"
                        "ItemsPanel QLabel#EmptyStateSubText { color: %3; background: transparent; "
                        "font-size: %4px; }\n")
             .arg(c.on_surface)
             .arg(TS_BODY_MEDIUM)
             .arg(c.on_surface_variant)
             .arg(TS_LABEL_MEDIUM);
    return s;
}

} // namespace

QString roadmap_sheet(const Palette &c)
{
    return panel_rules(c) + card_rules(c) + row_menu_rules(c);
}

} // namespace theme
