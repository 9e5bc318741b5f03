#include "widgets/chips.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/component_styles.h"
#include "theme/theme.h"

#include <QFont>

#include <stdexcept>

namespace {

struct ChipVariant
{
    const char *name;
    theme::PaletteColor background;
    theme::PaletteColor text;
    theme::PaletteColor outline; // nullptr: a border in the background colour keeps the size equal
    const char *label_key;
};

constexpr ChipVariant VARIANTS[] = {
    {"to-do", &theme::Palette::surface_container_highest, &theme::Palette::on_surface_variant,
     &theme::Palette::outline_variant, strings::FILTER_TODO},
    {"in-progress", &theme::Palette::primary_container, &theme::Palette::on_primary_container, nullptr,
     strings::FILTER_IN_PROGRESS},
    {"done", &theme::Palette::tertiary_container, &theme::Palette::on_tertiary_container, nullptr,
     strings::FILTER_DONE},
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

bool current_mode(std::optional<bool> is_dark)
{
    return is_dark.value_or(theme::resolve_is_dark());
}

} // namespace

StatusChip::StatusChip(const QString &variant, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    use_label_font(this);
    set_variant(variant);
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) { restyle(dark); });
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] { retranslate(); });
}

StatusChip::~StatusChip() = default;

void StatusChip::set_variant(const QString &variant)
{
    variant_for(variant); // throws before anything changes
    m_variant = variant;
    retranslate();
    restyle();
}

void StatusChip::retranslate()
{
    setText(locale_service::tr(variant_for(m_variant).label_key));
}

void StatusChip::restyle(std::optional<bool> is_dark)
{
    const theme::Palette &c = theme::colors_for(current_mode(is_dark));
    const ChipVariant &v = variant_for(m_variant);
    const QString background = c.*v.background;
    const QString border = v.outline ? c.*v.outline : background;
    setStyleSheet(component_styles::chip_qss(QStringLiteral("StatusChip"), background, c.*v.text, border));
}

TimeChip::TimeChip(int minutes, QWidget *parent) : QLabel(parent), m_minutes(minutes)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    use_label_font(this);
    retranslate();
    restyle();
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) { restyle(dark); });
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
    setText(QStringLiteral("⏱ ") + QString::number(m_minutes) +
            locale_service::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX));
}

void TimeChip::restyle(std::optional<bool> is_dark)
{
    const theme::Palette &c = theme::colors_for(current_mode(is_dark));
    setStyleSheet(component_styles::chip_qss(QStringLiteral("TimeChip"), QStringLiteral("transparent"),
                                             c.on_surface_variant, c.outline_variant));
}
