/*
 * Builds the colours and style sheets of the settings dialog and keeps two lists, one of restylers
 * and one of translators, so that its widgets can follow a change of theme or language. Adding an
 * entry runs it once and then stores it; set_dark and retranslate replay the lists in the order of
 * registration. The label helpers create a widget, register it and return it for the caller to
 * place. Widgets are held through weak pointers, so an entry whose widget is gone is skipped.
 */
#include "dialogs/settings_page_kit.h"

#include "locale_service.h"
#include "resources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

namespace settings_kit {

DialogColors dialog_colors(bool is_dark)
{
    DialogColors c{theme::colors_for(is_dark), {}, {}, {}};
    c.bg_card = c.surface_container_high;
    // In dark mode this holds the palette's highest container tone, despite its name, so styles
    // that use it must not count on the lowest one.
    c.surface_container_lowest =
        is_dark ? c.surface_container_highest : QString::fromLatin1(theme::SURFACE_CONTAINER_LOWEST);
    // The fourth number is an alpha from 0 to 255: 20 covers about 8 percent, 10 about 4 percent.
    c.tab_hover = QLatin1String(is_dark ? "rgba(226, 226, 233, 20)" : "rgba(25, 28, 32, 10)");
    return c;
}

QString label_qss(const QString &color, int font_px, int weight)
{
    return QStringLiteral("QLabel { color: %1; background: transparent; font-size: %2px; font-weight: %3; }")
        .arg(color)
        .arg(font_px)
        .arg(weight);
}

QString field_qss(const QString &selector, const theme::Palette &c)
{
    // The palette is told apart by its surface colour. The arrow is an image, which no colour in
    // the sheet can tint, so each theme needs its own.
    const bool dark = c.surface == QLatin1String(theme::DARK_SURFACE);
    const QString arrow =
        resources::icon_path(QLatin1String(dark ? theme::CHEVRON_DOWN_ICON_DARK : theme::CHEVRON_DOWN_ICON));
    QString s;
    s += QStringLiteral("%1 { background-color: %2; color: %3; border: 1px solid %4; border-radius: %5; "
                        "padding: 0px 12px; selection-background-color: %6; selection-color: %7; }\n")
             .arg(selector, c.surface, c.on_surface, c.outline, QLatin1String(theme::SHAPE_EXTRA_SMALL),
                  c.primary_container, c.on_primary_container);
    s += QStringLiteral("%1:hover:!focus { border-color: %2; }\n").arg(selector, c.on_surface);
    // The border grows by the pixel that the padding loses: 1 + 12 and 2 + 11 both keep the text
    // 13 px from the edge, so it does not jump on focus.
    s += QStringLiteral("%1:focus { border: 2px solid %2; padding: 0px 11px; }\n").arg(selector, c.primary);
    s += QStringLiteral("%1::drop-down { border: none; border-left: 1px solid %2; width: 32px; "
                        "subcontrol-origin: border; subcontrol-position: center right; "
                        "background: transparent; }\n")
             .arg(selector, c.outline_variant);
    s += QStringLiteral("%1::drop-down:hover { background-color: %2; }\n").arg(selector, c.state_surface_hover);
    s += QStringLiteral("%1::down-arrow { image: url(%2); width: 10px; height: 6px; }\n").arg(selector, arrow);
    // %3 stands twice, so a selected row keeps its text colour and only its background changes.
    s += QStringLiteral("%1 QAbstractItemView { background-color: %2; color: %3; border: 1px solid %4; "
                        "padding: 4px; outline: none; selection-background-color: %5; selection-color: %3; }\n")
             .arg(selector, c.surface_container_high, c.on_surface, c.outline_variant, c.state_primary_hover);
    return s;
}

QString button_text(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void let_finish_alone(QThread *worker, QObject *owner)
{
    if (!worker)
        return;
    // Comes before the running check, so a worker that has already stopped is cut off from the
    // owner as well.
    worker->disconnect(owner);
    if (!worker->isRunning())
        return; // the owner's teardown may delete it right away
    // An owner deletes its children, and destroying a QThread that still runs aborts the program,
    // so the worker leaves the owner's tree.
    worker->setParent(nullptr);
    // With the worker as context, the connection ends if the worker is destroyed first. The wait
    // has no time limit, so quitting can take as long as the work that is left.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
}

} // namespace settings_kit

SettingsRegistry::SettingsRegistry(bool is_dark) : m_is_dark(is_dark), m_colors(settings_kit::dialog_colors(is_dark)) {}

SettingsRegistry::~SettingsRegistry() = default;

void SettingsRegistry::add_restyler(QWidget *widget, Restyler style)
{
    // Runs before the move below, which may leave `style` empty.
    style(widget, m_colors);
    m_restylers.append({widget, std::move(style)});
}

void SettingsRegistry::add_translator(QWidget *widget, const char *key, Setter setter)
{
    Translate entry{widget, key, std::move(setter)};
    apply(entry);
    m_translators.append(std::move(entry));
}

void SettingsRegistry::set_dark(bool is_dark)
{
    // Both members change before the loop, so a restyler that asks the registry for its colours
    // gets the new ones. A restyler must not register another: appending can move the list being
    // walked.
    m_is_dark = is_dark;
    m_colors = settings_kit::dialog_colors(is_dark);
    for (const Restyle &entry : std::as_const(m_restylers)) {
        if (entry.widget)
            entry.style(entry.widget, m_colors);
    }
}

void SettingsRegistry::retranslate()
{
    for (const Translate &entry : std::as_const(m_translators))
        apply(entry);
}

void SettingsRegistry::apply(const Translate &entry)
{
    if (!entry.widget)
        return;
    const QString text = locale_service::tr(entry.key);
    // A setter takes precedence over the widget's type. Without one, a widget that is neither
    // label nor button stays as it is.
    if (entry.setter)
        entry.setter(entry.widget, text);
    else if (auto *label = qobject_cast<QLabel *>(entry.widget.data()))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(entry.widget.data()))
        button->setText(settings_kit::button_text(text));
}

QVBoxLayout *SettingsRegistry::page_layout(QWidget *page, int spacing)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

namespace {

QLabel *styled_label(SettingsRegistry &registry, QWidget *parent, theme::PaletteColor color, int px, int weight,
                     const char *object_name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(f);
    // `color` points to a member of the palette and is not a colour itself: c.*color reads that
    // field from the set passed in, so the same lambda gives the new shade after set_dark.
    registry.add_restyler(label, [color, px, weight](QWidget *w, const settings_kit::DialogColors &c) {
        w->setStyleSheet(settings_kit::label_qss(c.*color, px, weight));
    });
    return label;
}

} // namespace

QLabel *SettingsRegistry::heading(const char *key, QWidget *parent)
{
    QLabel *label =
        styled_label(*this, parent, &theme::Palette::on_surface, theme::TS_TITLE_MEDIUM, 500, "SettingsHeading");
    add_translator(label, key);
    return label;
}

QLabel *SettingsRegistry::field_label(const char *key, QWidget *parent)
{
    QLabel *label = styled_label(*this, parent, &theme::Palette::on_surface_variant, theme::TS_LABEL_MEDIUM, 500,
                                 "SettingsFieldLabel");
    add_translator(label, key);
    return label;
}

QLabel *SettingsRegistry::note_label(QWidget *parent)
{
    QLabel *label =
        styled_label(*this, parent, &theme::Palette::on_surface_variant, theme::TS_BODY_SMALL, 400, "SettingsNote");
    label->setWordWrap(true);
    return label;
}

QHBoxLayout *SettingsRegistry::info_row(const char *key, QLabel *value, QWidget *parent)
{
    QLabel *label = styled_label(*this, parent, &theme::Palette::on_surface_variant, theme::TS_BODY_MEDIUM, 400,
                                 "SettingsRowLabel");
    add_translator(label, key);
    value->setTextFormat(Qt::PlainText);
    QFont f = value->font();
    f.setPixelSize(theme::TS_BODY_MEDIUM);
    value->setFont(f);
    add_restyler(value, [](QWidget *w, const settings_kit::DialogColors &c) {
        w->setStyleSheet(settings_kit::label_qss(c.on_surface, theme::TS_BODY_MEDIUM, 400));
    });
    // The row has no parent yet; the caller must add it to a layout, which then owns it.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

void SettingsRegistry::style_choice(QWidget *button)
{
    add_restyler(button, [](QWidget *w, const settings_kit::DialogColors &c) {
        w->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.on_surface));
    });
}
