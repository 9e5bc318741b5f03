/*
 * Paints soft shadows behind a container's child widgets. paintEvent walks the children and asks
 * shadow_image for a pixmap by card size; on a miss, render_shadow draws the card's rounded shape,
 * blurs its alpha with box_blur and tints it, and the result stays cached for the current pixel
 * ratio. childEvent puts the surface's own event filter on added children, so that a card's later
 * moves and size changes repaint the surface.
 */
#include "widgets/card_shadow_surface.h"

#include <QChildEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a box blur of half-width `r` along rows (step 1) or columns (step width)
// of an alpha buffer; three passes come close to a Gaussian blur.
void box_blur(std::vector<int> &alpha, int width, int height, int r, bool along_rows)
{
    const int lines = along_rows ? height : width;
    const int length = along_rows ? width : height;
    const int step = along_rows ? 1 : width;
    std::vector<int> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const int start = along_rows ? l * width : l;
        // The line is copied first because alpha is overwritten in place while the window still
        // needs the unblurred values.
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] = alpha[static_cast<std::size_t>(start + i * step)];
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[static_cast<std::size_t>(i)] : 0;
        for (int i = 0; i < length; ++i) {
            alpha[static_cast<std::size_t>(start + i * step)] = sum / (2 * r + 1);
            // Sliding the sum by one step, rather than adding the window up again, keeps the cost
            // per pixel independent of r.
            const int leaving = i - r;
            const int entering = i + r + 1;
            if (leaving >= 0)
                sum -= line[static_cast<std::size_t>(leaving)];
            if (entering < length)
                sum += line[static_cast<std::size_t>(entering)];
        }
    }
}

QPixmap render_shadow(QSize size, const CardShadowSurface::Shadow &shadow, qreal dpr)
{
    const int blur = std::max(0, shadow.blur_radius);
    // In device pixels, margins included: a 200 × 100 card with blur 12 at ratio 2 gives 448 ×
    // 248.
    const QSize full(qRound((size.width() + 2 * blur) * dpr), qRound((size.height() + 2 * blur) * dpr));
    QImage shape(full, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read back.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(blur * dpr, blur * dpr, size.width() * dpr, size.height() * dpr),
                                shadow.corner_radius * dpr, shadow.corner_radius * dpr);
    }
    const int width = full.width();
    const int height = full.height();
    std::vector<int> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[static_cast<std::size_t>(y * width + x)] = qAlpha(row[x]);
    }
    // Each pass spreads the shape by r, so three passes reach about as far as the margin: blur 12
    // at ratio 1.5 gives r = 6, and 3 × 6 fills the 18 px.
    const int r = std::max(1, qRound(blur * dpr / 3.0));
    for (int pass = 0; pass < 3; ++pass) {
        box_blur(alpha, width, height, r, true);
        box_blur(alpha, width, height, r, false);
    }
    QImage result(full, QImage::Format_ARGB32_Premultiplied);
    const QColor c = shadow.color;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The colour's own alpha scales the blurred one: 128 with a colour alpha of 51 gives
            // 25.
            const int a = alpha[static_cast<std::size_t>(y * width + x)] * c.alpha() / 255;
            row[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), a));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(result);
    // With the ratio set, an image 448 pixels wide at ratio 2 covers 224 logical px.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

CardShadowSurface::CardShadowSurface(const Shadow &shadow, QWidget *parent) : QWidget(parent), m_shadow(shadow) {}

CardShadowSurface::~CardShadowSurface() = default;

QPixmap CardShadowSurface::shadow_image(QSize size)
{
    // Cards that unfold or change their text come in many sizes: the cache starts afresh
    // rather than grow without end.
    constexpr qsizetype MAX_CACHED = 64;
    const qreal ratio = devicePixelRatioF();
    // The key holds the size alone, so images made for another ratio have to go.
    if (ratio != m_images_ratio || m_images.size() >= MAX_CACHED) {
        m_images.clear();
        m_images_ratio = ratio;
    }
    const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
    auto found = m_images.constFind(key);
    if (found != m_images.constEnd())
        return *found;
    const QPixmap pixmap = render_shadow(size, m_shadow, ratio);
    m_images.insert(key, pixmap);
    return pixmap;
}

void CardShadowSurface::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const int blur = m_shadow.blur_radius;
    for (QObject *object : children()) {
        auto *card = qobject_cast<QWidget *>(object);
        if (!card || card->isWindow() || !card->isVisible() || card->graphicsEffect())
            continue;
        // A 200 × 100 card at (20, 20) with blur 12 and offset_y 4 gets a 224 × 124 target at (8,
        // 12), the logical size of its image.
        const QRect target = card->geometry().adjusted(-blur, -blur, blur, blur).translated(0, m_shadow.offset_y);
        if (target.intersects(event->rect()))
            painter.drawPixmap(target.topLeft(), shadow_image(card->size()));
    }
}

void CardShadowSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update(); // the cards flow to new places, and their shadows with them
}

void CardShadowSurface::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // The child may still be under construction here, so it is used only as a QObject; paintEvent
    // does the cast to QWidget later.
    if (event->added())
        event->child()->installEventFilter(this);
    if (event->added() || event->removed())
        update();
}

bool CardShadowSurface::eventFilter(QObject *watched, QEvent *event)
{
    // A card that moves, changes size, shows or hides takes its shadow along; the area
    // the shadow leaves or reaches lies outside the card, which Qt would not repaint.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    default:
        break;
    }
    // The base returns false, so the card still receives the event.
    return QWidget::eventFilter(watched, event);
}
