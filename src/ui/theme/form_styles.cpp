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

QFrame *make_divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("Divider"));
    line->setFrameShape(QFrame::HLine);
    line->setMaximumHeight(1);
    return line;
}

QLabel *make_field_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("FieldLabel"));
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(theme::TS_LABEL_MEDIUM);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    return label;
}

} // namespace form_styles
