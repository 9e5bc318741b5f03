/*
 * Wraps items onto rows much as words wrap in a paragraph. One routine, do_layout, both measures
 * and places, so the height reported for a width follows the same wrapping as the real placement.
 * heightForWidth runs it without touching the items, setGeometry runs it to move them. Items keep
 * the order in which they were added.
 */
#include "widgets/flow_layout.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int h_spacing, int v_spacing)
    : QLayout(parent), m_h_spacing(h_spacing), m_v_spacing(v_spacing)
{}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, but deleting one leaves the widget it wraps to that widget's
    // parent.
    while (!m_items.isEmpty())
        delete m_items.takeFirst();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return (index >= 0 && index < m_items.size()) ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // From here the item belongs to the caller; the destructor no longer deletes it.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return do_layout(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    int width = 0;
    int height = 0;
    // Width and height may come from different items: 80 × 20 and 50 × 40 give 80 × 40 before
    // margins.
    for (const QLayoutItem *item : m_items) {
        const QSize min = item->minimumSize();
        width = qMax(width, min.width());
        height = qMax(height, min.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    do_layout(rect, false);
}

int FlowLayout::do_layout(const QRect &rect, bool measure_only) const
{
    const QMargins m = contentsMargins();
    const QRect effective = rect.marginsRemoved(m);
    // Right to left, each line starts at the right edge, as a horizontal box's does.
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : QGuiApplication::layoutDirection();
    const int right = effective.left() + effective.width() - 1;
    int x = effective.left();
    int y = effective.top();
    int line_height = 0;

    for (QLayoutItem *item : m_items) {
        // Hidden widgets report 0 × 0 but still take one spacing.
        const QSize hint = item->sizeHint();
        // A zero line_height means nothing with a height is on this line yet, so an item wider
        // than the whole area stays instead of leaving an empty row. With width 300, no margins,
        // spacing 16 and items of 100 × 50, the third would run from 232 to 332, so it moves to y
        // = 66 and the total height is 116.
        if (x + hint.width() > right && line_height > 0) {
            x = effective.left();
            y += line_height + m_v_spacing;
            line_height = 0;
        }
        if (!measure_only)
            item->setGeometry(QStyle::visualRect(direction, effective, QRect(QPoint(x, y), hint)));
        x += hint.width() + m_h_spacing;
        line_height = qMax(line_height, hint.height());
    }
    return y + line_height - rect.top() + m.bottom();
}
