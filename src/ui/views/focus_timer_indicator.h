#pragma once

#include <QAbstractButton>
#include <QDateTime>
#include <QTimer>

#include <functional>
#include <optional>

// What the app bar shows of the running focus timer: the step and the focus time so far.
struct FocusDisplay
{
    qint64 item_id = 0;
    QString title;
    qint64 counted_seconds = 0;             // up to running_since
    std::optional<QDateTime> running_since; // nothing while paused or between turns
};

// The app bar's focus timer: the step's title and mm:ss (h:mm:ss past an hour); a click
// (or Space, Return) asks to open the step. While the timer runs and the bar is shown it
// repaints once a second, on the second; paused or hidden (the window in the tray) it
// does not wake at all.
class FocusTimerIndicator final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusTimerIndicator)
public:
    static constexpr int HEIGHT = 36;
    static constexpr int MAX_TITLE_WIDTH = 220;
    using Clock = std::function<QDateTime()>;

    explicit FocusTimerIndicator(QWidget *parent = nullptr);
    ~FocusTimerIndicator() override;

    // Nothing hides it.
    void set_display(const std::optional<FocusDisplay> &display);
    const std::optional<FocusDisplay> &display() const { return m_display; }
    void set_clock(Clock clock);
    // "12:34", in the language's digits.
    QString time_text() const;
    // Whether the once-a-second repaint is running (for tests and the benchmark).
    bool ticking() const { return m_tick.isActive(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void step_requested(qint64 item_id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qint64 elapsed_seconds() const;
    void plan_tick();
    void refresh_texts();

    std::optional<FocusDisplay> m_display;
    Clock m_clock;
    QTimer m_tick;
};
