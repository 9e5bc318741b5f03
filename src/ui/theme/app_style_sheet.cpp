#include "theme/app_style_sheet.h"

#include "theme/component_styles.h"
#include "theme/styles/data_move_sheet.h"
#include "theme/styles/dialogs_sheet.h"
#include "theme/styles/pace_sheet.h"
#include "theme/styles/review_sheet.h"
#include "theme/styles/roadmap_sheet.h"
#include "theme/styles/settings_sheet.h"
#include "theme/styles/views_sheet.h"
#include "theme/theme.h"

namespace theme {

namespace {

// The shared widget set: the button family and the chips. (The linear progress bar is
// a stock QProgressBar to the sheet.)
QString widget_rules(const Palette &c)
{
    using namespace component_styles;
    QString s;
    s += button_qss(QStringLiteral("Md3FilledButton"), filled_button_look(c));
    s += button_qss(QStringLiteral("Md3FilledTonalButton"), filled_tonal_button_look(c));
    s += button_qss(QStringLiteral("Md3TextButton"), text_button_look(c));
    s += button_qss(QStringLiteral("Md3IconButton"), icon_button_look(c));

    // A border in the background colour keeps the three variants the same size.
    s += chip_qss(QStringLiteral("StatusChip[variant=\"to-do\"]"), c.surface_container_highest, c.on_surface_variant,
                  c.outline_variant);
    s += chip_qss(QStringLiteral("StatusChip[variant=\"in-progress\"]"), c.primary_container, c.on_primary_container,
                  c.primary_container);
    s += chip_qss(QStringLiteral("StatusChip[variant=\"done\"]"), c.tertiary_container, c.on_tertiary_container,
                  c.tertiary_container);
    s += chip_qss(QStringLiteral("TimeChip"), QStringLiteral("transparent"), c.on_surface_variant, c.outline_variant);
    return s;
}

} // namespace

QString app_style_sheet(bool is_dark)
{
    const Palette &c = colors_for(is_dark);
    return global_qss(is_dark) + widget_rules(c) + views_sheet(c) + roadmap_sheet(c) + dialogs_rules(is_dark) +
           settings_rules(is_dark) + data_move_rules(c) + pace_sheet(c) + review_sheet(c);
}

} // namespace theme
