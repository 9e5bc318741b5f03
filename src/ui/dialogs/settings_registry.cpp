/*
 * Keeps a list of translators for the widgets of the settings dialog and builds the labels its
 * pages share. A translator is applied when it is added and again, in the same order, on every
 * retranslate, always through apply. Labels get a role property and a font here but no colours, so
 * a theme change needs no call into this class. The caller places the returned labels and rows in
 * its own layout.
 */
#include "dialogs/settings_registry.h"

#include "locale_service.h"
#include "theme/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace settings_kit {

QString button_text(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace settings_kit

SettingsRegistry::SettingsRegistry() = default;

SettingsRegistry::~SettingsRegistry() = default;

void SettingsRegistry::add_translator(QWidget *widget, const char *key, Setter setter)
{
    // The entry is built first, so the first text takes the same path through apply as every later
    // one.
    Translate entry{widget, key, std::move(setter)};
    apply(entry);
    m_translators.append(std::move(entry));
}

void SettingsRegistry::retranslate()
{
    for (const Translate &entry : std::as_const(m_translators))
        apply(entry);
}

void SettingsRegistry::apply(const Translate &entry)
{
    // The pointer turns null when the widget is destroyed; the entry stays in the list and does
    // nothing from then on.
    if (!entry.widget)
        return;
    const QString text = locale_service::tr(entry.key);
    if (entry.setter)
        entry.setter(entry.widget, text);
    else if (auto *label = qobject_cast<QLabel *>(entry.widget.data()))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(entry.widget.data()))
        button->setText(settings_kit::button_text(text));
}

QVBoxLayout *SettingsRegistry::page_layout(QWidget *page, int spacing)
{
    // Given the page as parent, the layout installs itself there, so the page must not have one
    // already.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

namespace {

// A label whose look the application sheet gives by its role. The font is set too, so
// its size is right before the sheet polishes it (layouts measured early).
QLabel *role_label(QWidget *parent, const char *role, int px, int weight, const char *object_name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(object_name));
    // Set before the label is first polished, so style sheet rules that select on the property
    // match without a repolish.
    label->setProperty("settings_label", QLatin1String(role));
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(f);
    return label;
}

} // namespace

QLabel *SettingsRegistry::heading(const char *key, QWidget *parent)
{
    QLabel *label = role_label(parent, "heading", theme::TS_TITLE_MEDIUM, 500, "SettingsHeading");
    add_translator(label, key);
    return label;
}

QLabel *SettingsRegistry::field_label(const char *key, QWidget *parent)
{
    QLabel *label = role_label(parent, "field", theme::TS_LABEL_MEDIUM, 500, "SettingsFieldLabel");
    add_translator(label, key);
    return label;
}

QLabel *SettingsRegistry::note_label(QWidget *parent)
{
    // No translator is registered, so whoever sets the text must also set it again after a
    // language change.
    QLabel *label = role_label(parent, "note", theme::TS_BODY_SMALL, 400, "SettingsNote");
    label->setWordWrap(true);
    return label;
}

QHBoxLayout *SettingsRegistry::info_row(const char *key, QLabel *value, QWidget *parent, bool value_wraps)
{
    QLabel *label = role_label(parent, "row", theme::TS_BODY_MEDIUM, 400, "SettingsRowLabel");
    add_translator(label, key);
    value->setTextFormat(Qt::PlainText);
    QFont f = value->font();
    f.setPixelSize(theme::TS_BODY_MEDIUM);
    value->setFont(f);
    value->setProperty("settings_label", QStringLiteral("value"));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(label);
    if (value_wraps) {
        // All the width the label leaves, so the value breaks only when it must.
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        row->addWidget(value, 1);
        return row;
    }
    // The spacer takes the spare width and pushes a value that does not wrap to the far end.
    row->addStretch(1);
    row->addWidget(value);
    return row;
}
