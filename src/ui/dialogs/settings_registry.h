#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// What the settings dialog and its pages share: the registry that re-translates its
// widgets and the few labels every page repeats. Their look comes from the application
// style sheet (theme/styles/settings_sheet), which a theme change replaces as a whole.
namespace settings_kit {

// A translated text as a button shows it: "&" would otherwise mark a shortcut letter
// ("Update & restart").
QString button_text(const QString &text);

} // namespace settings_kit

class SettingsRegistry final
{
public:
    using Setter = std::function<void(QWidget *, const QString &)>;

    SettingsRegistry();
    SettingsRegistry(const SettingsRegistry &) = delete;
    SettingsRegistry &operator=(const SettingsRegistry &) = delete;
    ~SettingsRegistry();

    // Applies at once and again on every re-translation. Without a setter the widget's
    // text is set (labels and buttons).
    void add_translator(QWidget *widget, const char *key, Setter setter = {});

    // Applies every translator with the text of its key in the active language.
    void retranslate();

    // The pieces each page repeats, registered here. Each label carries its role in the
    // "settings_label" property, which the application sheet styles.
    // A page's top-aligned layout with margins 24, 20, 24, 0.
    static QVBoxLayout *page_layout(QWidget *page, int spacing);
    // TS_TITLE_MEDIUM, medium, on_surface.
    QLabel *heading(const char *key, QWidget *parent);
    // TS_LABEL_MEDIUM, medium, on_surface_variant, above a field.
    QLabel *field_label(const char *key, QWidget *parent);
    // TS_BODY_SMALL in on_surface_variant, initially empty: results and hints.
    QLabel *note_label(QWidget *parent);
    // A row label ("Last synced", TS_BODY_MEDIUM, on_surface_variant), a stretch and
    // `value` (TS_BODY_MEDIUM, on_surface), which the caller fills. A value that wraps
    // takes the rest of the row and breaks into lines only when it must.
    QHBoxLayout *info_row(const char *key, QLabel *value, QWidget *parent, bool value_wraps = false);

private:
    struct Translate
    {
        QPointer<QWidget> widget;
        const char *key;
        Setter setter;
    };
    static void apply(const Translate &entry);

    QList<Translate> m_translators;
};
