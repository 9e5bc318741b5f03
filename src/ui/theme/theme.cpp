#include "theme/theme.h"

#include "theme/app_style_sheet.h"
#include "widgets/enter_activates.h"
#include "widgets/focus_indicator.h"

#include "prefs.h"
#include "resources.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include "theme/portal_appearance.h"

#include "log.h"

#include <QPointer>
#elif defined(Q_OS_WIN)
#include <QSettings>
#elif defined(Q_OS_MACOS)
#include <QProcess>
#endif

namespace theme {

namespace {

// One colour in both modes. The member pointer inside field says which Palette member the text
// goes to, so the order of members in Palette does not matter, while the order of rows decides the
// order of palette_fields and palette_keys.
struct Entry
{
    PaletteField field;
    const char *light;
    const char *dark;
};

// One table for both modes, so the two palettes cannot drift apart in their keys.
constexpr Entry PALETTE[] = {
    {{"surface", &Palette::surface}, SURFACE, DARK_SURFACE},
    {{"on_surface", &Palette::on_surface}, ON_SURFACE, DARK_ON_SURFACE},
    {{"on_surface_variant", &Palette::on_surface_variant}, ON_SURFACE_VARIANT, DARK_ON_SURFACE_VARIANT},
    {{"surface_container", &Palette::surface_container}, SURFACE_CONTAINER, DARK_SURFACE_CONTAINER},
    {{"surface_container_low", &Palette::surface_container_low}, SURFACE_CONTAINER_LOW, DARK_SURFACE_CONTAINER_LOW},
    {{"surface_container_high", &Palette::surface_container_high}, SURFACE_CONTAINER_HIGH, DARK_SURFACE_CONTAINER_HIGH},
    {{"surface_container_highest", &Palette::surface_container_highest},
     SURFACE_CONTAINER_HIGHEST,
     DARK_SURFACE_CONTAINER_HIGHEST},
    {{"outline", &Palette::outline}, OUTLINE, DARK_OUTLINE},
    {{"outline_variant", &Palette::outline_variant}, OUTLINE_VARIANT, DARK_OUTLINE_VARIANT},
    {{"primary", &Palette::primary}, PRIMARY, DARK_PRIMARY},
    {{"on_primary", &Palette::on_primary}, ON_PRIMARY, DARK_ON_PRIMARY},
    {{"primary_container", &Palette::primary_container}, PRIMARY_CONTAINER, DARK_PRIMARY_CONTAINER},
    {{"on_primary_container", &Palette::on_primary_container}, ON_PRIMARY_CONTAINER, DARK_ON_PRIMARY_CONTAINER},
    {{"primary_hover", &Palette::primary_hover}, "#3A5CE8", DARK_PRIMARY_HOVER},
    {{"primary_pressed", &Palette::primary_pressed}, "#2D48C0", DARK_PRIMARY_PRESSED},
    {{"secondary_container", &Palette::secondary_container}, SECONDARY_CONTAINER, DARK_SECONDARY_CONTAINER},
    {{"on_secondary_container", &Palette::on_secondary_container}, ON_SECONDARY_CONTAINER, DARK_ON_SECONDARY_CONTAINER},
    {{"secondary_container_hover", &Palette::secondary_container_hover}, "#D3D9F4", DARK_SECONDARY_CONTAINER_HOVER},
    {{"secondary_container_pressed", &Palette::secondary_container_pressed},
     "#C5CCEF",
     DARK_SECONDARY_CONTAINER_PRESSED},
    {{"tertiary_container", &Palette::tertiary_container}, TERTIARY_CONTAINER, DARK_TERTIARY_CONTAINER},
    {{"on_tertiary_container", &Palette::on_tertiary_container}, ON_TERTIARY_CONTAINER, DARK_ON_TERTIARY_CONTAINER},
    {{"error", &Palette::error}, ERROR, DARK_ERROR},
    {{"on_error", &Palette::on_error}, ON_ERROR, DARK_ON_ERROR},
    {{"state_primary_hover", &Palette::state_primary_hover}, STATE_PRIMARY_HOVER, DARK_STATE_PRIMARY_HOVER},
    {{"state_primary_pressed", &Palette::state_primary_pressed}, STATE_PRIMARY_PRESSED, DARK_STATE_PRIMARY_PRESSED},
    {{"state_primary_hover_active", &Palette::state_primary_hover_active},
     STATE_PRIMARY_HOVER_ACTIVE,
     DARK_STATE_PRIMARY_HOVER_ACTIVE},
    {{"state_surface_hover", &Palette::state_surface_hover}, STATE_SURFACE_HOVER, DARK_STATE_SURFACE_HOVER},
    {{"state_surface_pressed", &Palette::state_surface_pressed}, STATE_SURFACE_PRESSED, DARK_STATE_SURFACE_PRESSED},
    {{"disabled_fg", &Palette::disabled_fg}, "rgba(25, 28, 32, 97)", DARK_DISABLED_FG},
    {{"header_gradient_top", &Palette::header_gradient_top}, "#EEF3FF", DARK_HEADER_GRADIENT_TOP},
    {{"header_gradient_bottom", &Palette::header_gradient_bottom}, SURFACE, DARK_HEADER_GRADIENT_BOTTOM},
    {{"primary_container_hover", &Palette::primary_container_hover}, "#CFDCFF", "#2749D6"},
    {{"primary_container_pressed", &Palette::primary_container_pressed}, "#BECFFF", "#3355E0"},
};

} // namespace

QString ui_font_family()
{
    // Resolved once. A family that is not installed costs a font-matching round for each
    // font Qt resolves (every label's size and weight), and the glyph fallbacks are then
    // looked up again for each; one installed family makes both a lookup in Qt's caches.
    static const QString family = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Roboto")))
            return QStringLiteral("Roboto"); // the design's own, where the user has it
        const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        if (QFontDatabase::hasFamily(system))
            return system;
        // An alias such as "Sans Serif": the installed family it stands for.
        QFont sans(system);
        sans.setStyleHint(QFont::SansSerif);
        return QFontInfo(sans).family();
    }();
    return family;
}

namespace {

// The operating system's answer, asked once per apply_theme and replaced by each switch the
// desktop announces. Painted widgets resolve the mode on every paint; asking D-Bus each
// time would stall painting behind a slow portal and could disagree with the style sheet
// the application is showing.
std::optional<bool> &os_dark_answer()
{
    // Empty means not asked since the last apply_theme. A failed query is remembered too, as
    // false, so it is not repeated on each paint.
    static std::optional<bool> answer;
    return answer;
}

// The mode apply_theme made active last; nothing before the first. Widgets resolve the
// mode on every paint, so it is read from the preferences file once and on change, never
// by a paint.
std::optional<ThemeMode> &applied_mode()
{
    static std::optional<ThemeMode> mode;
    return mode;
}

// Whether the style sheet set last is the dark one; nothing before the first.
std::optional<bool> &shown_dark()
{
    static std::optional<bool> shown;
    return shown;
}

void show_theme(QApplication &app, bool is_dark)
{
    app.setStyleSheet(app_style_sheet(is_dark));
    // How controls answer the keyboard comes with their look: the focus ring and Enter on
    // a focused button.
    FocusIndicator::install();
    enter_activates::install();
    QFont font(ui_font_family());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    app.setFont(font);
    shown_dark() = is_dark;
    Q_EMIT theme_changed()->changed(is_dark);
}

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
// The desktop announced a switch, with its new answer: nothing to ask it.
void on_desktop_switched(QApplication &app, bool is_dark)
{
    if (load_theme_preference() != ThemeMode::SYSTEM)
        return; // the user chose light or dark themselves
    os_dark_answer() = is_dark;
    if (shown_dark() == is_dark)
        return; // restyling every widget for nothing would flicker
    show_theme(app, is_dark);
}
#endif

// Subscribes once per application, at the first apply of SYSTEM (which asks the desktop over
// the same bus anyway): a user of LIGHT or DARK causes no D-Bus traffic.
void follow_desktop(QApplication &app)
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    static QPointer<QObject> following;
    if (following)
        return;
    following = new QObject(&app);
    if (!portal_appearance::watch(following, [&app](bool is_dark) { on_desktop_switched(app, is_dark); }))
        qCInfo(lc_ui) << "no session bus: the system theme follows the desktop only when applied again";
#else
    // Qt 6.4 has no signal for an appearance switch here (QStyleHints::colorSchemeChanged
    // came with 6.5): the next apply_theme asks the system again.
    Q_UNUSED(app);
#endif
}

} // namespace

// CHECK_ICON becomes url(, then the full path ending in check.svg, then a closing bracket. The
// name is read as Latin-1, so file names passed here should stay plain ASCII.
QString icon_url(const char *file)
{
    return QStringLiteral("url(") + resources::icon_path(QLatin1String(file)) + QLatin1Char(')');
}

// These texts must match the ones mode_from_value accepts, or a saved mode would load as light.
QString mode_value(ThemeMode mode)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a mode is added. LIGHT leaves the switch and shares the final return.
    switch (mode) {
    case ThemeMode::DARK:
        return QStringLiteral("dark");
    case ThemeMode::SYSTEM:
        return QStringLiteral("system");
    case ThemeMode::LIGHT:
        break;
    }
    return QStringLiteral("light");
}

// The comparison is exact: "dark" gives DARK, but "Dark" or " dark" gives nothing, and the caller
// picks the fallback.
std::optional<ThemeMode> mode_from_value(const QString &value)
{
    if (value == QLatin1String("light"))
        return ThemeMode::LIGHT;
    if (value == QLatin1String("dark"))
        return ThemeMode::DARK;
    if (value == QLatin1String("system"))
        return ThemeMode::SYSTEM;
    return std::nullopt;
}

const std::array<PaletteField, 33> &palette_fields()
{
    // Adding or removing a table row stops the build here until the 33 is changed in this function
    // and in the header, which also prevents the loop below from reading past the table.
    static_assert(std::size(PALETTE) == 33);
    static const std::array<PaletteField, 33> fields = [] {
        std::array<PaletteField, 33> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = PALETTE[i].field;
        return out;
    }();
    return fields;
}

const QStringList &palette_keys()
{
    // Walks the same table as palette_fields, so index i names the same colour in both lists.
    static const QStringList keys = [] {
        QStringList out;
        for (const Entry &e : PALETTE)
            out << QLatin1String(e.field.key);
        return out;
    }();
    return keys;
}

// Both palettes are built on the first call, whichever mode is asked for, and live until the
// process ends, so callers may keep the reference.
const Palette &colors_for(bool is_dark)
{
    static const auto build = [](bool dark) {
        Palette p;
        // Each row writes through its member pointer: the "error" row sets p.error to "#B3261E"
        // for light and "#FFB4AB" for dark. A Palette member without a row would stay an empty
        // string.
        for (const Entry &e : PALETTE)
            p.*e.field.color = QLatin1String(dark ? e.dark : e.light);
        return p;
    };
    static const Palette light = build(false);
    static const Palette dark = build(true);
    return is_dark ? dark : light;
}

// The rgb()/rgba() form is matched by hand because QColor's own parser does not read it. "rgba(79,
// 114, 255, 20)" becomes QColor(79, 114, 255, 20). A fractional alpha such as 0.5 does not match,
// falls through to that parser and gives an invalid colour.
QColor color(const QString &css)
{
    static const QRegularExpression rgba(
        QStringLiteral(R"(^\s*rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*(\d{1,3})\s*)?\)\s*$)"));
    const QRegularExpressionMatch m = rgba.match(css);
    if (m.hasMatch()) {
        // Three digits allow values up to 999, so they are clamped: a captured 300 becomes 255.
        // QColor would reject it as out of range.
        const auto channel = [&m](int i) { return qBound(0, m.captured(i).toInt(), 255); };
        // A missing alpha group is captured as empty text and means opaque. Testing for emptiness
        // rather than zero keeps an explicit alpha of 0 fully transparent.
        const int alpha = m.captured(4).isEmpty() ? 255 : channel(4);
        return QColor(channel(1), channel(2), channel(3), alpha);
    }
    // #RRGGBB, #RGB and named colours ("white", "transparent").
    return QColor::fromString(css.trimmed());
}

QString global_qss(bool is_dark)
{
    const Palette &c = colors_for(is_dark);
    const QString background = QLatin1String(is_dark ? DARK_BACKGROUND : BACKGROUND);
    const QString on_background = QLatin1String(is_dark ? DARK_ON_BACKGROUND : ON_BACKGROUND);
    const QString stepper_disabled = QLatin1String(is_dark ? "rgba(226, 226, 233, 61)" : "rgba(25, 28, 32, 61)");
    const QString check = icon_url(CHECK_ICON);
    const QString up = icon_url(is_dark ? CHEVRON_UP_ICON_DARK : CHEVRON_UP_ICON);
    const QString down = icon_url(is_dark ? CHEVRON_DOWN_ICON_DARK : CHEVRON_DOWN_ICON);

    const QString field = QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: %4;"
                                         " padding: 8px 12px; selection-background-color: %5; selection-color: %6;")
                              .arg(c.surface, c.on_surface, c.outline, QLatin1String(SHAPE_EXTRA_SMALL),
                                   c.primary_container, c.on_primary_container);

    QString s;
    s += QStringLiteral("QWidget { background-color: %1; color: %2; font-family: \"%3\"; font-size: 14px; "
                        "outline: none; border: none; }\n")
             .arg(background, on_background, ui_font_family());
    s += QStringLiteral("QLabel { background-color: transparent; }\n");
    s += QStringLiteral("QDialog { background-color: %1; }\n").arg(c.surface_container_high);

    for (const auto &[dir, thick, length, edge] : {std::tuple{"vertical", "width", "min-height", "height"},
                                                   std::tuple{"horizontal", "height", "min-width", "width"}}) {
        const QString d = QLatin1String(dir);
        s += QStringLiteral("QScrollBar:%1 { background: transparent; %2: 6px; margin: 0; border: none; }\n")
                 .arg(d, QLatin1String(thick));
        s += QStringLiteral("QScrollBar::handle:%1 { background: %2; border-radius: 3px; %3: 32px; }\n")
                 .arg(d, c.outline_variant, QLatin1String(length));
        s += QStringLiteral("QScrollBar::handle:%1:hover { background: %2; }\n").arg(d, c.outline);
        s += QStringLiteral("QScrollBar::add-line:%1, QScrollBar::sub-line:%1, QScrollBar::add-page:%1, "
                            "QScrollBar::sub-page:%1 { background: transparent; %2: 0; border: none; }\n")
                 .arg(d, QLatin1String(edge));
    }

    s += QStringLiteral("QLineEdit, QTextEdit { %1 }\n").arg(field);
    s += QStringLiteral("QLineEdit:hover:!focus, QTextEdit:hover:!focus { border-color: %1; }\n").arg(c.on_surface);
    s += QStringLiteral("QLineEdit:focus, QTextEdit:focus { border: 2px solid %1; padding: 7px 11px; }\n")
             .arg(c.primary);

    // The time edits, and the review settings' number boxes, which look like them.
    for (const char *spin_box : {"QTimeEdit", "QWidget#ReviewSettingsSection QAbstractSpinBox"}) {
        QString rules; // "@T@" stands for the selector
        rules += QStringLiteral("@T@ { %1 }\n").arg(field);
        rules += QStringLiteral("@T@:hover:!focus { border-color: %1; }\n").arg(c.on_surface);
        rules += QStringLiteral("@T@:focus { border: 2px solid %1; padding: 7px 11px; }\n").arg(c.primary);
        rules +=
            QStringLiteral("@T@:disabled { color: %1; border-color: %2; }\n").arg(c.disabled_fg, c.outline_variant);
        rules += QStringLiteral("@T@::up-button, @T@::down-button { subcontrol-origin: border; "
                                "width: 24px; border: none; border-left: 1px solid %1; "
                                "background-color: transparent; }\n")
                     .arg(c.outline_variant);
        rules += QStringLiteral("@T@::up-button { subcontrol-position: top right; height: 21px; "
                                "border-top-right-radius: 4px; }\n");
        rules += QStringLiteral("@T@::down-button { subcontrol-position: bottom right; height: 21px; "
                                "border-bottom-right-radius: 4px; }\n");
        rules += QStringLiteral("@T@::up-button:hover, @T@::down-button:hover { background-color: %1; }\n")
                     .arg(c.state_surface_hover);
        rules += QStringLiteral("@T@::up-button:pressed, @T@::down-button:pressed { background-color: %1; }\n")
                     .arg(c.state_surface_pressed);
        rules += QStringLiteral("@T@::up-button:disabled, @T@::down-button:disabled { border-left-color: %1; }\n")
                     .arg(c.outline_variant);
        rules += QStringLiteral("@T@::up-arrow { image: %1; width: 10px; height: 6px; }\n").arg(up);
        rules += QStringLiteral("@T@::down-arrow { image: %1; width: 10px; height: 6px; }\n").arg(down);
        s += rules.replace(QStringLiteral("@T@"), QLatin1String(spin_box));
    }

    // The stepper and the estimate field share one look; the field's text box stands
    // where the stepper's number does, so it draws no field of its own.
    for (const char *stepper : {"AppleStepper", "MinutesField"}) {
        const QString t = QLatin1String(stepper);
        s += t + QStringLiteral(" { background-color: %1; border: 1px solid %2; border-radius: 4px; }\n")
                     .arg(c.surface, c.outline);
        s += t + QStringLiteral("[focused=\"true\"] { border: 2px solid %1; }\n").arg(c.primary);
        s += t + QStringLiteral(" QPushButton { background-color: transparent; color: %1; border: none; "
                                "border-radius: 0px; font-size: 20px; font-weight: 300; }\n")
                     .arg(c.on_surface);
        s += t + QStringLiteral(" QPushButton:hover { background-color: %1; }\n").arg(c.state_surface_hover);
        s += t + QStringLiteral(" QPushButton:pressed { background-color: %1; }\n").arg(c.state_surface_pressed);
        s += t + QStringLiteral(" QPushButton:disabled { color: %1; }\n").arg(stepper_disabled);
        s += t + QStringLiteral(" QLabel, %2 QLineEdit, %2 QLineEdit:focus, %2 QLineEdit:hover { "
                                "background-color: transparent; color: %1; border: none; padding: 0px; "
                                "font-size: 14px; }\n")
                     .arg(c.on_surface, t);
        s += t + QStringLiteral(" QFrame#stepperDiv { background-color: %1; border: none; }\n").arg(c.outline_variant);
    }

    s += QStringLiteral("QCheckBox { spacing: 10px; color: %1; background: transparent; }\n").arg(c.on_surface);
    s += QStringLiteral("QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid %1; "
                        "border-radius: 2px; background-color: transparent; }\n")
             .arg(c.outline);
    s += QStringLiteral("QCheckBox::indicator:hover { border-color: %1; background-color: %2; }\n")
             .arg(c.on_surface, c.state_surface_hover);
    s += QStringLiteral("QCheckBox::indicator:checked { background-color: %1; border-color: %1; image: %2; }\n")
             .arg(c.primary, check);
    s += QStringLiteral("QCheckBox::indicator:checked:hover { background-color: %1; border-color: %1; "
                        "image: %2; }\n")
             .arg(c.primary_hover, check);

    s += QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 2px; }\n")
             .arg(c.surface_container_highest);
    s += QStringLiteral("QProgressBar::chunk { background-color: %1; border-radius: 2px; }\n").arg(c.primary);
    s += QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; border-radius: 4px; "
                        "padding: 4px 8px; font-size: 12px; }\n")
             .arg(c.on_surface, c.surface);
    s += QStringLiteral("QScrollArea { border: none; background: transparent; }\n");
    return s;
}

QString GLOBAL_QSS()
{
    return global_qss(false);
}

QString DARK_GLOBAL_QSS()
{
    return global_qss(true);
}

bool os_prefers_dark()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // The desktop portal answers for GNOME, KDE and others alike. A short time-out: a stuck
    // portal must not hold up start-up.
    return portal_appearance::read_is_dark(500).value_or(false);
#elif defined(Q_OS_WIN)
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    return light.isValid() && light.toInt() == 0;
#elif defined(Q_OS_MACOS)
    QProcess defaults;
    defaults.start(QStringLiteral("defaults"),
                   {QStringLiteral("read"), QStringLiteral("-g"), QStringLiteral("AppleInterfaceStyle")});
    if (!defaults.waitForFinished(1000) || defaults.exitCode() != 0)
        return false;
    return QString::fromUtf8(defaults.readAllStandardOutput())
               .trimmed()
               .compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0;
#else
    return false;
#endif
}

bool resolve_is_dark(std::optional<ThemeMode> mode)
{
    if (!mode)
        mode = applied_mode() ? *applied_mode() : load_theme_preference();
    switch (*mode) {
    case ThemeMode::DARK:
        return true;
    case ThemeMode::SYSTEM:
        if (!os_dark_answer())
            os_dark_answer() = os_prefers_dark();
        return *os_dark_answer();
    case ThemeMode::LIGHT:
        break;
    }
    return false;
}

ThemeMode load_theme_preference()
{
    return mode_from_value(prefs::get(prefs::THEME)).value_or(ThemeMode::LIGHT);
}

void save_theme_preference(ThemeMode mode)
{
    prefs::set(prefs::THEME, mode_value(mode));
}

// Setting a dynamic property does not make Qt match the rules again. Dropping the old polish,
// polishing anew and then requesting a repaint does. The widget must not be null.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void apply_theme(QApplication &app, std::optional<ThemeMode> mode)
{
    const ThemeMode chosen = mode.value_or(load_theme_preference());
    applied_mode() = chosen;
    if (chosen == ThemeMode::SYSTEM)
        follow_desktop(app);
    os_dark_answer().reset(); // system mode asks the OS afresh
    show_theme(app, resolve_is_dark(chosen));
}

// Created on the first call, and the same object afterwards. Earlier signals are not replayed, so
// a widget that connects later has to style itself once on its own.
ThemeChanged *theme_changed()
{
    // Lives for the whole process; never deleted, so late disconnects at exit are safe.
    static ThemeChanged *instance = new ThemeChanged;
    return instance;
}

} // namespace theme
