/*
 * Builds a row of three small buttons and passes their clicks on as the group's own signals. Each
 * button carries its glyph in a dynamic property; entering the group copies the glyphs into the
 * button texts and leaving clears them. Accessible names are set at the start and again on each
 * change of language.
 */
#include "widgets/window_controls.h"

#include "locale_service.h"
#include "string_keys.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

// The key shared by make_light(), which stores the glyph, and show_glyphs(), which reads it back.
constexpr char GLYPH_PROPERTY[] = "glyph";

} // namespace

// make_light() may run in the initialiser list because it needs only the QWidget base, which is
// built by then.
WindowControls::WindowControls(QWidget *parent)
    : QWidget(parent), m_close(make_light("WindowClose", QStringLiteral("\u00D7"))),
      m_minimize(make_light("WindowMinimize", QStringLiteral("\u2013"))),
      m_zoom(make_light("WindowZoom", QStringLiteral("+")))
{
    setObjectName(QStringLiteral("WindowControls"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_close);
    layout->addWidget(m_minimize);
    layout->addWidget(m_zoom);

    connect(m_close, &QToolButton::clicked, this, &WindowControls::close_clicked);
    connect(m_minimize, &QToolButton::clicked, this, &WindowControls::minimize_clicked);
    connect(m_zoom, &QToolButton::clicked, this, &WindowControls::zoom_clicked);

    // The lights show no text of their own: a screen reader reads these names instead.
    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this,
            &WindowControls::retranslate);
}

void WindowControls::retranslate()
{
    m_close->setAccessibleName(locale_service::tr(strings::DIALOG_BTN_CLOSE));
    m_minimize->setAccessibleName(locale_service::tr(strings::WINDOW_MINIMIZE));
    m_zoom->setAccessibleName(locale_service::tr(strings::WINDOW_MAXIMIZE));
}

WindowControls::~WindowControls() = default;

QToolButton *WindowControls::make_light(const char *object_name, const QString &glyph)
{
    auto *light = new QToolButton(this);
    light->setObjectName(QLatin1String(object_name));
    light->setFixedSize(DIAMETER, DIAMETER);
    light->setCursor(Qt::PointingHandCursor);
    // A click on a light leaves the keyboard focus where it was.
    light->setFocusPolicy(Qt::NoFocus);
    // Only stored here; the text stays empty until the pointer enters.
    light->setProperty(GLYPH_PROPERTY, glyph);
    return light;
}

void WindowControls::show_glyphs(bool shown)
{
    for (QToolButton *light : {m_close, m_minimize, m_zoom})
        light->setText(shown ? light->property(GLYPH_PROPERTY).toString() : QString());
}

// Qt sends no leave to a parent when the pointer moves onto its child, so the glyphs stay while it
// crosses from light to light.
void WindowControls::enterEvent(QEnterEvent *event)
{
    show_glyphs(true);
    QWidget::enterEvent(event);
}

void WindowControls::leaveEvent(QEvent *event)
{
    show_glyphs(false);
    QWidget::leaveEvent(event);
}
