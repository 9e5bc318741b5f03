#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// How long the UI thread's event loop went without turning: a 1 ms precise timer whose
// ticks should come every millisecond; the largest gap between two ticks, less the
// interval, is the longest stall. Nested loops (modal dialogs) keep it ticking, so a
// stall is time in which nothing at all was drawn or handled.
class StallMeter final : public QObject
{
public:
    using Clock = std::chrono::steady_clock;

    explicit StallMeter(QObject *parent = nullptr);

    // Forgets the longest stall so far and measures from now on.
    void restart();
    // The longest stall since restart(), counting the gap that is still open now.
    double longest_ms() const;

private:
    void tick();

    QTimer m_timer;
    Clock::time_point m_last_tick;
    Clock::duration m_longest{};
};
