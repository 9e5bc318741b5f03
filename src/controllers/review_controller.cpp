#include "review_controller.h"

#include "actions/item_actions.h"
#include "actions/review_actions.h"
#include "locale_service.h"
#include "review_queue.h"
#include "session_store.h"
#include "string_keys.h"
#include "views/home_view.h"
#include "views/review_texts.h"
#include "views/review_view.h"

#include <QSet>

namespace {

// The items graded since the start of the local day of `now`: the logs are in the order
// they were given, so the walk stops at the first older one.
QSet<qint64> reviewed_since(const QList<ReviewLog> &logs, const QDateTime &start)
{
    QSet<qint64> items;
    for (auto log = logs.crbegin(); log != logs.crend(); ++log) {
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
    m_new_day.setSingleShot(true);
    connect(&m_new_day, &QTimer::timeout, this, &ReviewController::refresh_home);
    refresh_home();
}

ReviewController::~ReviewController()
{
    if (m_view)
        m_view->deleteLater();
}

ReviewView *ReviewController::view() const
{
    return m_view;
}

void ReviewController::set_clock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
    refresh_home();
}

void ReviewController::set_daily_cap(int cap)
{
    m_cap = std::clamp(cap, review_queue::DAILY_CAP_MIN, review_queue::DAILY_CAP_MAX);
    refresh_home();
}

QList<qint64> ReviewController::queue() const
{
    const QDateTime now = m_clock();
    const QDateTime start_of_day(now.toLocalTime().date(), QTime(0, 0));
    return review_queue::due(m_store->reviews(), review_queue::end_of_day(now), m_cap,
                             reviewed_since(m_store->review_logs(), start_of_day.toUTC()));
}

void ReviewController::refresh_home()
{
    if (m_home)
        m_home->set_due_reviews(int(queue().size()));
    const QDateTime now = m_clock();
    m_new_day.start(
        std::chrono::milliseconds(std::max<qint64>(1000, now.msecsTo(review_queue::end_of_day(now)) + 1000)));
}

void ReviewController::open_review()
{
    if (!m_view) {
        m_view = new ReviewView(m_window);
        m_view->setWindowFlag(Qt::Window, true);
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
    if (first) {
        due.removeAll(*first);
        due.prepend(*first);
    }
    // A step whose item went (deleted on another device) is passed over.
    std::optional<RoadmapItem> item;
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
    for (std::size_t i = 0; i < dues.size(); ++i)
        card.intervals[i] = dues[i].isValid() ? review_texts::interval(now, dues[i]) : QString();
    m_view->show_card(card, int(due.size()));
    if (!m_store->tasks_of({*item}).contains(card.item_id))
        read_task(card.item_id, item->title);
}

QString ReviewController::prompt_of(qint64 item_id, const QString &title) const
{
    const std::optional<RoadmapItem> item = m_store->item(item_id);
    if (item) {
        const QHash<qint64, ComprehensionTask> tasks = m_store->tasks_of({*item});
        const auto task = tasks.constFind(item_id);
        if (task != tasks.constEnd() && !task->body.trimmed().isEmpty())
            return task->body;
    }
    return locale_service::tr(strings::REVIEW_PROMPT_FALLBACK, {{QStringLiteral("title"), title}});
}

void ReviewController::read_task(qint64 item_id, const QString &title)
{
    if (!m_items || item_id < 0)
        return;
    // The tasks of a topic never opened are not on this device yet: asked for in the
    // background, the prompt changes when one arrives and the card is still shown.
    QPointer<ReviewView> view = m_view;
    m_items->read_tasks(item_id, m_view, [this, view, item_id, title](const std::optional<QList<ComprehensionTask>> &) {
        if (view)
            view->set_prompt(item_id, prompt_of(item_id, title));
    });
}

void ReviewController::on_graded(qint64 item_id, int grade)
{
    m_reviews->grade(item_id, static_cast<fsrs::Grade>(std::clamp(grade, 1, 4)), m_clock());
    show_next();
}

void ReviewController::on_undo()
{
    if (const std::optional<qint64> item_id = m_reviews->undo())
        show_next(*item_id);
}
