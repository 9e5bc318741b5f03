#include "widgets/window_controls.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

constexpr char GLYPH_PROPERTY[] = "glyph";

} // namespace

WindowControls::WindowControls(QWidget *parent)
    : QWidget(parent), m_close(make_light("WindowClose", CLOSE_COLOR, QStringLiteral("\u00D7"))),
      m_minimize(make_light("WindowMinimize", MINIMIZE_COLOR, QStringLiteral("\u2013"))),
      m_zoom(make_light("WindowZoom", ZOOM_COLOR, QStringLiteral("+")))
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
}

WindowControls::~WindowControls() = default;

QToolButton *WindowControls::make_light(const char *object_name, const char *color, const QString &glyph)
{
    auto *light = new QToolButton(this);
    light->setObjectName(QLatin1String(object_name));
    light->setFixedSize(DIAMETER, DIAMETER);
    light->setCursor(Qt::PointingHandCursor);
    light->setFocusPolicy(Qt::NoFocus);
    light->setProperty(GLYPH_PROPERTY, glyph);
    // The same colours in both themes; the glyph is black at 55 % (alpha 140 of 255).
    light->setStyleSheet(QStringLiteral("QToolButton#%1 { background-color: %2; border: none; border-radius: %3px; "
                                        "color: rgba(0, 0, 0, 140); font-size: 10px; font-weight: 700; "
                                        "padding: 0px; padding-bottom: 1px; }")
                             .arg(QLatin1String(object_name), QLatin1String(color))
                             .arg(DIAMETER / 2));
    return light;
}

void WindowControls::show_glyphs(bool shown)
{
    for (QToolButton *light : {m_close, m_minimize, m_zoom})
        light->setText(shown ? light->property(GLYPH_PROPERTY).toString() : QString());
}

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
