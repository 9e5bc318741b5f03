#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

// Keeps the main window where the user left it: its place and size are stored whenever
// it hides (closed to the tray, or at quit) and given back before it shows again, fitted
// to the screens there are now. The first time the window closes to the tray, it says
// once that the application keeps running there.
class WindowPlaceKeeper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowPlaceKeeper)
public:
    using Notice = std::function<void()>;

    // `notice` tells the user the application still runs in the tray.
    WindowPlaceKeeper(QWidget *window, Notice notice, QObject *parent = nullptr);
    ~WindowPlaceKeeper() override;

    // Gives the window its stored place, if any; call it before showing the window.
    void restore();
    // The window was closed into the tray: its place is kept and, once ever, the notice
    // is given.
    void closed_to_tray();

    // `wanted` moved and, if need be, shrunk onto the available screen it overlaps most;
    // centred on the first one when it overlaps none (a screen since unplugged).
    static QRect fit_to_screens(const QRect &wanted, const QList<QRect> &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void store();

    QPointer<QWidget> m_window;
    Notice m_notice;
};
