/*
 * Builds style-sheet text for buttons and chips from palette colours. A look function gathers a
 * button's colours and metrics into a ButtonLook, and button_qss expands that into a base rule
 * followed by its state rules; chip_qss takes its colours directly. Nothing is kept between calls,
 * and each rule ends in a newline, so callers can append the results one after another.
 */
#include "theme/component_styles.h"

namespace component_styles {

QString button_qss(const QString &selector, const ButtonLook &look)
{
    QString base = QStringLiteral("background-color: %1; color: %2; border: none; border-radius: 20px; "
                                  "font-size: %3px; font-weight: %4;")
                       .arg(look.background, look.text)
                       .arg(look.font_px)
                       .arg(look.font_weight);
    if (!look.padding.isEmpty())
        base += QStringLiteral(" padding: %1;").arg(look.padding);

    QString s = QStringLiteral("%1 { %2 }\n").arg(selector, base);
    // The state rules are equally specific, so the later one wins: a pressed button is normally
    // hovered too and needs its pressed rule after the hover rule.
    s += QStringLiteral("%1:hover { background-color: %2; }\n").arg(selector, look.hover);
    s += QStringLiteral("%1:pressed { background-color: %2; }\n").arg(selector, look.pressed);
    // Each part ends in a semicolon and a space, so either can stand alone; with both empty, as
    // from icon_button_look, no :disabled rule is written.
    QString disabled;
    if (!look.disabled_background.isEmpty())
        disabled += QStringLiteral("background-color: %1; ").arg(look.disabled_background);
    if (!look.disabled_text.isEmpty())
        disabled += QStringLiteral("color: %1; ").arg(look.disabled_text);
    if (!disabled.isEmpty())
        s += QStringLiteral("%1:disabled { %2}\n").arg(selector, disabled);
    return s;
}

ButtonLook filled_button_look(const theme::Palette &c)
{
    // Values reach ButtonLook's members by position, so two swapped colours would still compile.
    return {c.primary, c.primary_hover,         c.primary_pressed, c.on_primary, QStringLiteral("0 24px"), 14,
            500,       c.state_surface_pressed, c.disabled_fg};
}

ButtonLook filled_tonal_button_look(const theme::Palette &c)
{
    return {c.secondary_container,
            c.secondary_container_hover,
            c.secondary_container_pressed,
            c.on_secondary_container,
            QStringLiteral("0 24px"),
            14,
            500,
            c.state_surface_pressed,
            c.disabled_fg};
}

ButtonLook text_button_look(const theme::Palette &c)
{
    return {QStringLiteral("transparent"),
            c.state_primary_hover,
            c.state_primary_pressed,
            c.primary,
            QStringLiteral("0 12px"),
            14,
            500,
            QString(),
            c.disabled_fg};
}

ButtonLook icon_button_look(const theme::Palette &c)
{
    // Font weight stays normal: the glyph is the icon.
    return {QStringLiteral("transparent"),
            c.state_surface_hover,
            c.state_surface_pressed,
            c.on_surface_variant,
            QString(),
            18,
            400,
            QString(),
            QString()};
}

QString chip_qss(const QString &selector, const QString &background, const QString &text, const QString &border)
{
    // The five strings fill %1 to %5 in one call, which leaves %6 for the font size.
    return QStringLiteral("%1 { background-color: %2; color: %3; border: 1px solid %4; border-radius: %5; "
                          "padding: 4px 12px; font-size: %6px; font-weight: 500; }\n")
        .arg(selector, background, text, border, QLatin1String(theme::SHAPE_SMALL))
        .arg(theme::TS_LABEL_MEDIUM);
}

} // namespace component_styles
