#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// The ring around the control that has the keyboard focus (a button, a switch, a colour
// swatch): 2 px in the theme's primary colour, 2 px clear of the control's edge and
// following its corners. The application sheet draws no focus of its own (a border
// would change the controls' sizes), so one ring, laid over the window, stands in.
//
// The ring shows while the user works from the keyboard: from a key press on (Tab, a
// shortcut, Enter that opened a dialog) until the next mouse press, which hides it until
// the next key. Fields draw their own focused border and cards and rows their own ring; a
// control that paints its own sets the property "paints_own_focus".
class FocusIndicator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusIndicator)
public:
    static constexpr int GAP = 2;
    static constexpr int WIDTH = 2;

    // The application's ring, made on first use; follows the focus from then on.
    static FocusIndicator *install();
    static FocusIndicator *instance();

    // The control the ring is drawn around; null while none is.
    QWidget *target() const { return m_target; }
    // The ring itself, a child of the target's window (object name "FocusRing"); null
    // before the first one.
    QWidget *ring() const { return m_ring; }
    // Whether `widget` gets a ring when it takes the focus from the keyboard.
    static bool shows_ring_for(const QWidget *widget);

    // The ring's corner radius around `target`: its own corners plus the gap.
    static double ring_radius(const QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusIndicator(QObject *parent);
    ~FocusIndicator() override;

    void attach(QWidget *target);
    void detach();
    void follow();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
    QList<QPointer<QWidget>> m_watched;
    bool m_keyboard = false;
};
