#include "theme/styles/settings_sheet.h"

#include "theme/theme.h"

namespace theme {

namespace {

// The settings card's own shades besides the palette.
struct SettingsShades
{
    QString selected;  // a checked segment; stays distinct from the card in dark mode
    QString tab_hover; // unchecked segments and weekdays under the pointer
};

SettingsShades shades_for(const Palette &c, bool is_dark)
{
    return {is_dark ? c.surface_container_highest : QString::fromLatin1(SURFACE_CONTAINER_LOWEST),
            QLatin1String(is_dark ? "rgba(226, 226, 233, 20)" : "rgba(25, 28, 32, 10)")};
}

// The title of every frameless dialog's title bar. The application sheet's font rule would
// win over the label's own font: the size is repeated here.
QString title_bar_rules(const Palette &c)
{
    return QStringLiteral("DialogTitleBar QLabel#DialogTitle { color: %1; background: transparent; "
                          "font-size: %2px; font-weight: 500; }\n")
        .arg(c.on_surface)
        .arg(TS_HEADLINE_SMALL);
}

// The rule under the title, the clear hosts of the segments and pages, and the segmented
// control itself.
QString frame_rules(const Palette &c, const SettingsShades &shades)
{
    QString s;
    s += QStringLiteral("QFrame#SettingsRule { background-color: %1; max-height: 1px; border: none; }\n")
             .arg(c.outline_variant);
    // Plain widgets would paint the application's window background over the card.
    s += QStringLiteral("QStackedWidget#SettingsPages, QWidget#SegmentedWrapper { background: transparent; }\n");
    s += QStringLiteral("QFrame#segmentedControl { background-color: %1; border-radius: %2; }\n")
             .arg(c.surface_container_low, QLatin1String(SHAPE_MEDIUM));
    s += QStringLiteral("QFrame#segmentedControl QPushButton { background-color: transparent; color: %1; "
                        "border: none; border-radius: %2; padding: 7px 4px; font-size: %3px; font-weight: 500; }\n")
             .arg(c.on_surface_variant, QLatin1String(SHAPE_SMALL))
             .arg(TS_LABEL_MEDIUM);
    s += QStringLiteral("QFrame#segmentedControl QPushButton:checked { background-color: %1; color: %2; "
                        "font-weight: 600; }\n")
             .arg(shades.selected, c.on_surface);
    s += QStringLiteral("QFrame#segmentedControl QPushButton:hover:!checked { background-color: %1; }\n")
             .arg(shades.tab_hover);
    return s;
}

// The labels every page repeats, by the role settings_kit gives them. The sizes are
// repeated for the same reason as the title's.
QString label_rules(const Palette &c)
{
    const struct
    {
        const char *role;
        const QString &color;
        int font_px;
        int weight;
    } roles[] = {{"heading", c.on_surface, TS_TITLE_MEDIUM, 500},
                 {"field", c.on_surface_variant, TS_LABEL_MEDIUM, 500},
                 {"note", c.on_surface_variant, TS_BODY_SMALL, 400},
                 {"row", c.on_surface_variant, TS_BODY_MEDIUM, 400},
                 {"value", c.on_surface, TS_BODY_MEDIUM, 400}};
    QString s;
    for (const auto &role : roles)
        s += QStringLiteral("QLabel[settings_label=\"%1\"] { color: %2; background: transparent; font-size: %3px; "
                            "font-weight: %4; }\n")
                 .arg(QLatin1String(role.role), role.color)
                 .arg(role.font_px)
                 .arg(role.weight);
    return s;
}

// The theme choices, and the import preview's choice of reading: the stock indicator has no
// outline on a card, so the ring and its dot are drawn here.
QString radio_rules(const Palette &c)
{
    QString s;
    for (const QString &radio : {QStringLiteral("QWidget#SettingsAppearancePage QRadioButton"),
                                 QStringLiteral("QWidget#DataSummaryChoice QRadioButton")}) {
        s += QStringLiteral("%1 { color: %2; background: transparent; spacing: 8px; }\n").arg(radio, c.on_surface);
        s += QStringLiteral("%1::indicator { width: 16px; height: 16px; border-radius: 10px; "
                            "border: 2px solid %2; background-color: transparent; }\n")
                 .arg(radio, c.outline);
        s += QStringLiteral("%1::indicator:hover { border-color: %2; background-color: %3; }\n")
                 .arg(radio, c.on_surface, c.state_surface_hover);
        s += QStringLiteral("%1::indicator:checked { border-color: %2; background-color: "
                            "qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %2, "
                            "stop: 0.5 %2, stop: 0.6 transparent, stop: 1 transparent); }\n")
                 .arg(radio, c.primary);
    }
    return s;
}

// The round weekday toggles of the reminders page.
QString weekday_rules(const Palette &c, const SettingsShades &shades)
{
    constexpr int DAY_SIZE = 36;
    QString s = QStringLiteral("QWidget#WeekdayRow { background: transparent; }\n");
    s += QStringLiteral("QPushButton#WeekdayButton { background-color: transparent; color: %1; "
                        "border: 1px solid %2; border-radius: %3px; font-size: %4px; font-weight: 500; "
                        "padding: 0px 6px; }\n")
             .arg(c.on_surface_variant, c.outline_variant)
             .arg(DAY_SIZE / 2)
             .arg(TS_LABEL_MEDIUM);
    s += QStringLiteral("QPushButton#WeekdayButton:checked { background-color: %1; color: %2; "
                        "border: 1px solid %1; font-weight: 700; }\n")
             .arg(c.primary, c.on_primary);
    s += QStringLiteral("QPushButton#WeekdayButton:hover:!checked { background-color: %1; }\n").arg(shades.tab_hover);
    s += QStringLiteral("QPushButton#WeekdayButton:checked:hover { background-color: %1; }\n")
             .arg(c.state_primary_hover);
    return s;
}

// The rounded field look of the stock time edit, for the edits and combo boxes the stock
// rules leave plain: the reminders' date range and the language list.
QString field_rules(const QString &selector, const Palette &c, bool is_dark)
{
    const QString arrow = icon_url(is_dark ? CHEVRON_DOWN_ICON_DARK : CHEVRON_DOWN_ICON);
    QString s;
    s += QStringLiteral("%1 { background-color: %2; color: %3; border: 1px solid %4; border-radius: %5; "
                        "padding: 0px 12px; selection-background-color: %6; selection-color: %7; }\n")
             .arg(selector, c.surface, c.on_surface, c.outline, QLatin1String(SHAPE_EXTRA_SMALL), c.primary_container,
                  c.on_primary_container);
    s += QStringLiteral("%1:hover:!focus { border-color: %2; }\n").arg(selector, c.on_surface);
    s += QStringLiteral("%1:focus { border: 2px solid %2; padding: 0px 11px; }\n").arg(selector, c.primary);
    s += QStringLiteral("%1::drop-down { border: none; border-left: 1px solid %2; width: 32px; "
                        "subcontrol-origin: border; subcontrol-position: center right; "
                        "background: transparent; }\n")
             .arg(selector, c.outline_variant);
    s += QStringLiteral("%1::drop-down:hover { background-color: %2; }\n").arg(selector, c.state_surface_hover);
    s += QStringLiteral("%1::down-arrow { image: %2; width: 10px; height: 6px; }\n").arg(selector, arrow);
    s += QStringLiteral("%1 QAbstractItemView { background-color: %2; color: %3; border: 1px solid %4; "
                        "padding: 4px; outline: none; selection-background-color: %5; selection-color: %3; }\n")
             .arg(selector, c.surface_container_high, c.on_surface, c.outline_variant, c.state_primary_hover);
    return s;
}

// Times and dates read left to right in every language (the edits stay left-to-right),
// but in a right-to-left window their arrows sit at the leading edge, on the left.
QString mirrored_field_rules(const Palette &c)
{
    const QString time = QStringLiteral("QTimeEdit[mirrored=\"true\"]");
    const QString date = QStringLiteral("QWidget#RemindersRangeRow QDateEdit[mirrored=\"true\"]");
    QString s;
    s += QStringLiteral("%1::up-button, %1::down-button { border-left: none; border-right: 1px solid %2; }\n")
             .arg(time, c.outline_variant);
    s += QStringLiteral("%1::up-button { subcontrol-position: top left; border-top-right-radius: 0px; "
                        "border-top-left-radius: 4px; }\n")
             .arg(time);
    s += QStringLiteral("%1::down-button { subcontrol-position: bottom left; border-bottom-right-radius: 0px; "
                        "border-bottom-left-radius: 4px; }\n")
             .arg(time);
    // The review settings' number boxes follow the window's direction: Qt already puts
    // their arrows on the left, only the line beside the arrows moves with them.
    s += QStringLiteral("%1::up-button, %1::down-button { border-left: none; border-right: 1px solid %2; }\n")
             .arg(QStringLiteral("QWidget#ReviewSettingsSection QAbstractSpinBox[mirrored=\"true\"]"),
                  c.outline_variant);
    s += QStringLiteral("%1::drop-down { border-left: none; border-right: 1px solid %2; "
                        "subcontrol-position: center left; }\n")
             .arg(date, c.outline_variant);
    return s;
}

} // namespace

QString settings_rules(bool is_dark)
{
    const Palette &c = colors_for(is_dark);
    const SettingsShades shades = shades_for(c, is_dark);
    return title_bar_rules(c) + frame_rules(c, shades) + label_rules(c) + radio_rules(c) + weekday_rules(c, shades) +
           QStringLiteral("QWidget#RemindersRangeRow { background: transparent; }\n") +
           field_rules(QStringLiteral("QWidget#RemindersRangeRow QDateEdit"), c, is_dark) +
           field_rules(QStringLiteral("QComboBox#LanguageCombo"), c, is_dark) + mirrored_field_rules(c);
}

} // namespace theme
