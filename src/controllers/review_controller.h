#pragma once

#include "roadmap_item.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

class HomeView;
class ItemActions;
class ReviewActions;
class ReviewView;
class SessionStore;
struct RoadmapItem;
class QWidget;

// Binds review to the session: the home page's count of steps due today follows the
// store, and the review screen (a window of its own over the main one) takes the queue
// one step at a time, grading through the review actions. Works offline: everything it
// needs is in the store, and the grades go to the outbox.
class ReviewController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewController)
public:
    using Clock = std::function<QDateTime()>;

    ReviewController(SessionStore *store, ReviewActions *reviews, ItemActions *items, HomeView *home, QWidget *window,
                     QObject *parent = nullptr);
    ~ReviewController() override;

    // The time grades are given at and "today" is measured from (tests move it).
    void set_clock(Clock clock);
    // The most steps reviewed in a day.
    void set_daily_cap(int cap);
    // The recall probability steps are scheduled to come back at, for grades from now on.
    void set_retention(double retention);

    // Opens the review screen on the first step due (or brings it forward).
    void open_review();
    ReviewView *view() const;
    // The steps due today, in the order they come.
    QList<qint64> queue() const;

private:
    void refresh_home();
    void show_next(std::optional<qint64> first = std::nullopt);
    void on_graded(qint64 item_id, int grade);
    void on_undo();
    // The prompt of a step: its comprehension task, or the question of our own.
    QString prompt_of(qint64 item_id, const QString &title) const;
    void read_task(qint64 item_id, const QString &title);
    // The card's answer box: its draft, and the AI's feedback proposing the grade.
    void serve_answer(qint64 item_id, const RoadmapItem &item);
    // Has the AI write a recall question for a step without a task (once a session).
    void write_question(const RoadmapItem &item);

    SessionStore *m_store;
    ReviewActions *m_reviews;
    ItemActions *m_items;
    QPointer<HomeView> m_home;
    QPointer<QWidget> m_window;
    QPointer<ReviewView> m_view;
    Clock m_clock;
    int m_cap;
    QSet<qint64> m_questions_asked;
    QTimer m_new_day; // a new day brings the steps due on it
};
