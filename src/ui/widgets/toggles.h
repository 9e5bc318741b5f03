#pragma once

#include <QWidget>

class QPropertyAnimation;

// A sliding on/off switch (44 × 26), used instead of a check box.
class AppleToggle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppleToggle)
    Q_PROPERTY(qreal progress READ progress WRITE set_progress)
public:
    explicit AppleToggle(bool checked = false, QWidget *parent = nullptr);
    ~AppleToggle() override;

    bool isChecked() const { return m_checked; }
    // Animates to the new state and emits toggled; nothing when unchanged.
    void setChecked(bool checked);

    // 0.0 off … 1.0 on; follows the state through a 160 ms animation.
    qreal progress() const { return m_progress; }
    void set_progress(qreal progress);
    QPropertyAnimation *animation() const { return m_animation; }

Q_SIGNALS:
    void toggled(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_checked;
    qreal m_progress;
    QPropertyAnimation *m_animation;
};

// The round "done" control of a roadmap item (24 × 24) with a springy fill and a tick.
class AppleCheckCircle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppleCheckCircle)
    Q_PROPERTY(qreal progress READ progress WRITE set_progress)
public:
    explicit AppleCheckCircle(bool checked = false, QWidget *parent = nullptr);
    ~AppleCheckCircle() override;

    bool isChecked() const { return m_checked; }
    // Emits toggled when the state changes. Callers applying a state from outside block
    // the widget's signals around the call.
    void setChecked(bool checked, bool animate = true);

    // 0.0 empty … 1.0 filled; the 280 ms OutBack animation briefly overshoots.
    qreal progress() const { return m_progress; }
    void set_progress(qreal progress);
    bool is_hovered() const { return m_hovered; }
    QPropertyAnimation *animation() const { return m_animation; }

Q_SIGNALS:
    void toggled(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_checked;
    bool m_hovered = false;
    qreal m_progress;
    QPropertyAnimation *m_animation;
};
