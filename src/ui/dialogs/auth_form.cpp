/*
 * Builds the widgets of an authentication form one by one and, separately, the style sheet that
 * colours them. The factories keep no state and hand back widgets for the caller to lay out. What
 * ties the two halves together is naming: dialog_qss selects by the object names and the property
 * the factories set, so a name changed on one side must change on the other. The colours are baked
 * into the returned string, so another palette needs another call.
 */
#include "dialogs/auth_form.h"

#include "widgets/logo_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace auth_form {

namespace {

QLabel *make_centred_label(const char *object_name, int pixel_size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixel_size);
    label->setFont(f);
    return label;
}

} // namespace

// Row and logo start without a parent. They get their owner when the caller puts the row into a
// widget's layout.
QHBoxLayout *make_brand_row()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(new LogoWidget(LOGO_SIZE));
    row->addStretch(1);
    return row;
}

QLabel *make_title(QWidget *parent)
{
    return make_centred_label("AuthTitle", theme::TS_HEADLINE_SMALL, parent);
}

QLabel *make_subtitle(QWidget *parent)
{
    return make_centred_label("AuthSubtitle", theme::TS_BODY_SMALL, parent);
}

QLineEdit *make_field(const QString &object_name, bool masked, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(object_name);
    // Each field has the object name its caller chose, so the sheet finds them all by this
    // property instead.
    field->setProperty("authField", true);
    field->setFixedHeight(FIELD_HEIGHT);
    if (masked)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

QLabel *make_error_label(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("AuthError"));
    // Refusals come from the server: never let them render as HTML.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A hidden widget takes no room in a layout, so the form stays closed up until the label is
    // shown.
    label->hide();
    return label;
}

QFrame *make_divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("AuthDivider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    return line;
}

QString dialog_qss(const QString &dialog_name, const theme::Palette &c)
{
    // The application sheet gives every widget 14 px text; sizes are repeated here so
    // the heading and the small texts keep theirs.
    QString s;
    s += QStringLiteral("QDialog#%1 { background-color: %2; border-radius: %3; }\n")
             .arg(dialog_name, c.surface_container_high, QLatin1String(theme::SHAPE_EXTRA_LARGE));
    // Each single arg call fills the lowest marker left: the colour goes to %1, then the size to
    // %2.
    s += QStringLiteral("QLabel#AuthTitle { color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface)
             .arg(theme::TS_HEADLINE_SMALL);
    s += QStringLiteral("QLabel#AuthSubtitle { color: %1; background: transparent; font-size: %2px; }\n")
             .arg(c.on_surface_variant)
             .arg(theme::TS_BODY_SMALL);
    // The transparent border is as wide as the focus border below, so the text does not shift when
    // a field gains focus.
    s += QStringLiteral("QLineEdit[authField=\"true\"] { border: 1.5px solid transparent; border-radius: %1; "
                        "padding: 12px 14px; background-color: %2; color: %3; }\n")
             .arg(QLatin1String(theme::SHAPE_MEDIUM), c.surface_container_highest, c.on_surface);
    s += QStringLiteral("QLineEdit[authField=\"true\"]:focus { border: 1.5px solid %1; }\n").arg(c.primary);
    s += QStringLiteral("QLabel#AuthError { color: %1; background-color: %2; border-radius: %3; "
                        "padding: 8px 12px; font-size: %4px; }\n")
             .arg(c.on_error, c.error, QLatin1String(theme::SHAPE_EXTRA_SMALL))
             .arg(theme::TS_BODY_SMALL);
    s += QStringLiteral("QFrame#AuthDivider { background-color: %1; border: none; max-height: 1px; }\n")
             .arg(c.outline_variant);
    return s;
}

} // namespace auth_form
