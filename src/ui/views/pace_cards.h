#pragma once

#include "pace.h"
#include "roadmap_item.h"
#include "topic.h"

#include <QDate>
#include <QFrame>
#include <QList>
#include <QMap>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What the home page shows of the user's pace, as the controller computed it.
struct PaceSummary
{
    struct TodayTopic
    {
        Topic topic;
        int budget = 0;     // minutes per day
        int done_today = 0; // minutes done today
        QList<RoadmapItem> items;
    };

    QList<TodayTopic> today;   // the budgeted topics, in the sidebar's order
    bool offer_budget = false; // topics without any budget: one line offers to set one
    QDate today_date;
    QMap<QDate, int> minutes;    // minutes done per day
    QMap<QDate, int> steps_done; // steps done per day
    int daily_total = 0;         // the sum of every budget
    int streak = 0;
    int study_mask = pace::EVERY_DAY;
};

namespace pace_text {

// "On track · Study days left: 4 · Finish: 12/03/2027"; empty without a budget.
QString projection_line(const pace::Projection &projection);

} // namespace pace_text

// The twelve weeks up to today as a grid of days, one column per week, shaded by the
// minutes done (tooltips tell the day and its minutes, and on a line of their own the
// steps reviewed; a day with reviews only is shaded as a light one). Right to left, the
// weeks run from the right.
class ActivityGrid final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityGrid)
public:
    static constexpr int WEEKS = 12;
    static constexpr int CELL = 12;
    static constexpr int GAP = 3;

    explicit ActivityGrid(QWidget *parent = nullptr);
    ~ActivityGrid() override;

    void set_data(const QDate &today, const QMap<QDate, int> &minutes, int daily_total);
    // The grades given per local day.
    void set_reviews(const QMap<QDate, int> &reviews);
    // Steps done per day, for each day's tool tip beside its minutes.
    void set_steps_done(const QMap<QDate, int> &steps_done) { m_steps_done = steps_done; }
    // A day's cell: "4 Jan 2027: 80 min · Steps done: 2", then the grades given that day.
    QString tool_tip(const QDate &day) const;
    // The day drawn at a point, or an invalid date (a gap, a day after today).
    QDate day_at(const QPoint &pos) const;
    QRect cell_rect(const QDate &day) const;
    QDate first_day() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QDate m_today;
    QMap<QDate, int> m_minutes;
    QMap<QDate, int> m_reviews;
    QMap<QDate, int> m_steps_done;
    int m_daily_total = 0;
};

// The home page's plan for today (per budgeted topic: its next items with a tick and a
// thin bar of minutes done against the budget) beside the activity grid and the streak.
// With no budget at all it is one line offering to set one.
class PaceStrip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaceStrip)
public:
    explicit PaceStrip(QWidget *parent = nullptr);
    ~PaceStrip() override;

    void set_summary(const PaceSummary &summary);
    const PaceSummary &summary() const { return m_summary; }

    // Read access for tests.
    QFrame *today_card() const { return m_today_card; }
    ActivityGrid *activity_grid() const { return m_grid; }
    QLabel *streak_label() const { return m_streak; }
    QPushButton *set_budget_button() const { return m_offer; }

Q_SIGNALS:
    void item_toggled(qint64 item_id, bool done);
    void budget_requested();

private:
    void rebuild();
    void retranslate();

    PaceSummary m_summary;
    QPushButton *m_offer;
    QWidget *m_cards;
    QFrame *m_today_card;
    QLabel *m_today_title;
    QVBoxLayout *m_today_rows;
    QFrame *m_activity_card;
    QLabel *m_activity_title;
    ActivityGrid *m_grid;
    QLabel *m_streak;
};
