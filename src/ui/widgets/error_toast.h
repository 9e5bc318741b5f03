#pragma once

#include <QLabel>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

// How long each phase of a toast lasts, in milliseconds. Tests pass shorter ones.
struct ToastTiming
{
    int slide_in_ms = 280;
    int fade_in_ms = 200;
    int visible_ms = 4000; // from construction until the fade-out starts
    int fade_out_ms = 300;
};

// A transient message near the bottom of a parent widget: it slides and fades in, stays
// about four seconds, fades out and deletes itself. Shows plain text. It is styled once
// from the mode active at construction and is not re-translated (callers translate).
class ErrorToast final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorToast)
public:
    ErrorToast(const QString &message, QWidget *parent, const ToastTiming &timing = {});
    ~ErrorToast() override;

    QGraphicsOpacityEffect *opacity_effect() const { return m_effect; }

private:
    void start_fade_out();

    ToastTiming m_timing;
    QGraphicsOpacityEffect *m_effect;
    QPropertyAnimation *m_slide;
    QPropertyAnimation *m_fade_in;
    QPropertyAnimation *m_fade_out;
    QTimer *m_timer;
};
