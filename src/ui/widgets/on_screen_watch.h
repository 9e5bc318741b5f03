#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Tells when a widget's animation may run: the widget is shown, in a window that is shown
// and not minimised (nor hidden to the tray), and the desktop allows animations. A widget
// that animates starts its timer on may_animate_changed(true) and stops it on false, so a
// window out of sight costs no wake-up.
class OnScreenWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnScreenWatch)
public:
    // Watches `widget`, and is its child.
    explicit OnScreenWatch(QWidget *widget);
    ~OnScreenWatch() override;

    // The widget can be seen: it and its window are shown, the window not minimised.
    bool on_screen() const;
    // on_screen() and the desktop allows animations.
    bool may_animate() const;

Q_SIGNALS:
    void may_animate_changed(bool may_animate);
    void on_screen_changed(bool on_screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow_window();
    void reconsider();

    QWidget *m_widget;
    QPointer<QWidget> m_window;
    bool m_on_screen = false;
    bool m_may_animate = false;
};
