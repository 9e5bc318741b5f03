/*
 * Creates the divider and the field label under the object names by which the application sheet
 * styles them.
 */
#include "theme/form_styles.h"

#include <QFrame>
#include <QLabel>

namespace form_styles {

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
    // font() gives a copy, so the changes take effect only once setFont hands it back.
    QFont f = label->font();
    f.setPixelSize(theme::TS_LABEL_MEDIUM);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    return label;
}

} // namespace form_styles
