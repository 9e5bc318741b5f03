/*
 * Fills the widget with a two-colour gradient picked by a stored dark flag. The theme signal hands
 * its new flag to restyle(), which stores it and asks for a repaint.
 */
#include "widgets/gradient_header.h"

#include "theme/theme.h"

#include <QLinearGradient>
#include <QPainter>

GradientHeader::GradientHeader(QWidget *parent) : QWidget(parent), m_is_dark(theme::resolve_is_dark())
{
    setObjectName(QStringLiteral("GradientHeader"));
    // The application sheet would otherwise paint a flat background under the children.
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) { restyle(dark); });
}

GradientHeader::~GradientHeader() = default;

void GradientHeader::restyle(std::optional<bool> is_dark)
{
    // Called without a flag, it resolves the current mode itself.
    m_is_dark = is_dark.value_or(theme::resolve_is_dark());
    update();
}

void GradientHeader::paintEvent(QPaintEvent *)
{
    const theme::Palette &c = theme::colors_for(m_is_dark);
    // Built at each paint, so the gradient spans the present height after a resize.
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    gradient.setColorAt(0.0, theme::color(c.header_gradient_top));
    gradient.setColorAt(1.0, theme::color(c.header_gradient_bottom));
    QPainter p(this);
    p.fillRect(rect(), gradient);
}
