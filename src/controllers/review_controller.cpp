/*
 * Drives the review window and the home page's count of due steps from the data in the session
 * store. No queue is kept between cards: queue() derives it anew from the reviews, the logs, the
 * clock and the daily cap, and show_next() puts its first usable step on the card. A grade goes to
 * the review actions and leads back to show_next(), while an undo brings its step back to the
 * front. Tasks, AI questions and answer feedback come later through callbacks, which therefore
 * carry an item id and check that the window still exists.
 */
#include "review_controller.h"

#include "actions/item_actions.h"
#include "actions/review_actions.h"
#include "ai/ai_task_service.h"
#include "answer_checking.h"
#include "async/async_task.h"
#include "comprehension_task.h"
#include "fsrs.h"
#include "locale_service.h"
#include "log.h"
#include "notifications/notification.h"
#include "review_queue.h"
#include "session_store.h"
#include "string_keys.h"
#include "views/home_view.h"
#include "views/pace_cards.h"
#include "views/review_texts.h"
#include "views/review_view.h"

#include <QPointer>
#include <QSet>

namespace {

// The items graded since the start of the local day of `now`: the logs are in the order
// they were given, so the walk stops at the first older one.
QSet<qint64> reviewed_since(const QList<ReviewLog> &logs, const QDateTime &start)
{
    // A set, so a step graded twice today is in it once.
    QSet<qint64> items;
    for (auto log = logs.crbegin(); log != logs.crend(); ++log) {
        // Strictly older: a grade given exactly at the start still belongs to the day.
        if (log->reviewed_at < start)
            break;
        items.insert(log->item_id);
    }
    return items;
}

} // namespace

ReviewController::ReviewController(SessionStore *store, ReviewActions *reviews, ItemActions *items, HomeView *home,
                                   QWidget *window, QObject *parent)
    : QObject(parent), m_store(store), m_reviews(reviews), m_items(items), m_home(home), m_window(window),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }), m_cap(review_queue::DEFAULT_DAILY_CAP)
{
    connect(m_store, &SessionStore::reviews_changed, this, &ReviewController::refresh_home);
    connect(m_store, &SessionStore::filled, this, &ReviewController::refresh_home);
    if (m_home)
        connect(m_home, &HomeView::review_requested, this, &ReviewController::open_review);
    // Single shot because refresh_home() starts it again on each run, with the wait to the next
    // end of day worked out afresh.
    m_new_day.setSingleShot(true);
    connect(&m_new_day, &QTimer::timeout, this, &ReviewController::refresh_home);
    // Fills the count and starts the day timer without waiting for the first store signal.
    refresh_home();
}

ReviewController::~ReviewController()
{
    notification::set_reviews_due(0); // the next account's reminders do not offer this one's reviews
    // The window's parent is the main window, so it would outlive this controller; the pointer is
    // already null if the user closed it.
    if (m_view)
        m_view->deleteLater();
}

ReviewView *ReviewController::view() const
{
    return m_view;
}

void ReviewController::set_clock(Clock clock)
{
    // An empty function would throw when called, so it stands for the system clock.
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
    refresh_home();
}

void ReviewController::set_daily_cap(int cap)
{
    m_cap = std::clamp(cap, review_queue::DAILY_CAP_MIN, review_queue::DAILY_CAP_MAX);
    refresh_home();
}

void ReviewController::set_retention(double retention)
{
    // Changes a copy of the current parameters, so that everything except the retention is handed
    // back as it was.
    fsrs::Parameters parameters = m_reviews->parameters();
    parameters.desired_retention = std::clamp(retention, fsrs::RETENTION_MIN, fsrs::RETENTION_MAX);
    m_reviews->set_parameters(parameters);
    if (m_view && m_view->isVisible())
        show_next(); // the intervals on the grade buttons follow
}

QList<qint64> ReviewController::queue() const
{
    // One reading of the clock serves both bounds, so they cannot fall on different days around
    // midnight.
    const QDateTime now = m_clock();
    // The day is the user's local one, converted to UTC when passed on. At UTC+2 and 00:30 local
    // time, now is 22:30 UTC of the previous date and the day began at 22:00 UTC.
    const QDateTime start_of_day(now.toLocalTime().date(), QTime(0, 0));
    return review_queue::due(m_store->reviews(), review_queue::end_of_day(now), m_cap,
                             reviewed_since(m_store->review_logs(), start_of_day.toUTC()));
}

void ReviewController::refresh_home()
{
    const auto due = int(queue().size());
    if (m_home) {
        m_home->set_due_reviews(due);
        m_home->pace_strip()->activity_grid()->set_reviews(review_queue::per_day(m_store->review_logs()));
    }
    notification::set_reviews_due(due);
    const QDateTime now = m_clock();
    // Fires one second after the day ends: with 90 seconds left the wait is 91,000 ms. The floor
    // of one second keeps an end already past from making the timer fire in a tight loop. Starting
    // it again replaces the earlier wait.
    m_new_day.start(
        std::chrono::milliseconds(std::max<qint64>(1000, now.msecsTo(review_queue::end_of_day(now)) + 1000)));
}

void ReviewController::open_review()
{
    // An open window is reused, so its signals are connected once; a second connection would
    // record each grade twice.
    if (!m_view) {
        m_view = new ReviewView(m_window);
        m_view->setWindowFlag(Qt::Window, true);
        // Closing deletes the window and m_view turns null, which is why the callbacks check it
        // and the next opening builds a new one.
        m_view->setAttribute(Qt::WA_DeleteOnClose, true);
        m_view->resize(720, 560);
        connect(m_view, &ReviewView::graded, this, &ReviewController::on_graded);
        connect(m_view, &ReviewView::undo_requested, this, &ReviewController::on_undo);
        connect(m_view, &ReviewView::close_requested, m_view, &QWidget::close);
    }
    show_next();
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
}

void ReviewController::show_next(std::optional<qint64> first)
{
    if (!m_view)
        return;
    QList<qint64> due = queue();
    // The given step leads even if the queue no longer holds it. Removing it first keeps it from
    // appearing twice: 8 put before [5, 8] gives [8, 5], still two steps.
    if (first) {
        due.removeAll(*first);
        due.prepend(*first);
    }
    // A step whose item went (deleted on another device) is passed over.
    std::optional<RoadmapItem> item;
    // The assignment is part of the test: the loop ends with the item of due.first() in hand, or
    // with an empty list and no item.
    while (!due.isEmpty() && !(item = m_store->item(due.first())))
        due.removeFirst();
    if (!item) {
        m_view->show_card(std::nullopt, 0);
        return;
    }
    const QDateTime now = m_clock();
    ReviewView::Card card;
    card.item_id = *item->id;
    card.title = item->title;
    if (const std::optional<Topic> topic = m_store->topic(item->topic_id))
        card.topic = topic->name;
    card.prompt = prompt_of(card.item_id, item->title);
    card.notes = item->body;
    const std::array<QDateTime, 4> dues = m_reviews->previews(card.item_id, now);
    // One interval for each grade; an invalid date leaves its text empty.
    for (std::size_t i = 0; i < dues.size(); ++i)
        card.intervals[i] = dues[i].isValid() ? review_texts::interval(now, dues[i]) : QString();
    // The number includes the card being shown.
    m_view->show_card(card, int(due.size()));
    serve_answer(card.item_id, *item);
    if (!m_store->tasks_of({*item}).contains(card.item_id))
        read_task(card.item_id, item->title);
}

void ReviewController::serve_answer(qint64 item_id, const RoadmapItem &item)
{
    if (!m_store->user())
        return;
    QPointer<ReviewView> view = m_view;
    const answer_checking::Step step{m_store->user()->id, item_id, item.title, item.body};
    answer_checking::serve(
        m_view->answer_panel(), step, QString::fromLatin1(ComprehensionTask::COMPREHENSION),
        [view] { return view ? view->prompt_text() : QString(); },
        [view, item_id, keeper = QPointer<ItemActions>(m_items)](const answer_checking::Checked &checked) {
            // The attempt is recorded even when the window was closed during the check; only the
            // proposed grade needs the window.
            if (keeper)
                keeper->add_attempt(item_id, QString::fromLatin1(ComprehensionTask::COMPREHENSION), checked.task,
                                    checked.answer, checked.feedback, checked.grade, QDateTime::currentDateTimeUtc());
            if (view && checked.grade)
                view->propose_grade(item_id, *checked.grade);
        });
}

QString ReviewController::prompt_of(qint64 item_id, const QString &title) const
{
    const std::optional<RoadmapItem> item = m_store->item(item_id);
    if (item) {
        const QHash<qint64, ComprehensionTask> tasks = m_store->tasks_of({*item});
        const auto task = tasks.constFind(item_id);
        // A task with a blank body counts as none and gives way to the fallback question.
        if (task != tasks.constEnd() && !task->body.trimmed().isEmpty())
            return task->body;
    }
    return locale_service::tr(strings::REVIEW_PROMPT_FALLBACK, {{QStringLiteral("title"), title}});
}

void ReviewController::read_task(qint64 item_id, const QString &title)
{
    // write_question() is reached only through this read, so a step with a negative id gets no AI
    // question either.
    if (!m_items || item_id < 0)
        return;
    // The tasks of a topic never opened are not on this device yet: asked for in the
    // background, the prompt changes when one arrives and the card is still shown.
    QPointer<ReviewView> view = m_view;
    m_items->read_tasks(item_id, m_view,
                        [this, view, item_id, title](const std::optional<QList<ComprehensionTask>> &tasks) {
                            if (!view)
                                return;
                            // prompt_of() looks in the store again, so it picks up a task the read
                            // has put there.
                            view->set_prompt(item_id, prompt_of(item_id, title));
                            // Read, and none to ask with: one of our own, written once. Offline
                            // the read fails and the question of our own stays.
                            const std::optional<RoadmapItem> item = m_store->item(item_id);
                            if (tasks && item && !m_store->tasks_of({*item}).contains(item_id))
                                write_question(*item);
                        });
}

void ReviewController::write_question(const RoadmapItem &item)
{
    if (!item.id || !m_items || m_questions_asked.contains(*item.id))
        return;
    const qint64 item_id = *item.id;
    // Marked before the work starts, so showing the card again meanwhile does not ask twice. The
    // mark stays after a failure: one try per step for the life of this controller.
    m_questions_asked.insert(item_id);
    // The AI's question becomes the step's comprehension task, through the outbox like any
    // task, so it is asked for once and the next review finds it.
    QPointer<ItemActions> items(m_items);
    async::run(
        this, [title = item.title, body = item.body] { return ai_task_service::generate_task(title, body); },
        [this, items, item_id, title = item.title](const QString &question) {
            if (question.isEmpty() || !items)
                return;
            // The id is looked up again because the step may go by another one by the time the
            // answer arrives.
            const qint64 live_id = m_store->live_item_id(item_id);
            if (!m_store->item(live_id))
                return; // deleted while the AI wrote
            // Added before the prompt is set, since prompt_of() takes the question from the store.
            items->add_task(live_id, question, QString::fromLatin1(ComprehensionTask::COMPREHENSION));
            if (m_view)
                m_view->set_prompt(live_id, prompt_of(live_id, title));
        },
        [item_id](const std::exception_ptr &error) {
            // Without the AI set up, or away from the network, the question of our own is asked.
            qCInfo(lc_ai, "No review question was written for item %lld: %s", static_cast<long long>(item_id),
                   logging::what(error).constData());
        });
}

void ReviewController::on_graded(qint64 item_id, int grade)
{
    // Clamped before the cast so that the enum gets a value from 1 to 4: 0 becomes 1 and 9 becomes
    // 4. The time comes from m_clock, the same clock queue() measures the day by.
    m_reviews->grade(item_id, static_cast<fsrs::Grade>(std::clamp(grade, 1, 4)), m_clock());
    show_next();
}

void ReviewController::on_undo()
{
    // With nothing to undo, the present card stays as it is.
    if (const std::optional<qint64> item_id = m_reviews->undo())
        show_next(*item_id);
}
