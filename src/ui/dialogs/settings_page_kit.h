#pragma once

#include "theme/theme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QThread;
class QVBoxLayout;

// What the settings dialog and its pages share: the dialog's colour set, the two
// registries that restyle and re-translate its widgets, and the few label and field
// looks every page repeats.
namespace settings_kit {

// The palette plus the card's own colours.
struct DialogColors : theme::Palette
{
    QString bg_card;
    QString surface_container_lowest; // stays distinct from the card in dark mode
    QString tab_hover;                // unchecked segments and weekdays

    friend bool operator==(const DialogColors &, const DialogColors &) = default;
};

DialogColors dialog_colors(bool is_dark);

// "QLabel { color; transparent; font-size; font-weight }": the application sheet's
// font rule would otherwise win over a label's own font.
QString label_qss(const QString &color, int font_px, int weight);

// The rounded field look of the stock time edit, for the edits and combo boxes the
// application sheet leaves plain (date edits, the language list).
QString field_qss(const QString &selector, const theme::Palette &c);

// A translated text as a button shows it: "&" would otherwise mark a shortcut letter
// ("Update & restart").
QString button_text(const QString &text);

// A worker thread whose owner is closing: it is no longer told anything, is not
// destroyed while it runs (it deletes itself once finished) and is waited for if the
// application quits first.
void let_finish_alone(QThread *worker, QObject *owner);

} // namespace settings_kit

class SettingsRegistry final
{
public:
    using Restyler = std::function<void(QWidget *, const settings_kit::DialogColors &)>;
    using Setter = std::function<void(QWidget *, const QString &)>;

    explicit SettingsRegistry(bool is_dark);
    SettingsRegistry(const SettingsRegistry &) = delete;
    SettingsRegistry &operator=(const SettingsRegistry &) = delete;
    ~SettingsRegistry();

    const settings_kit::DialogColors &colors() const { return m_colors; }
    bool is_dark() const { return m_is_dark; }

    // Both apply at once and again on every restyle / re-translation. Without a setter
    // the widget's text is set (labels and buttons).
    void add_restyler(QWidget *widget, Restyler style);
    void add_translator(QWidget *widget, const char *key, Setter setter = {});

    // Rebuilds the colour set and runs every restyler with it.
    void set_dark(bool is_dark);
    // Applies every translator with the text of its key in the active language.
    void retranslate();

    // The pieces each page repeats, registered here.
    // A page's top-aligned layout with margins 24, 20, 24, 0.
    static QVBoxLayout *page_layout(QWidget *page, int spacing);
    // TS_TITLE_MEDIUM, medium, on_surface.
    QLabel *heading(const char *key, QWidget *parent);
    // TS_LABEL_MEDIUM, medium, on_surface_variant, above a field.
    QLabel *field_label(const char *key, QWidget *parent);
    // TS_BODY_SMALL in on_surface_variant, initially empty: results and hints.
    QLabel *note_label(QWidget *parent);
    // A row label ("Last synced", TS_BODY_MEDIUM, on_surface_variant), a stretch and
    // `value` (TS_BODY_MEDIUM, on_surface), which the caller fills.
    QHBoxLayout *info_row(const char *key, QLabel *value, QWidget *parent);
    // A check box: on_surface text on a transparent background (its box comes from
    // the application sheet).
    void style_choice(QWidget *button);

private:
    struct Restyle
    {
        QPointer<QWidget> widget;
        Restyler style;
    };
    struct Translate
    {
        QPointer<QWidget> widget;
        const char *key;
        Setter setter;
    };
    static void apply(const Translate &entry);

    bool m_is_dark;
    settings_kit::DialogColors m_colors;
    QList<Restyle> m_restylers;
    QList<Translate> m_translators;
};
