#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QApplication;

// The look of the whole interface: the two palettes, corner radii, the type scale, the
// application style sheets for stock Qt widgets, the user's theme mode and the broadcast
// that tells every live widget to restyle.
//
// Widget convention: a widget's look comes from the application style sheet
// (app_style_sheet.h), addressed by class, object name or a dynamic property. A widget
// that needs more (a colour picked per topic, painted colours) has
// `restyle(std::optional<bool>)` for that part only, calls it once at construction and
// connects it to theme_changed()->changed; one that paints itself connects the signal
// to update() and reads colors_for(resolve_is_dark()) in paint.
class QWidget;

namespace theme {

enum class ThemeMode { LIGHT, DARK, SYSTEM };

// "light" / "dark" / "system": the value stored in the preferences file.
QString mode_value(ThemeMode mode);
// The mode for a stored value; nothing for anything else (wrong case included).
std::optional<ThemeMode> mode_from_value(const QString &value);

// Named palette constants (style-sheet colour texts, used exactly as written).
inline constexpr char PRIMARY[] = "#4F72FF";
inline constexpr char ON_PRIMARY[] = "#FFFFFF";
inline constexpr char PRIMARY_CONTAINER[] = "#E0EAFF";
inline constexpr char ON_PRIMARY_CONTAINER[] = "#1A2B6E";
inline constexpr char SECONDARY_CONTAINER[] = "#E2E6FA";
inline constexpr char ON_SECONDARY_CONTAINER[] = "#2B2F52";
inline constexpr char TERTIARY_CONTAINER[] = "#B6EFCB";
inline constexpr char ON_TERTIARY_CONTAINER[] = "#002111";
inline constexpr char ERROR[] = "#B3261E";
inline constexpr char ON_ERROR[] = "#FFFFFF";
inline constexpr char SURFACE[] = "#FAFCFF";
inline constexpr char ON_SURFACE[] = "#191C20";
inline constexpr char ON_SURFACE_VARIANT[] = "#41484D";
inline constexpr char SURFACE_CONTAINER_LOWEST[] = "#FFFFFF";
inline constexpr char SURFACE_CONTAINER_LOW[] = "#F3F6FC";
inline constexpr char SURFACE_CONTAINER[] = "#EDF0F6";
inline constexpr char SURFACE_CONTAINER_HIGH[] = "#E7EBEF";
inline constexpr char SURFACE_CONTAINER_HIGHEST[] = "#E1E4EA";
inline constexpr char OUTLINE[] = "#72787E";
inline constexpr char OUTLINE_VARIANT[] = "#C1C7CE";
inline constexpr char BACKGROUND[] = "#FAFCFF";
inline constexpr char ON_BACKGROUND[] = "#191C20";
inline constexpr char STATE_PRIMARY_HOVER[] = "rgba(79, 114, 255, 20)";
inline constexpr char STATE_PRIMARY_PRESSED[] = "rgba(79, 114, 255, 31)";
inline constexpr char STATE_PRIMARY_HOVER_ACTIVE[] = "rgba(79, 114, 255, 40)";
inline constexpr char STATE_SURFACE_HOVER[] = "rgba(25, 28, 32, 20)";
inline constexpr char STATE_SURFACE_PRESSED[] = "rgba(25, 28, 32, 31)";

inline constexpr char DARK_PRIMARY[] = "#9DBAFF";
inline constexpr char DARK_ON_PRIMARY[] = "#002783";
inline constexpr char DARK_PRIMARY_CONTAINER[] = "#1A3ECC";
inline constexpr char DARK_ON_PRIMARY_CONTAINER[] = "#DCE6FF";
inline constexpr char DARK_SECONDARY_CONTAINER[] = "#434664";
inline constexpr char DARK_ON_SECONDARY_CONTAINER[] = "#DFE1F9";
inline constexpr char DARK_TERTIARY_CONTAINER[] = "#00522C";
inline constexpr char DARK_ON_TERTIARY_CONTAINER[] = "#B6EFCB";
inline constexpr char DARK_ERROR[] = "#FFB4AB";
inline constexpr char DARK_ON_ERROR[] = "#690005";
inline constexpr char DARK_SURFACE[] = "#111318";
inline constexpr char DARK_ON_SURFACE[] = "#E2E2E9";
inline constexpr char DARK_ON_SURFACE_VARIANT[] = "#C4C6D0";
inline constexpr char DARK_SURFACE_CONTAINER_LOW[] = "#191C20";
inline constexpr char DARK_SURFACE_CONTAINER[] = "#1D2024";
inline constexpr char DARK_SURFACE_CONTAINER_HIGH[] = "#282A2F";
inline constexpr char DARK_SURFACE_CONTAINER_HIGHEST[] = "#33353A";
inline constexpr char DARK_OUTLINE[] = "#8E9099";
inline constexpr char DARK_OUTLINE_VARIANT[] = "#434750";
inline constexpr char DARK_BACKGROUND[] = "#111318";
inline constexpr char DARK_ON_BACKGROUND[] = "#E2E2E9";
inline constexpr char DARK_STATE_PRIMARY_HOVER[] = "rgba(157, 186, 255, 20)";
inline constexpr char DARK_STATE_PRIMARY_PRESSED[] = "rgba(157, 186, 255, 31)";
inline constexpr char DARK_STATE_PRIMARY_HOVER_ACTIVE[] = "rgba(157, 186, 255, 40)";
inline constexpr char DARK_STATE_SURFACE_HOVER[] = "rgba(226, 226, 233, 20)";
inline constexpr char DARK_STATE_SURFACE_PRESSED[] = "rgba(226, 226, 233, 31)";
inline constexpr char DARK_PRIMARY_HOVER[] = "#B8CCFF";
inline constexpr char DARK_PRIMARY_PRESSED[] = "#CFDCFF";
inline constexpr char DARK_SECONDARY_CONTAINER_HOVER[] = "#4E5170";
inline constexpr char DARK_SECONDARY_CONTAINER_PRESSED[] = "#5A5D7C";
inline constexpr char DARK_DISABLED_FG[] = "rgba(226, 226, 233, 97)";
inline constexpr char DARK_HEADER_GRADIENT_TOP[] = "#1B2138";
inline constexpr char DARK_HEADER_GRADIENT_BOTTOM[] = "#111318";

// Corner radii (style-sheet lengths).
inline constexpr char SHAPE_EXTRA_SMALL[] = "4px";
inline constexpr char SHAPE_SMALL[] = "8px";
inline constexpr char SHAPE_MEDIUM[] = "12px";
inline constexpr char SHAPE_LARGE[] = "16px";
inline constexpr char SHAPE_EXTRA_LARGE[] = "28px";
inline constexpr char SHAPE_FULL[] = "9999px";

// Type scale: font sizes in pixels.
inline constexpr int TS_HEADLINE_SMALL = 24;
inline constexpr int TS_TITLE_LARGE = 22;
inline constexpr int TS_TITLE_MEDIUM = 16;
inline constexpr int TS_TITLE_SMALL = 14;
inline constexpr int TS_BODY_MEDIUM = 14;
inline constexpr int TS_BODY_SMALL = 12;
inline constexpr int TS_LABEL_LARGE = 14;
inline constexpr int TS_LABEL_MEDIUM = 12;
inline constexpr int TS_LABEL_SMALL = 11;

// Icon files in the icons folder (resources::icon_path gives their absolute paths).
inline constexpr char CHECK_ICON[] = "check.svg";
inline constexpr char CHEVRON_UP_ICON[] = "chevron-up.svg";
inline constexpr char CHEVRON_DOWN_ICON[] = "chevron-down.svg";
inline constexpr char CHEVRON_UP_ICON_DARK[] = "chevron-up-dark.svg";
inline constexpr char CHEVRON_DOWN_ICON_DARK[] = "chevron-down-dark.svg";
inline constexpr char APP_ICON[] = "app_icon.png";
// `url(<path>)` of an icon file, for an image in a style sheet.
QString icon_url(const char *file);

// One mode's colours, each a colour text ("#RRGGBB" or "rgba(r, g, b, a)", alpha 0-255)
// used as written in style sheets; theme::color reads one for painting. One member per
// colour, so a misspelt colour does not compile.
struct Palette
{
    QString surface;
    QString on_surface;
    QString on_surface_variant;
    QString surface_container;
    QString surface_container_low;
    QString surface_container_high;
    QString surface_container_highest;
    QString outline;
    QString outline_variant;
    QString primary;
    QString on_primary;
    QString primary_container;
    QString on_primary_container;
    QString primary_hover;
    QString primary_pressed;
    QString secondary_container;
    QString on_secondary_container;
    QString secondary_container_hover;
    QString secondary_container_pressed;
    QString tertiary_container;
    QString on_tertiary_container;
    QString error;
    QString on_error;
    QString state_primary_hover;
    QString state_primary_pressed;
    QString state_primary_hover_active;
    QString state_surface_hover;
    QString state_surface_pressed;
    QString disabled_fg;
    QString header_gradient_top;
    QString header_gradient_bottom;
    QString primary_container_hover;
    QString primary_container_pressed;

    friend bool operator==(const Palette &, const Palette &) = default;
};

// A palette colour chosen at run time (a table of looks, a virtual "which colour").
using PaletteColor = QString Palette::*;

struct PaletteField
{
    const char *key; // the colour's name, as the tests and the documentation spell it
    PaletteColor color;
};

// The 33 colours with their names, in the documented order.
const std::array<PaletteField, 33> &palette_fields();
// The 33 names alone, in the same order.
const QStringList &palette_keys();
// The palette of the mode, built once. Pure: no file or OS access.
const Palette &colors_for(bool is_dark);

// Reads a palette colour text for painting; an rgba() alpha (0-255) is kept.
// Anything unreadable gives an invalid QColor.
QColor color(const QString &css);

// The stock widgets' part of the application style sheet (same rules, same order);
// app_style_sheet.h adds our own widgets' rules to it.
QString global_qss(bool is_dark);
QString GLOBAL_QSS();
QString DARK_GLOBAL_QSS();

// The family every text is set in: Roboto where installed, else the platform's default UI
// font (as an installed family, never an alias). Needs the application object.
QString ui_font_family();

// Whether the mode (or, without one, the mode apply_theme made active, or before any the
// stored preference read now) means dark. A paint may call it: it reads no file then.
// SYSTEM asks the operating system (once per apply_theme; a switch the desktop announces
// in between gives the new answer); any failure means light.
bool resolve_is_dark(std::optional<ThemeMode> mode = {});
// The operating system's dark appearance; false when it can't be asked or answered.
bool os_prefers_dark();

// The stored mode; LIGHT for a missing/unreadable file or a missing/unknown value.
ThemeMode load_theme_preference();
// Stores the mode under "theme" of the preferences file, keeping every other key.
void save_theme_preference(ThemeMode mode);

// Makes the widget take its look from the style sheets again, after a dynamic property
// that a rule selects on (`StatusChip[variant="done"]`) changed.
void repolish(QWidget *widget);

// Makes a mode (or the stored one) active: application style sheet, application font,
// then theme_changed()->changed(is_dark), on every call.
// The first call with SYSTEM also starts following the desktop: from then on, whenever the
// stored mode is SYSTEM, a switch between light and dark that the desktop announces (on
// Linux, the desktop portal's SettingChanged) is shown at once the same way, without
// asking the desktop again. A LIGHT or DARK choice is never overridden. Where Qt tells of
// no switch (Windows, macOS), the next call or start shows it.
void apply_theme(QApplication &app, std::optional<ThemeMode> mode = {});

class ThemeChanged final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed(bool is_dark);
};

// The process-wide broadcast object; only apply_theme emits it.
ThemeChanged *theme_changed();

} // namespace theme
