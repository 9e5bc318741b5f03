/*
 * Moves review states between the stored form and the scheduler's cards, and applies grades, undo
 * and the first entry of done steps. Each of these changes the session store first and then
 * records matching row changes in the outbox. Ids held from earlier go through the store's live id
 * lookup before use. One grade is remembered at a time, so undo reaches back a single step.
 */
#include "actions/review_actions.h"

#include "session_store.h"
#include "sync/session_outbox.h"

#include <algorithm>

namespace {

const QString STATES = QStringLiteral("review_states");
const QString LOGS = QStringLiteral("review_logs");
// The earliest time an edit can carry: any other edit of the row counts as later.
const QString BEFORE_ANY_EDIT = QStringLiteral("1970-01-01T00:00:00.000Z");

// JSON numbers are doubles, so an id is exact up to 2^53.
QJsonObject item_match(qint64 item_id)
{
    return {{QStringLiteral("item_id"), static_cast<double>(item_id)}};
}

} // namespace

namespace review_changes {

fsrs::Card card_of(const ReviewState &review)
{
    fsrs::Card card;
    // Keeps the cast within 0 to 3 whatever the row holds: a stored 7 becomes 3 and a -1 becomes
    // 0.
    card.state = static_cast<fsrs::State>(std::clamp(review.state, 0, 3));
    card.stability = review.stability;
    card.difficulty = review.difficulty;
    card.due = review.due;
    card.last_review = review.last_review;
    card.reps = review.reps;
    card.lapses = review.lapses;
    return card;
}

// The row id stays unset, since a card has none; a caller replacing a known state must copy it
// over, as grade() does.
ReviewState state_of(qint64 item_id, const fsrs::Card &card)
{
    ReviewState review;
    review.item_id = item_id;
    review.state = static_cast<int>(card.state);
    review.stability = card.stability;
    review.difficulty = card.difficulty;
    review.due = card.due.toUTC();
    // A card with no last review keeps an invalid date instead of having it converted.
    review.last_review = card.last_review.isValid() ? card.last_review.toUTC() : QDateTime();
    review.reps = card.reps;
    review.lapses = card.lapses;
    return review;
}

// Runs a fresh card, due at the moment of grading, through the scheduler with Good. Only the card
// is kept; no log row is made for this grade.
ReviewState entered(qint64 item_id, const QDateTime &at, const fsrs::Parameters &parameters)
{
    fsrs::Card fresh;
    fresh.due = at;
    return state_of(item_id, fsrs::next(fresh, fsrs::Grade::Good, at, parameters).card);
}

offline::Change put_state(const ReviewState &review)
{
    return offline::upsert_row(STATES, item_match(review.item_id), review.to_fields());
}

offline::Change remove_state(qint64 item_id)
{
    return offline::delete_rows(STATES, item_match(item_id));
}

} // namespace review_changes

ReviewActions::ReviewActions(SessionStore *store, SessionOutbox *outbox, QObject *parent)
    : QObject(parent), m_store(store), m_outbox(outbox)
{
    // A step deleted or unticked meanwhile has no grade to take back.
    connect(m_store, &SessionStore::reviews_changed, this, [this] {
        // The remembered grade is dropped as soon as its step has no review state, so can_undo()
        // turns false without undo() being called.
        if (m_last && !m_store->review(m_store->live_item_id(m_last->item_id)))
            m_last.reset();
    });
}

ReviewActions::~ReviewActions() = default;

std::array<QDateTime, 4> ReviewActions::previews(qint64 item_id, const QDateTime &at) const
{
    // A step not in review gets four invalid dates.
    std::array<QDateTime, 4> due;
    const std::optional<ReviewState> review = m_store->review(m_store->live_item_id(item_id));
    if (!review)
        return due;
    const fsrs::Card card = review_changes::card_of(*review);
    // Grades run from 1 to 4 and slots from 0 to 3, so grade 3 lands in slot 2. Each is worked out
    // from the same unchanged card.
    for (int grade = 1; grade <= 4; ++grade)
        due[std::size_t(grade - 1)] = fsrs::next(card, static_cast<fsrs::Grade>(grade), at, m_parameters).card.due;
    return due;
}

void ReviewActions::grade(qint64 item_id, fsrs::Grade grade, const QDateTime &at)
{
    item_id = m_store->live_item_id(item_id);
    const std::optional<ReviewState> before = m_store->review(item_id);
    if (!before)
        return;
    const fsrs::Scheduled next = fsrs::next(review_changes::card_of(*before), grade, at, m_parameters);
    ReviewState after = review_changes::state_of(item_id, next.card);
    after.id = before->id;
    ReviewLog log;
    log.item_id = item_id;
    log.reviewed_at = at.toUTC();
    log.grade = static_cast<int>(grade);
    log.elapsed_days = next.elapsed_days;
    log.scheduled_days = next.scheduled_days;
    // The log row gets its id here, before it is sent, so that undo() can name it at once.
    log.id = m_outbox->new_id();
    log.client_key = SessionOutbox::new_key();
    m_store->set_review(item_id, after);
    m_store->add_review_log(log);
    m_outbox->record(
        {review_changes::put_state(after), offline::insert_row(LOGS, *log.id, *log.client_key, log.to_fields())});
    // Replaces any earlier grade, which can then no longer be taken back.
    m_last = Graded{item_id, *before, *log.id};
}

std::optional<qint64> ReviewActions::undo()
{
    if (!m_last)
        return std::nullopt;
    // Copied and cleared before the store changes, because reviews_changed runs a handler that
    // reads and resets m_last. A second undo() finds nothing, even when this one stops because the
    // step is gone.
    const Graded last = *m_last;
    m_last.reset();
    const qint64 item_id = m_store->live_item_id(last.item_id);
    if (!m_store->review(item_id))
        return std::nullopt;
    const qint64 log_id = m_store->live_review_log_id(last.log_id);
    ReviewState before = last.before;
    // The saved state may carry an older item id, and put_state() picks the row by this field.
    before.item_id = item_id;
    m_store->set_review(item_id, before);
    m_store->remove_review_log(log_id);
    // A log row not sent yet vanishes with its insert; one stored goes by its id.
    m_outbox->record({review_changes::put_state(before), offline::delete_row(LOGS, log_id)});
    return item_id;
}

void ReviewActions::enter_done_steps(const QDateTime &now)
{
    QList<qint64> waiting;
    for (const RoadmapItem &item : m_store->items()) {
        if (item.is_done && item.id && !m_store->review(*item.id))
            waiting.append(*item.id);
    }
    // Beyond saving an empty record, this keeps the division by count below from dividing by zero.
    if (waiting.isEmpty())
        return;
    // Stored steps by id, then those added on the device, as the store orders ids.
    std::sort(waiting.begin(), waiting.end(),
              [](qint64 a, qint64 b) { return std::pair(a < 0, a < 0 ? -a : a) < std::pair(b < 0, b < 0 ? -b : b); });
    // Counting from local midnight drops the time of day, so runs at 09:00 and 21:00 on one date
    // give the same values.
    const QDate today = now.toLocalTime().date();
    const QDateTime start_of_today(today, QTime(0, 0));
    QList<offline::Change> changes;
    QList<ReviewState> entered;
    const qsizetype count = waiting.size();
    // Multiplying before the integer division spreads the steps evenly: 3 steps give offsets 0, 4
    // and 9, so days 1, 5 and 10. With 28 steps, two fall on each day and the last (27 * 14 / 28 =
    // 13) on day 14.
    for (qsizetype i = 0; i < count; ++i) {
        // Day 1 is tomorrow: today's queue is not swamped by the steps done before.
        const int day = 1 + int(i * SPREAD_DAYS / count);
        ReviewState review = review_changes::entered(waiting[i], start_of_today, m_parameters);
        // Only the due date is overridden; the rest of the state stays as Good at the start of
        // today left it.
        review.due = start_of_today.addDays(day).toUTC();
        entered.append(review);
        offline::Change change = review_changes::put_state(review);
        change.made_at = BEFORE_ANY_EDIT;
        changes.append(change);
    }
    // Once the store holds these states, a later call passes over the same steps, so running this
    // again adds nothing for them.
    m_store->put_reviews(entered);
    m_outbox->record(changes);
}
