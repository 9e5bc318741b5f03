#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QWidget;

// Reports the first top-level window of the process once it has been exposed and
// painted, the way the application's own start-up probe (startup_probe.h) sees it:
// the exposure is noted and reported from a zero timer, after the paint it causes.
class FirstWindowWatcher final : public QObject
{
public:
    using Clock = std::chrono::steady_clock;
    // The widget whose window it is (null for a bare window) and when it was exposed.
    using Callback = std::function<void(QWidget *widget, Clock::time_point exposed_at)>;

    FirstWindowWatcher(QObject *application, Callback callback);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Callback m_callback;
    bool m_seen = false;
};
