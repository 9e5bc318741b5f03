#include "widgets/labels.h"

#include "theme/theme.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextDocument>

#include <cmath>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), m_full_text(text)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The width is not settled yet: show everything until the first resize.
    QLabel::setText(m_full_text);
}

ElidedLabel::~ElidedLabel() = default;

void ElidedLabel::setText(const QString &text)
{
    m_full_text = text;
    QLabel::setText(elided_to(contentsRect().width()));
    updateGeometry();
}

QString ElidedLabel::text() const
{
    return m_full_text;
}

QString ElidedLabel::elided_to(int width) const
{
    if (width <= 0)
        return m_full_text;
    return fontMetrics().elidedText(m_full_text, Qt::ElideRight, width);
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {0, fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Rounded up: a width one fraction short of the text would already elide it.
    const int text_width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full_text))) +
                           2 * margin() + qMax(0, indent());
    return {qMax(0, text_width) + m.left() + m.right(), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    QLabel::setText(elided_to(contentsRect().width()));
}

LinearProgressBar::LinearProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setFixedHeight(4);
    setTextVisible(false);
    setRange(0, 1);
    setValue(0);
}

LinearProgressBar::~LinearProgressBar() = default;

void set_label_font(QLabel *label, int px, QFont::Weight weight)
{
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    label->setFont(f);
}

QString plain_tool_tip(const QString &text)
{
    // Always rich text, so entities are decoded, and escaped, so nothing else is.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
