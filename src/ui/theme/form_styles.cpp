#include "theme/form_styles.h"

#include <QFrame>
#include <QLabel>

namespace form_styles {

QString menu_qss(const theme::Palette &c)
{
    return QStringLiteral("QMenu { background-color: %1; border: 1px solid %2; border-radius: 8px; padding: 4px; }\n"
                          "QMenu::item { padding: 8px 24px; border-radius: 4px; color: %3; "
                          "background-color: transparent; }\n"
                          "QMenu::item:selected { background-color: %4; }\n"
                          "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }\n")
        .arg(c.surface_container_high, c.outline_variant, c.on_surface, c.state_surface_hover);
}

QFrame *make_divider(const theme::Palette &c, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("Divider"));
    line->setFrameShape(QFrame::HLine);
    line->setMaximumHeight(1);
    line->setStyleSheet(
        QStringLiteral("QFrame#Divider { background-color: %1; border: none; }").arg(c.outline_variant));
    return line;
}

QLabel *make_field_label(const QString &text, const theme::Palette &c, int font_px, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("FieldLabel"));
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(font_px);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    // The application sheet sets a font size on every widget: repeat ours in the sheet.
    label->setStyleSheet(QStringLiteral("QLabel#FieldLabel { color: %1; background: transparent; "
                                        "font-size: %2px; font-weight: 500; }")
                             .arg(c.on_surface_variant)
                             .arg(font_px));
    return label;
}

QString field_qss(const QString &selector, const theme::Palette &c, const QString &padding)
{
    return QStringLiteral("%1 { border: 1.5px solid transparent; border-radius: %2; padding: %7; "
                          "background-color: %3; color: %4; font-size: %5px; }\n"
                          "%1:focus { border: 1.5px solid %6; }\n")
        .arg(selector, QLatin1String(theme::SHAPE_MEDIUM), c.surface_container_highest, c.on_surface)
        .arg(theme::TS_BODY_MEDIUM)
        .arg(c.primary, padding);
}

QString field_error_qss(const QString &selector, const theme::Palette &c, const QString &padding)
{
    return QStringLiteral("%1 { border: 1.5px solid %2; border-radius: %3; padding: %7; "
                          "background-color: %4; color: %5; font-size: %6px; }\n")
        .arg(selector, c.error, QLatin1String(theme::SHAPE_MEDIUM), c.surface_container_highest, c.on_surface)
        .arg(theme::TS_BODY_MEDIUM)
        .arg(padding);
}

} // namespace form_styles
