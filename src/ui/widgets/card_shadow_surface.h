#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QWidget>

// Soft shadows under the cards a container holds, painted by the container itself from
// one blurred image per card size. A graphics effect per card would instead draw each
// card off screen and blur it again on every paint; for a single card that made the
// window's first paint 15 ms slower.
class CardShadowSurface final : public QWidget
{
    Q_OBJECT

public:
    struct Shadow
    {
        int blur_radius;   // how far the shadow reaches beyond the card, in px
        int offset_y;      // how far down it is moved, in px
        QColor color;      // its colour where it is densest
        int corner_radius; // the card's corner radius, in px
    };

    // Every visible child widget of the surface casts `shadow`, except one that carries a
    // graphics effect of its own (a card fading in casts none until it has settled).
    explicit CardShadowSurface(const Shadow &shadow, QWidget *parent = nullptr);
    ~CardShadowSurface() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The shadow of a card of `size`: `blur_radius` px larger on every side, so it is
    // drawn at the card's top left minus blur_radius (plus offset_y down). Cached per
    // size at the surface's current pixel ratio.
    QPixmap shadow_image(QSize size);

    Shadow m_shadow;
    QHash<quint64, QPixmap> m_images; // by (width << 32 | height)
    qreal m_images_ratio = 0;         // the device pixel ratio they were made for
};
