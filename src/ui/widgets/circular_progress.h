#pragma once

#include <QWidget>

#include <optional>

class OnScreenWatch;
class QPropertyAnimation;

// A round progress indicator: a track, an arc sweeping clockwise from 12 o'clock and,
// optionally, the percentage in the middle.
class CircularProgressRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CircularProgressRing)
    Q_PROPERTY(qreal progress READ progress WRITE set_progress_now)
public:
    explicit CircularProgressRing(int diameter = 56, int stroke_width = 5, bool show_label = true,
                                  std::optional<QString> color = std::nullopt, QWidget *parent = nullptr);
    ~CircularProgressRing() override;

    // Clamps to 0..1; animates over 700 ms (OutCubic) unless animate is false or the
    // desktop wants no animations. Out of sight a run ends at once at its value.
    void set_progress(qreal value, bool animate = true);
    // An arc colour instead of the palette's primary (nothing: primary again).
    void set_color(std::optional<QString> color);

    qreal progress() const { return m_progress; }
    // Sets the shown progress at once (clamped); the animation drives this.
    void set_progress_now(qreal value);
    std::optional<QString> color() const { return m_color; }
    int diameter() const { return m_diameter; }
    int stroke_width() const { return m_stroke_width; }
    QPropertyAnimation *animation() const { return m_animation; }

    // "42%": the rounded percentage, ties to even (0.125 → "12%").
    static QString percent_text(qreal progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    int m_stroke_width;
    bool m_show_label;
    std::optional<QString> m_color;
    qreal m_progress = 0.0;
    QPropertyAnimation *m_animation;
    OnScreenWatch *m_watch;
};
