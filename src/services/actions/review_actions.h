#pragma once

#include "fsrs.h"
#include "review_state.h"
#include "sync/change.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <array>
#include <optional>

class SessionOutbox;
class SessionStore;

// The changes that put a step in review and take it out, for whoever records them right
// after other changes (a tick), as a unit of their own.
namespace review_changes {

// Where a step stands once it is ticked done at `at`: as if graded Good then.
ReviewState entered(qint64 item_id, const QDateTime &at, const fsrs::Parameters &parameters = {});
// Writes the step's whole state (the row is named by its item).
offline::Change put_state(const ReviewState &review);
offline::Change remove_state(qint64 item_id);

// The scheduler's card for a stored state, and back.
fsrs::Card card_of(const ReviewState &review);
ReviewState state_of(qint64 item_id, const fsrs::Card &card);

} // namespace review_changes

// What the user does in review: grading a step writes its new state and a log row of
// the grade together (one unit of the outbox, so both or neither reach the backend), the
// last grade can be taken back, and steps finished before review existed enter it. Each
// shows in the store at once, online or not.
class ReviewActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewActions)
public:
    // Steps already done when review arrives come back over this many days.
    static constexpr int SPREAD_DAYS = 14;

    ReviewActions(SessionStore *store, SessionOutbox *outbox, QObject *parent = nullptr);
    ~ReviewActions() override;

    void set_parameters(const fsrs::Parameters &parameters) { m_parameters = parameters; }
    const fsrs::Parameters &parameters() const { return m_parameters; }

    // When each grade (Again, Hard, Good, Easy) would bring the step back, graded at `at`.
    std::array<QDateTime, 4> previews(qint64 item_id, const QDateTime &at) const;
    // Grades the step at `at`; nothing for a step not in review.
    void grade(qint64 item_id, fsrs::Grade grade, const QDateTime &at);
    // Whether there is a grade of this session to take back.
    bool can_undo() const { return m_last.has_value(); }
    // Takes the last grade back: the step's state as it was, its log row gone. Returns the
    // step, or nothing when there was no grade to take back (or its step is gone).
    std::optional<qint64> undo();

    // Every done step without a review state enters review, due on one of the next
    // SPREAD_DAYS days, spread evenly in item id order. The changes carry the earliest
    // time there is, so any state written elsewhere (a grade on another device) wins
    // over them; two devices doing this on one day write the same values.
    void enter_done_steps(const QDateTime &now);

private:
    struct Graded
    {
        qint64 item_id = 0;
        ReviewState before;
        qint64 log_id = 0;
    };

    SessionStore *m_store;
    SessionOutbox *m_outbox;
    fsrs::Parameters m_parameters;
    std::optional<Graded> m_last;
};
