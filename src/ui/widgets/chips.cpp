/*
 * Two small labels that build their text from the locale service and build it again whenever the
 * locale changes. StatusChip looks its variant up in a fixed table for the label key and exposes
 * the name as a property for the style sheet; TimeChip formats a number of minutes.
 */
#include "widgets/chips.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"

#include <QFont>

#include <stdexcept>

namespace {

struct ChipVariant
{
    // Serves both as the lookup name and, through set_variant, as the value of the "variant"
    // property.
    const char *name;
    const char *label_key;
};

constexpr ChipVariant VARIANTS[] = {
    {"to-do", strings::FILTER_TODO},
    {"in-progress", strings::FILTER_IN_PROGRESS},
    {"done", strings::FILTER_DONE},
};

const ChipVariant &variant_for(const QString &name)
{
    for (const ChipVariant &v : VARIANTS) {
        if (name == QLatin1String(v.name))
            return v;
    }
    throw std::invalid_argument("Unknown StatusChip variant: \"" + name.toStdString() + "\"");
}

void use_label_font(QLabel *label)
{
    QFont f = label->font();
    f.setPixelSize(theme::TS_LABEL_MEDIUM);
    f.setWeight(QFont::Medium);
    label->setFont(f);
}

} // namespace

StatusChip::StatusChip(const QString &variant, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    use_label_font(this);
    set_variant(variant);
    // Having this as the context object ends the connection when the chip is destroyed.
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] { retranslate(); });
}

StatusChip::~StatusChip() = default;

void StatusChip::set_variant(const QString &variant)
{
    variant_for(variant); // throws before anything changes
    m_variant = variant;
    // Qt does not re-evaluate property selectors when a dynamic property changes, so the repolish
    // has to follow the new value.
    setProperty("variant", variant);
    theme::repolish(this);
    retranslate();
}

void StatusChip::retranslate()
{
    // The lookup cannot throw here, since set_variant stores a name only after it has been found.
    setText(locale_service::tr(variant_for(m_variant).label_key));
}

TimeChip::TimeChip(int minutes, QWidget *parent) : QLabel(parent), m_minutes(minutes)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    use_label_font(this);
    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] { retranslate(); });
}

TimeChip::~TimeChip() = default;

void TimeChip::set_minutes(int minutes)
{
    m_minutes = minutes;
    retranslate();
}

void TimeChip::retranslate()
{
    // The catalogue's suffix carries its own spacing (" min", "分").
    setText(QStringLiteral("⏱ ") + locale_service::format_number(m_minutes) +
            locale_service::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX));
}
