/*
 * Drains the replica's outbox to the backend in a loop: start_push picks a batch in a replica job,
 * send posts it, on_answer records the outcomes in a second job, and on_settled starts the next
 * round. Failures go to on_failure, which shrinks the batch, drops a change, counts a server error
 * or arms the retry timer. m_busy guards the whole chain, so each path must clear it before
 * calling start_push again. Before anything is sent, check_backend reads the project's migrations
 * and works out which tables must wait. Callbacks are bound to m_round, which stop() replaces.
 */
#include "sync/sync_engine.h"

#include "backend_error.h"
#include "log.h"
#include "repository.h"
#include "sync/replica_host.h"

#include <QJsonArray>

#include <optional>

namespace offline {

struct SyncEngine::Batch
{
    QList<Change> changes;
    int waiting = 0;
};

// What the recording job found out, carried back so that on_settled can emit the signals and
// decide on the next step; the job itself touches no member of the engine.
struct SyncEngine::Settled
{
    QList<Rekey> rekeys;
    QList<std::pair<Change, Verdict>> not_saved;
    bool kept = false;              // another device's value stays in a row
    std::optional<Verdict> stopped; // why the rest of the batch stays queued
    int waiting = 0;
};

namespace {

// Whether the changes belong to more than one unit.
bool spans_units(const QList<Change> &batch)
{
    // Comparing the two ends is enough because the changes of a unit stand together in the batch.
    // An empty batch spans nothing.
    return !batch.isEmpty() && batch.first().unit != batch.last().unit;
}

// Status 0 stands for a failure that brought no backend status. Anything that is not a
// BackendError lands there too, and on_failure then treats it as the backend being out of reach.
std::pair<int, QString> failure_of(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &failure) {
        return {failure.status(), failure.code()};
    } catch (...) {
        return {0, {}};
    }
}

} // namespace

SyncEngine::SyncEngine(ReplicaHost *replica, QObject *parent)
    : QObject(parent), m_replica(replica), m_round(new QObject(this))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &SyncEngine::start_push);
}

SyncEngine::~SyncEngine() = default;

void SyncEngine::push_soon()
{
    // A running retry timer will pick up the new changes itself, so a burst of edits cannot
    // shorten the wait.
    if (m_stopped || m_retry.isActive())
        return;
    start_push();
}

void SyncEngine::push_now()
{
    if (m_stopped)
        return;
    m_retry.stop();
    // The doubling starts over, so if this try fails the next wait is the shortest one again.
    m_retry_ms = m_first_retry_ms;
    // Changes held for a migration go once the project has it: read its list again.
    if (!m_held.isEmpty())
        m_backend_checked = false;
    start_push();
}

void SyncEngine::stop()
{
    // Nothing in this class clears the flag again: after stop() both push calls and start_push
    // return at once.
    m_stopped = true;
    m_retry.stop();
    delete m_round; // answers on their way are dropped; their bookkeeping still runs
    m_round = new QObject(this);
    m_busy = false;
}

void SyncEngine::set_retry_delays(int first_ms, int last_ms)
{
    // Only later waits use these values; a timer already running keeps its interval.
    m_first_retry_ms = m_retry_ms = first_ms;
    m_last_retry_ms = last_ms;
}

// Runs one round. While another is under way it only leaves a note in m_again, which is read once
// the outbox turns out to have nothing to send.
void SyncEngine::start_push()
{
    if (m_stopped)
        return;
    if (m_busy) {
        m_again = true;
        return;
    }
    m_busy = true;
    m_again = false;
    // The job gets copies of the limits and the held tables, since the members may change while it
    // runs.
    m_replica->run(
        m_round,
        [limit = m_limit, whole_units = m_whole_units, held = m_held, checked = m_backend_checked](Replica &replica) {
            Batch batch;
            batch.changes = replica.next_batch(limit, whole_units, held);
            // Until the project's migrations are read, the batch is only looked at.
            if (checked) {
                QList<qint64> seqs;
                for (const Change &change : std::as_const(batch.changes))
                    seqs.append(change.seq);
                replica.mark_sent(seqs);
            }
            batch.waiting = replica.waiting_count();
            return batch;
        },
        [this](const Batch &batch) {
            set_waiting(batch.waiting);
            // An empty batch with a count above zero means that what is left was passed over: with
            // 3 changes waiting, all for held tables, the batch is empty and waiting is 3.
            const bool held_only = batch.changes.isEmpty() && batch.waiting > 0;
            // The migrations are read only when something waits, so an empty outbox costs no
            // request.
            if (!m_backend_checked && (held_only || !batch.changes.isEmpty())) {
                check_backend(batch.changes);
                return;
            }
            if (batch.changes.isEmpty()) {
                m_busy = false;
                m_holding = held_only;
                if (held_only) {
                    // The rest is saved; the held changes wait for the project's update.
                    set_state(State::Outdated);
                } else {
                    // all_saved marks the move into Saved; a push that finds the outbox still
                    // empty does not announce it again.
                    const bool was_saved = m_state == State::Saved;
                    set_state(State::Saved);
                    if (!was_saved)
                        Q_EMIT all_saved();
                }
                // A change may have been queued after the job read the outbox, so a push asked for
                // meanwhile gets its own look. The other paths need no such check, as they go on
                // to another round or a timed retry.
                if (m_again)
                    start_push();
                return;
            }
            send(batch.changes);
        },
        [this](std::exception_ptr error) {
            qCWarning(lc_sync, "The waiting changes could not be read: %s", logging::what(error).constData());
            wait_and_retry();
        });
}

void SyncEngine::check_backend(const QList<Change> &batch)
{
    async::run(
        m_round, [] { return repository::get_applied_migrations(); },
        [this, batch](const QStringList &applied) {
            m_applied = applied;
            m_offline_since = {};
            // m_backend_checked stays false here, so the next try reads the list again before
            // sending. Outdated is set before wait_and_retry, which would otherwise show Waiting,
            // and the wait is the longest one from the start.
            if (!applied.contains(QString::fromLatin1(NEEDED_MIGRATION))) {
                if (m_state != State::Outdated)
                    qCWarning(lc_sync, "The project lacks the migration %s: changes wait until it has it",
                              NEEDED_MIGRATION);
                set_state(State::Outdated);
                m_retry_ms = m_last_retry_ms;
                wait_and_retry();
                return;
            }
            const QSet<QString> held = held_tables(applied);
            // Reading the same gaps again does not repeat the warning.
            if (held != m_held && !held.isEmpty()) {
                QStringList tables(held.begin(), held.end());
                tables.sort();
                qCWarning(lc_sync, "The project lacks a migration for %s: their changes wait until it has it",
                          qUtf8Printable(tables.join(QLatin1String(", "))));
            }
            m_held = held;
            m_holding = m_holding && !held.isEmpty();
            m_backend_checked = true;
            // Must come before start_push, which would otherwise only set m_again and leave the
            // queue standing.
            m_busy = false;
            start_push();
        },
        [this, batch](std::exception_ptr error) {
            if (batch.isEmpty()) {
                // Only held changes wait: nothing is to be split or dropped.
                m_busy = false;
                const auto [status, code] = failure_of(error);
                if (verdict_of_failure(status, code) == Verdict::SignIn) {
                    qCWarning(lc_sync, "The backend refused the session: changes wait for the next sign-in");
                    // No timer is started: the next push_soon or push_now tries again.
                    set_state(State::SignedOut);
                    return;
                }
                // Only the first failure sets the time, so it tells since when the backend has
                // been away, not when it was last tried.
                if (status == 0 && m_offline_since.isNull())
                    m_offline_since = QDateTime::currentDateTimeUtc();
                qCWarning(lc_sync, "The project's migrations could not be read: %s", logging::what(error).constData());
                wait_and_retry();
                return;
            }
            on_failure(batch, error);
        });
}

// The base migration is always in the list, and some tables add one more: review_logs gives
// 0004_client_keys and 0007_review, while a table not named here gives the first alone.
QStringList SyncEngine::needed_migrations(const QString &table)
{
    QStringList needed{QString::fromLatin1(NEEDED_MIGRATION)};
    if (table == QLatin1String("review_states") || table == QLatin1String("review_logs"))
        needed.append(QString::fromLatin1(REVIEW_MIGRATION));
    if (table == QLatin1String("study_sessions"))
        needed.append(QString::fromLatin1(STUDY_SESSIONS_MIGRATION));
    if (table == QLatin1String("answer_attempts"))
        needed.append(QString::fromLatin1(ANSWERS_MIGRATION));
    return needed;
}

QSet<QString> SyncEngine::held_tables(const QStringList &applied)
{
    QSet<QString> held;
    // A table given an extra migration in needed_migrations must be listed here too, or its
    // changes are never held. With only 0004_client_keys and 0007_review applied, the result is
    // study_sessions and answer_attempts.
    for (const char *table : {"review_states", "review_logs", "study_sessions", "answer_attempts"}) {
        for (const QString &needed : needed_migrations(QLatin1String(table))) {
            if (!applied.contains(needed))
                held.insert(QLatin1String(table));
        }
    }
    return held;
}

void SyncEngine::send(const QList<Change> &batch)
{
    set_state(State::Sending);
    QJsonArray requests;
    for (const Change &change : batch)
        requests.append(to_request(change));
    // Both callbacks keep a copy of the batch: the answer is matched against it, and a failure is
    // judged by its size and units.
    async::run(
        m_round, [requests] { return repository::apply_changes(requests); },
        [this, batch](const QJsonArray &outcomes) { on_answer(batch, outcomes); },
        [this, batch](std::exception_ptr error) { on_failure(batch, error); });
}

// Records the outcomes one by one in a replica job. What was confirmed or dropped before the loop
// stops stays so; only the rest is left for a later round.
void SyncEngine::on_answer(const QList<Change> &batch, const QJsonArray &outcomes)
{
    m_offline_since = {};
    m_replica->run(
        m_round,
        [batch, outcomes](Replica &replica) {
            Settled settled;
            int confirmed = 0;
            // Outcomes are matched by seq, so their order in the answer need not be that of the
            // request.
            QHash<qint64, Change> sent;
            for (const Change &change : batch)
                sent.insert(change.seq, change);
            for (const QJsonValue &value : outcomes) {
                const QJsonObject outcome = value.toObject();
                // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53. A
                // missing seq is looked up as 0.
                const qint64 seq = static_cast<qint64>(outcome.value(QLatin1String("seq")).toDouble());
                const auto change = sent.constFind(seq);
                if (change == sent.constEnd()) {
                    // Not one of ours: this answer is not trusted beyond here.
                    settled.stopped = Verdict::Retry;
                    break;
                }
                const Verdict verdict = verdict_of(outcome);
                if (verdict == Verdict::Confirmed) {
                    ++confirmed;
                    QStringList kept;
                    for (const QJsonValue &column : outcome.value(QLatin1String("superseded")).toArray())
                        kept.append(column.toString());
                    if (std::optional<Rekey> rekey =
                            replica.confirm(seq, outcome.value(QLatin1String("row")).toObject(), kept))
                        settled.rekeys.append(*rekey);
                    // Rows the backend moved aside to keep positions distinct (another
                    // device reordered the same topic).
                    const QJsonArray moved = outcome.value(QLatin1String("moved")).toArray();
                    if (!moved.isEmpty())
                        replica.take_moved(change->table, moved);
                    settled.kept = settled.kept || !kept.isEmpty() || !moved.isEmpty();
                } else if (verdict == Verdict::Gone || verdict == Verdict::Refused) {
                    qCWarning(lc_sync, "A change of %s was %s: %s", qUtf8Printable(change->table),
                              verdict == Verdict::Gone ? "for a row deleted elsewhere" : "refused",
                              qUtf8Printable(outcome.value(QLatin1String("message")).toString()));
                    // One lost change does not end the loop: the outcomes after it are still
                    // recorded.
                    replica.drop(seq);
                    settled.not_saved.append({*change, verdict});
                } else {
                    // Retry, Outdated and the other remaining verdicts end the loop at the first
                    // such outcome, and on_settled chooses the wait from it.
                    settled.stopped = verdict;
                    break;
                }
            }
            // An answer that settled nothing (empty, or not ours) is no progress: the batch
            // waits for the next try instead of going again at once.
            if (settled.rekeys.isEmpty() && settled.not_saved.isEmpty() && !settled.stopped && confirmed == 0)
                settled.stopped = Verdict::Retry;
            settled.waiting = replica.waiting_count();
            return settled;
        },
        [this](const Settled &settled) { on_settled(settled); },
        [this](std::exception_ptr error) {
            qCWarning(lc_sync, "The backend's answer could not be recorded: %s", logging::what(error).constData());
            wait_and_retry();
        });
}

void SyncEngine::on_settled(const Settled &settled)
{
    m_busy = false;
    for (const Rekey &rekey : settled.rekeys)
        Q_EMIT rekeyed(rekey);
    for (const auto &[change, why] : settled.not_saved)
        Q_EMIT not_saved(change.table, change.kind, why);
    if (settled.kept)
        Q_EMIT rows_changed();
    set_waiting(settled.waiting);
    if (settled.stopped == Verdict::Outdated) {
        qCWarning(lc_sync, "The project lacks a column, table or function a change needs: changes wait");
        // Makes the next try read the migrations again, which may find a table that has to be
        // held.
        m_backend_checked = false;
        set_state(State::Outdated);
        m_retry_ms = m_last_retry_ms;
        wait_and_retry();
        return;
    }
    if (settled.stopped) {
        wait_and_retry();
        return;
    }
    // A batch settled to its end lifts any earlier split: after a success with a limit of 50, the
    // next batch may hold 200 again. A stopped batch keeps its limit.
    reset_limit();
    m_retry_ms = m_first_retry_ms;
    start_push();
}

void SyncEngine::reset_limit()
{
    m_limit = BATCH;
    m_whole_units = true;
}

// Decides what a request that failed as a whole means for its batch. The batch must not be empty,
// since its first change is used below; check_backend deals with the empty case itself.
void SyncEngine::on_failure(const QList<Change> &batch, std::exception_ptr error)
{
    const auto [status, code] = failure_of(error);
    const Verdict verdict = verdict_of_failure(status, code);
    m_busy = false;
    switch (verdict) {
    case Verdict::SignIn:
        qCWarning(lc_sync, "The backend refused the session: changes wait for the next sign-in");
        set_state(State::SignedOut);
        return;
    case Verdict::Outdated:
        qCWarning(lc_sync, "The project lacks apply_changes or what it needs: changes wait (%s)", qUtf8Printable(code));
        m_backend_checked = false;
        set_state(State::Outdated);
        m_retry_ms = m_last_retry_ms;
        wait_and_retry();
        return;
    case Verdict::Split:
    case Verdict::Refused:
        if (batch.size() > 1) {
            // Smaller requests, until the change the backend cannot take is found alone:
            // the first unit alone, then its changes one by one; a request too large is
            // halved, even inside a unit.
            if (verdict == Verdict::Split) {
                // A refused size of 200 is tried as 100, then 50, 25, 12, 6, 3 and 1. The size of
                // the batch is halved, not the limit, as a whole unit may have gone beyond the
                // limit.
                m_limit = std::max(1, int(batch.size()) / 2);
                m_whole_units = false;
            } else {
                m_limit = 1;
                // With several units in the batch the next try takes the first unit whole. If that
                // is refused too, it spans one unit, so this turns false and the changes go
                // singly.
                m_whole_units = spans_units(batch);
            }
            start_push();
            return;
        }
        qCWarning(lc_sync, "A change of %s was refused (status %d): %s", qUtf8Printable(batch.first().table), status,
                  logging::what(error).constData());
        drop(batch.first(), Verdict::Refused);
        return;
    case Verdict::Confirmed:
    case Verdict::Gone:
    case Verdict::Retry:
        break;
    }
    if (status == 0) {
        if (m_offline_since.isNull()) {
            m_offline_since = QDateTime::currentDateTimeUtc();
            qCInfo(lc_sync, "The backend is out of reach; %d changes wait: %s", m_waiting,
                   logging::what(error).constData());
        }
        wait_and_retry();
        return;
    }
    qCWarning(lc_sync, "The backend failed on %lld changes (status %d)", static_cast<long long>(batch.size()), status);
    // Statuses below 500 that come this far are retried without counting against a change.
    if (status < 500) {
        wait_and_retry();
        return;
    }
    if (spans_units(batch)) {
        // The next try, with the first unit alone, tells whether it is to blame.
        m_limit = 1;
        m_whole_units = true;
        wait_and_retry();
        return;
    }
    // The batch now lies within one unit, so the failure is counted on its first change.
    const Change change = batch.first();
    // Counting is a job of its own, so the engine is busy again until it ends; a push arriving
    // meanwhile must not send the same batch.
    m_busy = true;
    m_replica->run(
        m_round,
        [seq = change.seq](Replica &replica) {
            // The first four failures only lead to another wait; the fifth sets the change aside.
            if (replica.count_failure(seq) < MAX_SERVER_ERRORS)
                return false;
            replica.set_aside(seq);
            return true;
        },
        [this, change](bool set_aside) {
            m_busy = false;
            if (set_aside) {
                qCWarning(lc_sync, "A change of %s failed %d times and is set aside", qUtf8Printable(change.table),
                          MAX_SERVER_ERRORS);
                Q_EMIT not_saved(change.table, change.kind, Verdict::Retry);
                reset_limit();
                start_push();
                return;
            }
            wait_and_retry();
        },
        [this](std::exception_ptr failure) {
            qCWarning(lc_sync, "A failed attempt could not be counted: %s", logging::what(failure).constData());
            wait_and_retry();
        });
}

// Removes a change that was refused when sent alone, then goes back to full batches, since the
// split has served its purpose.
void SyncEngine::drop(const Change &change, Verdict why)
{
    m_busy = true;
    m_replica->run(
        m_round,
        [seq = change.seq](Replica &replica) {
            replica.drop(seq);
            return replica.waiting_count();
        },
        [this, change, why](int waiting) {
            m_busy = false;
            set_waiting(waiting);
            Q_EMIT not_saved(change.table, change.kind, why);
            reset_limit();
            start_push();
        },
        [this](std::exception_ptr error) {
            qCWarning(lc_sync, "A refused change could not be dropped: %s", logging::what(error).constData());
            wait_and_retry();
        });
}

void SyncEngine::wait_and_retry()
{
    // Cleared so that the timer's start_push can run.
    m_busy = false;
    // Outdated and SignedOut tell the user more than Waiting does, so a retry leaves them showing.
    if (m_state != State::Outdated && m_state != State::SignedOut)
        set_state(State::Waiting);
    m_retry.start(m_retry_ms);
    // The delay is doubled for the time after this one: with the defaults the waits are 1, 2, 4,
    // 8, 16, 32 and then 60 seconds, as 64 is cut to the maximum.
    m_retry_ms = std::min(m_retry_ms * 2, m_last_retry_ms);
}

void SyncEngine::set_state(State state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a slot that calls state() sees the new value.
    m_state = state;
    Q_EMIT state_changed(state);
}

void SyncEngine::set_waiting(int waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    Q_EMIT waiting_changed(waiting);
}

} // namespace offline
