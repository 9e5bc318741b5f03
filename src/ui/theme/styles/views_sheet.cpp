/*
 * Builds the Qt style sheet text for the window frame, app bar, sync indicator, banners, sidebar,
 * home page and spotlight from one Palette. views_sheet calls one helper per area and joins the
 * strings they return; the helpers keep no state and share only the palette, which chrome_rules,
 * with its fixed colours, does not take. The rules find their widgets by class name, object name
 * and dynamic property, so the names in these strings must match the ones the widgets carry. The
 * text is a snapshot of the palette: after a change of theme it has to be built and applied again.
 */
#include "theme/styles/views_sheet.h"

namespace theme {

namespace {

// The traffic lights of the window and of the frameless dialogs: the same colours in
// both themes; the glyph is black at 55 % (alpha 140 of 255).
QString chrome_rules()
{
    QString s;
    // std::pair{...} deduces two const char * from the literals, so the three entries have one
    // type although the names differ in length; the braced list needs that. In the rule,
    // padding-bottom must follow padding, which would otherwise reset it to 0; the 1 px below
    // lifts the glyph a little.
    for (const auto &[name, colour] : {std::pair{"WindowClose", "#FF5F57"}, std::pair{"WindowMinimize", "#FEBC2E"},
                                       std::pair{"WindowZoom", "#28C840"}})
        s += QStringLiteral("WindowControls QToolButton#%1 { background-color: %2; border: none; border-radius: 6px; "
                            "color: rgba(0, 0, 0, 140); font-size: 10px; font-weight: 700; padding: 0px; "
                            "padding-bottom: 1px; }\n")
                 .arg(QLatin1String(name), QLatin1String(colour));
    // The dialog's close button has its own object name and parent class, so the loop's rule does
    // not reach it. Its red repeats the WindowClose colour by hand: change both together.
    s += QStringLiteral("DialogTitleBar QToolButton#DialogCloseLight { background-color: #FF5F57; border: none; "
                        "border-radius: 6px; color: rgba(0, 0, 0, 0.55); font-size: 10px; font-weight: 700; "
                        "padding-bottom: 1px; }\n");
    return s;
}

// The fills behind the page content and the navigation drawer. The selectors give an object name
// without a class, so they hold for a widget of whatever class has that name.
QString window_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("#CentralWidget, #BodyWidget, #ContentArea { background-color: %1; }\n").arg(c.surface);
    // "border: none" clears all four sides and border-right then puts one line back, between the
    // drawer and the content. In the other order the shorthand would wipe the line out.
    s += QStringLiteral("#NavigationDrawer { background-color: %1; border: none; border-right: 1px solid %2; }\n")
             .arg(c.surface_container_low, c.outline_variant);
    return s;
}

// The bar itself, its round buttons, avatar, title and search field, and the account menu. Buttons
// that differ only in fill, text colour, radius and font go through the local round_button; the
// rest have rules of their own.
QString app_bar_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("AppBar#AppBar { background-color: %1; border-bottom: 1px solid %2; }\n")
             .arg(c.surface_container_low, c.outline_variant);
    // Captures the palette by reference, which is fine because the lambda is only called inside
    // this function. Every button made here gets the same hover and pressed fill, whatever its
    // resting background.
    const auto round_button = [&](const char *name, const QString &background, const QString &text, int radius,
                                  int font_px, int weight) {
        // Each arg call fills the lowest numbers still open: the three strings take %1 to %3,
        // radius, size and weight take %4 to %6, the last two colours %7 and %8. Calls and numbers
        // must keep the same order. The :pressed rule stays after :hover, since a pressed button
        // is usually hovered too and of two equally specific rules the later one wins.
        return QStringLiteral("AppBar QToolButton#%1 { background-color: %2; color: %3; border: none; "
                              "border-radius: %4px; font-size: %5px; font-weight: %6; padding: 0px; }\n"
                              "AppBar QToolButton#%1:hover { background-color: %7; }\n"
                              "AppBar QToolButton#%1:pressed { background-color: %8; }\n")
            .arg(QLatin1String(name), background, text)
            .arg(radius)
            .arg(font_px)
            .arg(weight)
            .arg(c.state_surface_hover, c.state_surface_pressed);
    };
    // DrawerToggle comes out with border-radius 24px, font-size 18px and weight 400. A radius
    // gives a full circle only when it is half the button's side, so 24 fits a 48 px button, 18
    // one of 36 px and 28 one of 56 px. These rules do not set the size, so a resized button needs
    // its radius changed here.
    s += round_button("DrawerToggle", QStringLiteral("transparent"), c.on_surface_variant, 24, 18, 400);
    // The one round button with a fill at rest; under the pointer the shared hover colour replaces
    // that fill rather than being laid over it.
    s += round_button("UpdateIndicatorButton", c.primary_container, c.primary, 18, 15, 700);
    s += round_button("SettingsButton", QStringLiteral("transparent"), c.on_surface_variant, 28, 28, 400);
    // Written out instead of using round_button, because the avatar gets no hover or pressed fill:
    // its primary colour stays the same under the pointer.
    s += QStringLiteral("AppBar QToolButton#AvatarLabel { background-color: %1; color: %2; border: none; "
                        "border-radius: 18px; font-size: 14px; font-weight: 500; padding: 0px; }\n")
             .arg(c.primary, c.on_primary);
    s += QStringLiteral("AppBar QLabel#AppBarTitle { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 700; }\n")
             .arg(c.on_surface)
             .arg(TS_TITLE_LARGE);
    // The focus border takes 2 px on each side, so the side padding drops from 24 to 22 px: 22 + 2
    // = 24, and the text does not jump when the field gains focus. Change the border and the
    // padding together.
    s += QStringLiteral("AppBar QLineEdit#AppBarSearch { background-color: %1; border: none; border-radius: 26px; "
                        "padding: 0 24px; color: %2; font-size: 17px; }\n"
                        "AppBar QLineEdit#AppBarSearch:focus { border: 2px solid %3; padding: 0 22px; }\n")
             .arg(c.surface_container, c.on_surface, c.primary);
    // The selector does not start with AppBar, so the rules do not depend on the menu being a
    // child of the bar. Items are clear until selected; QMenu reports the item under the pointer
    // or reached by keyboard as :selected, which is why there is no :hover rule.
    s += QStringLiteral("QMenu#AccountMenu { background-color: %1; border: 1px solid %2; border-radius: 8px; "
                        "padding: 4px; }\n"
                        "QMenu#AccountMenu::item { padding: 8px 24px; border-radius: 4px; color: %3; "
                        "background-color: transparent; }\n"
                        "QMenu#AccountMenu::item:selected { background-color: %4; }\n")
             .arg(c.surface_container_high, c.outline_variant, c.on_surface, c.state_surface_hover);
    return s;
}

// `tint` laid over the opaque `base` at `amount` (0-1): an opaque colour, for a chip
// filled with a hint of a palette colour.
QString mixed(const QString &base, const QString &tint, double amount)
{
    // Only red, green and blue are read, so any alpha in either colour is dropped and name()
    // returns plain #rrggbb. Each channel moves the given share of the way: from 240 towards 180
    // at 0.12 gives 240 - 7.2 = 232.8, rounded to 233. An amount outside 0-1 can push a channel
    // out of 0-255 and make the colour invalid.
    const QColor b = color(base);
    const QColor t = color(tint);
    const auto channel = [amount](int from, int to) { return qRound(from + (to - from) * amount); };
    return QColor(channel(b.red(), t.red()), channel(b.green(), t.green()), channel(b.blue(), t.blue())).name();
}

// The app bar's sync indicator: quiet while the changes are saved or on their way, a
// filled chip while offline or waiting for a sign-in, tinted with the error colour when
// the user has to know.
QString sync_indicator_rules(const Palette &c)
{
    // One row per value of the indicator's "state" property. The rows below are filled by
    // position, and five of the six fields are QStrings, so a swapped pair still compiles and only
    // shows as a wrong colour.
    struct Look
    {
        // Must equal the property's text exactly; a state with no row here gets only the common
        // shape and font.
        const char *state;
        QString background, hover, pressed, text, icon;
    };
    const QString offline = c.surface_container_highest;
    // Mixed over surface_container_low because that is the app bar's own background, so the chip
    // looks like a light wash of the error colour on the bar. The hover and pressed shades are
    // mixed from this result, so the shares add up: 0.12 + 0.88 x 0.08 is about 19 % error colour
    // on hover, and 0.12 + 0.88 x 0.12 about 23 % when pressed.
    const QString alert = mixed(c.surface_container_low, c.error, 0.12);
    const Look looks[] = {
        {"saved", QStringLiteral("transparent"), c.state_surface_hover, c.state_surface_pressed, c.on_surface_variant,
         c.on_surface_variant},
        {"waiting", QStringLiteral("transparent"), c.state_surface_hover, c.state_surface_pressed, c.on_surface_variant,
         c.primary},
        {"offline", offline, mixed(offline, c.on_surface, 0.08), mixed(offline, c.on_surface, 0.12),
         c.on_surface_variant, c.on_surface_variant},
        {"refused", alert, mixed(alert, c.error, 0.08), mixed(alert, c.error, 0.12), c.error, c.error},
        {"project-update", alert, mixed(alert, c.error, 0.08), mixed(alert, c.error, 0.12), c.error, c.error},
        // Nothing is wrong, the user has a step to take.
        {"sign-in", c.primary_container, c.primary_container_hover, c.primary_container_pressed, c.on_primary_container,
         c.on_primary_container},
    };
    // Shape and font for every state. The rules of the loop set colours only, so the indicator
    // keeps its shape when the state changes.
    QString s = QStringLiteral("SyncIndicator { border: none; border-radius: 18px; font-size: 13px; "
                               "font-weight: 500; }\n");
    // The placeholders do not follow the order of the fields: text and icon are %3 and %4, hover
    // and pressed %5 and %6. qproperty-iconColor writes the widget's iconColor property when the
    // style polishes it, and property selectors are not matched again by themselves, so a new
    // state shows fully only after the widget is polished again.
    for (const Look &look : looks)
        s +=
            QStringLiteral("SyncIndicator[state=\"%1\"] { background-color: %2; color: %3; qproperty-iconColor: %4; }\n"
                           "SyncIndicator[state=\"%1\"]:hover { background-color: %5; }\n"
                           "SyncIndicator[state=\"%1\"]:pressed { background-color: %6; }\n")
                .arg(QLatin1String(look.state), look.background, look.text, look.icon, look.hover, look.pressed);
    return s;
}

// The offline and notification banners take their colours from constants and look the same in both
// themes; the update banner and the tip follow the palette. Each selector starts with its banner's
// class, so the message and button rules of one banner cannot leak into another.
QString banner_rules(const Palette &c)
{
    QString s;
    // Offline: the same quiet colours in both themes, a state to know of, not an error.
    const QString offline_fg = QLatin1String(ON_SECONDARY_CONTAINER);
    s += QStringLiteral("OfflineBanner { background-color: %1; }\n").arg(QLatin1String(SECONDARY_CONTAINER));
    s += QStringLiteral("OfflineBanner QLabel#OfflineBannerMessage { color: %1; background: transparent; "
                        "font-size: 13px; font-weight: 600; }\n")
             .arg(offline_fg);
    s += QStringLiteral("OfflineBanner QPushButton#OfflineBannerRetry { color: %1; background: transparent; "
                        "border: none; padding: 4px 10px; border-radius: 6px; font-size: 13px; font-weight: 700; }\n")
             .arg(offline_fg);
    // A literal is enough here because the banner under it does not change with the theme. Alpha
    // 30 of 255 is about 12 %, so the banner's fill still shows through.
    s += QStringLiteral("OfflineBanner QPushButton#OfflineBannerRetry:hover { background-color: rgba(43, 47, 82, 30); "
                        "}\n");

    // Notifications: a warning keeps its colours in both themes, white on the light
    // palette's error red.
    const QString warning_fg = QLatin1String(ON_ERROR);
    s += QStringLiteral("NotificationPermissionBanner { background-color: %1; }\n").arg(QLatin1String(ERROR));
    s += QStringLiteral("NotificationPermissionBanner QLabel#NotificationBannerIcon { color: %1; "
                        "background: transparent; font-size: 15px; }\n")
             .arg(warning_fg);
    s += QStringLiteral("NotificationPermissionBanner QLabel#NotificationBannerMessage { color: %1; "
                        "background: transparent; font-size: 13px; font-weight: 600; }\n")
             .arg(warning_fg);
    s += QStringLiteral("NotificationPermissionBanner QPushButton#NotificationBannerSettings, "
                        "NotificationPermissionBanner QPushButton#NotificationBannerDismiss { color: %1; "
                        "background: transparent; border: none; padding: 4px 10px; border-radius: 6px; "
                        "font-size: 13px; font-weight: 700; }\n")
             .arg(warning_fg);
    // Overrides the shared rule above for the dismiss button alone, from 13 px bold to 16 px
    // regular. Both selectors are equally specific, so this one has to come second.
    s += QStringLiteral("NotificationPermissionBanner QPushButton#NotificationBannerDismiss { font-size: 16px; "
                        "font-weight: 400; }\n");
    // White at 46 of 255, about 18 %, lightens the red behind the hovered button while its white
    // text stays as it is.
    s += QStringLiteral("NotificationPermissionBanner QPushButton#NotificationBannerSettings:hover, "
                        "NotificationPermissionBanner QPushButton#NotificationBannerDismiss:hover "
                        "{ background-color: rgba(255, 255, 255, 46); }\n");

    // A newer release.
    s += QStringLiteral("UpdateBanner { background-color: %1; }\n").arg(c.primary_container);
    s += QStringLiteral("UpdateBanner QLabel#UpdateBannerMessage { color: %1; background: transparent; "
                        "font-size: 13px; }\n")
             .arg(c.on_primary_container);
    s += QStringLiteral("UpdateBanner QPushButton#UpdateBannerAction { color: %1; background: transparent; "
                        "border: none; font-size: 13px; font-weight: 500; padding: 4px 10px; }\n")
             .arg(c.primary);
    // While disabled, the action drops its accent colour and takes the colour of the message
    // beside it, so it no longer reads as something to click.
    s += QStringLiteral("UpdateBanner QPushButton#UpdateBannerAction:disabled { color: %1; }\n")
             .arg(c.on_primary_container);
    s += QStringLiteral("UpdateBanner QPushButton#UpdateBannerDismiss { color: %1; background: transparent; "
                        "border: none; font-size: 16px; padding: 4px 10px; }\n")
             .arg(c.on_primary_container);

    // The tip of the home page.
    s += QStringLiteral("TipBanner#TipBanner { background-color: %1; border: 1px solid %2; border-radius: %3; }\n"
                        "TipBanner #TipBannerTitle { color: %4; background: transparent; font-size: %6px; "
                        "font-weight: 600; }\n"
                        "TipBanner #TipBannerBody { color: %5; background: transparent; font-size: %7px; }\n")
             .arg(c.surface_container_low, c.outline_variant, QLatin1String(SHAPE_LARGE), c.on_surface,
                  c.on_surface_variant)
             .arg(TS_TITLE_SMALL)
             .arg(TS_BODY_SMALL);
    return s;
}

// The sidebar: the new-topic button, the heading, one row per topic and the empty state.
// A row's fill and its active pill are painted by the row in the topic's colour.
QString sidebar_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("TopicListWidget#TopicListWidget { background-color: %1; }\n").arg(c.surface_container_low);
    // Clears the containers so the sidebar's own fill shows through them. The child selector (>)
    // reaches the scroll area's viewport, a direct child that has no object name here, without
    // touching widgets nested deeper.
    s += QStringLiteral("TopicListWidget #FabContainer, TopicListWidget #TopicListContainer, "
                        "QScrollArea#TopicListScroll > QWidget { background: transparent; }\n");
    // The pressed rule follows the hover rule for the same reason as in round_button. The size
    // fills %4 between two groups of colours, so the arg calls cannot be merged or reordered.
    s += QStringLiteral("TopicListWidget QPushButton#NewTopicFab { background-color: %1; color: %2; border: none; "
                        "border-radius: %3; font-size: %4px; font-weight: 500; }\n"
                        "TopicListWidget QPushButton#NewTopicFab:hover { background-color: %5; }\n"
                        "TopicListWidget QPushButton#NewTopicFab:pressed { background-color: %6; }\n")
             .arg(c.primary_container, c.on_primary_container, QLatin1String(SHAPE_LARGE))
             .arg(TS_TITLE_MEDIUM)
             .arg(c.primary_container_hover, c.primary_container_pressed);
    s += QStringLiteral("TopicListWidget QLabel#TopicsHeading { color: %1; padding: 0px 28px 4px 28px; "
                        "background: transparent; font-size: %2px; font-weight: 500; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_LABEL_MEDIUM);
    s += QStringLiteral("TopicListWidget #EmptyStateWidget { background: transparent; }\n"
                        "TopicListWidget #EmptyStateIcon { font-size: 32px; background: transparent; }\n"
                        "TopicListWidget #EmptyStateText { color: %1; font-size: 12px; background: transparent; }\n"
                        "TopicListWidget #EmptyStateLink { color: %2; font-size: 12px; border: none; "
                        "text-decoration: underline; background: transparent; }\n")
             .arg(c.on_surface_variant, c.primary);

    // TopicRow:hover and TopicRow[active="true"] are equally specific, so the active rule must
    // stay after the hover one or a hovered active row would lose its fill. The last rule, with
    // both conditions, outranks either. A bool property matches "true" too, but a row has to be
    // polished again after "active" changes.
    s += QStringLiteral("TopicRow { background: transparent; border-radius: 0px; margin: 0px; }\n"
                        "TopicRow:hover { background: %1; }\n"
                        "TopicRow[active=\"true\"] { background: %2; border-radius: 28px; margin: 2px 8px 2px 4px; }\n"
                        "TopicRow[active=\"true\"]:hover { background: %3; }\n")
             .arg(c.state_surface_hover, c.primary_container, c.state_primary_hover_active);
    // The name's colour follows the "active" property of the row, not of the label, so a change
    // has to restyle the label as well.
    s += QStringLiteral("TopicRow #TopicRowName { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 500; }\n"
                        "TopicRow[active=\"true\"] #TopicRowName { color: %3; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_BODY_MEDIUM)
             .arg(c.on_primary_container);
    s += QStringLiteral("TopicRow #TopicRowIcon { background: transparent; font-size: 12px; }\n");
    s += QStringLiteral("TopicRow #NotifDot { background: %1; border-radius: 4px; }\n").arg(c.error);
    return s;
}

// The home page: its title, the two filter chips (the chosen one is :checked) and the
// grid of topic cards. A card's dot wears the topic's colour, set by the card.
QString home_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("HomeView#HomeView { background-color: %1; }\n").arg(c.surface);
    s += QStringLiteral("HomeView QLabel#HomeTitle { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 700; }\n")
             .arg(c.on_surface)
             .arg(TS_HEADLINE_SMALL);
    s += QStringLiteral("HomeView #HomeGrid, HomeView #HomeEmptyState { background: transparent; }\n"
                        "HomeView #HomeEmptyIcon { font-size: 44px; background: transparent; }\n"
                        "HomeView #HomeEmptyText { color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_BODY_MEDIUM);
    // A selector list with one open suffix, so both chips always get the same rules. Filled with
    // ":checked" it reads "HomeView QPushButton#FilterAllChip:checked, HomeView
    // QPushButton#FilterInProgressChip:checked"; the suffix has to go on both names, as a
    // pseudo-state applies only to the selector it is attached to.
    const QString chips =
        QStringLiteral("HomeView QPushButton#FilterAllChip%1, HomeView QPushButton#FilterInProgressChip%1");
    s += QStringLiteral("%1 { background-color: transparent; color: %2; border: 1px solid %3; border-radius: %4; "
                        "padding: 0px 14px; font-size: %5px; font-weight: 500; }\n")
             .arg(chips.arg(QString()), c.on_surface_variant, c.outline_variant, QLatin1String(SHAPE_SMALL))
             .arg(TS_LABEL_LARGE);
    s += QStringLiteral("%1 { background-color: %2; color: %3; border: none; }\n")
             .arg(chips.arg(QStringLiteral(":checked")), c.secondary_container, c.on_secondary_container);
    // Sets the border's colour and nothing else: an unchecked chip's outline turns primary, while
    // the chosen chip, whose border is none, stays without one.
    s += QStringLiteral("%1 { border-color: %2; }\n").arg(chips.arg(QStringLiteral(":hover")), c.primary);

    // Hovering changes the border's colour but keeps its 1 px width, so the card's content does
    // not shift.
    s += QStringLiteral("TopicCard#TopicCard { background-color: %1; border: 1px solid %2; border-radius: %3; }\n"
                        "TopicCard#TopicCard:hover { border: 1px solid %4; }\n"
                        "TopicCard #TopicCardDot { font-size: 11px; background: transparent; }\n"
                        "TopicCard #TopicCardName { color: %5; background: transparent; font-size: %6px; "
                        "font-weight: 600; }\n"
                        "TopicCard #TopicCardCount { color: %7; background: transparent; font-size: %8px; }\n")
             .arg(c.surface_container_low, c.outline_variant, QLatin1String(SHAPE_LARGE), c.primary, c.on_surface)
             .arg(TS_TITLE_SMALL)
             .arg(c.on_surface_variant)
             .arg(TS_BODY_SMALL);
    return s;
}

// The spotlight's card, its field and its rows. A row's dot wears the colour of its
// topic, set by the row.
QString spotlight_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("SpotlightOverlay QFrame#SpotlightCard { background-color: %1; border: 1px solid %2; "
                        "border-radius: %3; }\n")
             .arg(c.surface_container_high, c.outline_variant, QLatin1String(SHAPE_EXTRA_LARGE));
    s += QStringLiteral("SpotlightOverlay QLabel#SpotlightSearchGlyph { background: transparent; font-size: 18px; }\n");
    // Focus and hover are listed beside the plain state so that the field looks the same in all
    // three and no frame appears inside the card while the user types.
    s += QStringLiteral(
             "SpotlightOverlay QLineEdit#SpotlightInput, SpotlightOverlay QLineEdit#SpotlightInput:focus, "
             "SpotlightOverlay QLineEdit#SpotlightInput:hover { background: transparent; border: none; padding: 0; "
             "color: %1; font-size: 20px; selection-background-color: %2; selection-color: %3; }\n")
             .arg(c.on_surface, c.primary_container, c.on_primary_container);
    s += QStringLiteral("SpotlightOverlay QFrame#SpotlightDivider { background-color: %1; border: none; }\n")
             .arg(c.outline_variant);
    s += QStringLiteral("SpotlightOverlay QListWidget#SpotlightList { background: transparent; border: none; }\n");
    // The item's margins match the row's place in its slot (SpotlightOverlay::ROW_SPACING,
    // 2 px), so the highlight sits exactly behind the row.
    s += QStringLiteral("SpotlightOverlay QListWidget#SpotlightList::item { background: transparent; border: none; "
                        "border-radius: %1; margin: 1px 2px 1px 2px; }\n")
             .arg(QLatin1String(SHAPE_MEDIUM));
    // The highlight belongs to the list item, not to the row widget on top of it, so it follows
    // the list's selection without the row being restyled.
    s += QStringLiteral("SpotlightOverlay QListWidget#SpotlightList::item:selected { background-color: %1; }\n")
             .arg(c.primary_container);
    // The slot and the row lie over the item; an opaque background on either would hide the
    // selected item's fill.
    s += QStringLiteral("SpotlightOverlay QWidget#SpotlightRowSlot, SpotlightOverlay QWidget#SpotlightRow { "
                        "background: transparent; }\n");
    s += QStringLiteral("SpotlightOverlay QLabel#SpotlightRowDot { background: transparent; font-size: 13px; }\n");
    s += QStringLiteral(
             "SpotlightOverlay QLabel#SpotlightRowTitle { color: %1; background: transparent; font-size: %2px; "
             "font-weight: 500; }\n")
             .arg(c.on_surface)
             .arg(TS_TITLE_MEDIUM);
    s += QStringLiteral(
             "SpotlightOverlay QLabel#SpotlightRowSubtitle { color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_LABEL_MEDIUM);
    s += QStringLiteral(
             "SpotlightOverlay QLabel#SpotlightRowKind { color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_LABEL_SMALL);
    s += QStringLiteral(
             "SpotlightOverlay QLabel#SpotlightMessage { color: %1; background: transparent; padding: 28px 24px; }\n")
             .arg(c.on_surface_variant);
    s += QStringLiteral(
             "SpotlightOverlay QLabel#SpotlightHint { color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(TS_LABEL_SMALL);
    return s;
}

} // namespace

// The only function here visible outside this source file. Where two rules are equally specific
// the later text wins, so the order of the parts, and the place of this sheet within a larger one,
// can matter when selectors overlap.
QString views_sheet(const Palette &c)
{
    return chrome_rules() + window_rules(c) + app_bar_rules(c) + sync_indicator_rules(c) + banner_rules(c) +
           sidebar_rules(c) + home_rules(c) + spotlight_rules(c);
}

} // namespace theme
