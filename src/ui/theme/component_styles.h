#pragma once

#include "theme/theme.h"

#include <QString>

// Style-sheet fragments shared by the widget set, so that the button family and the
// chips are styled from one place. Each returns rules for `selector` (a class name
// such as "Md3FilledButton" or an object-name selector such as "#StatusChip").
namespace component_styles {

// One button's colours and metrics. An empty disabled colour means no rule of its own.
struct ButtonLook
{
    QString background;
    QString hover;
    QString pressed;
    QString text;
    QString padding; // e.g. "0 24px"; empty for none
    int font_px = 14;
    int font_weight = 500;
    QString disabled_background;
    QString disabled_text;
};

// The four Material buttons share radius 20px, no border and these states.
QString button_qss(const QString &selector, const ButtonLook &look);

// The looks of the button family for a palette.
ButtonLook filled_button_look(const theme::Palette &c);
ButtonLook filled_tonal_button_look(const theme::Palette &c);
ButtonLook text_button_look(const theme::Palette &c);
ButtonLook icon_button_look(const theme::Palette &c);

// A small rounded label: 12px medium text, radius 8px, padding 4px 12px, 1px border.
QString chip_qss(const QString &selector, const QString &background, const QString &text, const QString &border);

} // namespace component_styles
