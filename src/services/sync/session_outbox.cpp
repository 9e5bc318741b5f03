/*
 * Carries the user's changes to the replica and the sync engine, and brings rows back to the
 * store. A write opens with the store's begin_write(), runs on the replica, then asks the engine
 * to push soon. A read notes the store's generation before its replica work and compares it on
 * return: if equal, the rows are assigned; if not, show_replica() reads afresh. The engine's
 * signals drive the rekeys, the error reports and, once it is no longer sending, the reload after
 * a dropped change.
 */
#include "sync/session_outbox.h"

#include "actions/action_errors.h"
#include "async/async_task.h"
#include "log.h"
#include "session/session_loader.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/server_clock.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <cstdlib>

namespace {

constexpr int NETWORK_WATCH_DELAY_MS = 1000;

} // namespace

// Callers test the result for null before reporting, so a change to a table not listed here fails
// without a word to the user.
const char *SessionOutbox::error_key_for(const QString &table, offline::ChangeKind kind)
{
    const bool removing = kind == offline::ChangeKind::Delete;
    if (table == QLatin1String("topics"))
        return removing ? strings::ERR_DELETE_TOPIC : strings::ERR_SAVE_TOPIC;
    if (table == QLatin1String("roadmap_items"))
        return removing ? strings::ERR_DELETE_ITEM : strings::ERR_SAVE_ITEM;
    // A grade or a step entering review is part of working through the step.
    if (table == QLatin1String("progress") || table == QLatin1String("comprehension_tasks") ||
        table == QLatin1String("review_states") || table == QLatin1String("review_logs") ||
        table == QLatin1String("study_sessions"))
        return strings::ERR_SAVE_ITEM;
    if (table == QLatin1String("daily_schedules"))
        return strings::ERR_SCHEDULE;
    if (table == QLatin1String("reminder_settings"))
        return strings::ERR_REMINDER;
    return nullptr; // a dismissed tip: it shows again, as a tip may
}

// The engine is given the address of m_replica, which the class declares before it: the replica is
// built first and destroyed last. Keep that order of the members.
SessionOutbox::SessionOutbox(SessionStore *store, ActionErrors *errors, QObject *parent)
    : QObject(parent), m_store(store), m_errors(errors), m_engine(&m_replica)
{
    connect(&m_engine, &offline::SyncEngine::rekeyed, this, &SessionOutbox::follow);
    connect(&m_engine, &offline::SyncEngine::not_saved, this, &SessionOutbox::on_not_saved);
    connect(&m_engine, &offline::SyncEngine::rows_changed, this, &SessionOutbox::show_replica);
    connect(&m_engine, &offline::SyncEngine::state_changed, this, &SessionOutbox::on_engine_state);
    // The network coming back, and the user coming back to the window, are moments to
    // send what waits, without waiting out the engine's pause. Loading the platform's
    // network information takes milliseconds of this thread: not before a start's first
    // window is painted.
    QTimer::singleShot(NETWORK_WATCH_DELAY_MS, this, &SessionOutbox::watch_network);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                resume();
        });
    }
}

void SessionOutbox::watch_network()
{
    // instance() is null until a backend is loaded, so the connect below depends on this call.
    // Where none can be loaded, activating the window still leads to resume().
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                if (reachability == QNetworkInformation::Reachability::Online)
                    resume();
            });
}

void SessionOutbox::resume()
{
    // The live updates are resumed whatever the engine is doing; the engine itself is pushed only
    // out of its Waiting state.
    m_live.resume();
    if (m_engine.state() == offline::SyncEngine::State::Waiting)
        m_engine.push_now();
}

// Both are stopped while every member still exists. The members then go in reverse order of
// declaration: live updates, engine, replica.
SessionOutbox::~SessionOutbox()
{
    m_live.stop();
    m_engine.stop();
}

// Each millisecond has room for sixteen ids. With the clock at 1000 ms the first id is -16000 and
// the next -16001; at 1001 ms it is -16016. Taking the minimum keeps ids falling within a run even
// when the clock is set back.
qint64 SessionOutbox::new_id()
{
    // From the clock, so ids of earlier sessions still waiting are never met again.
    m_last_id = std::min(m_last_id - 1, -QDateTime::currentMSecsSinceEpoch() * 16);
    return m_last_id;
}

QString SessionOutbox::new_key()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void SessionOutbox::record(QList<offline::Change> changes)
{
    record_units({std::move(changes)});
}

void SessionOutbox::record_units(QList<QList<offline::Change>> units)
{
    // Empty units go first, because units.first().first() below needs a change to exist. With
    // nothing left, the store's generation is not touched either.
    units.removeIf([](const QList<offline::Change> &changes) { return changes.isEmpty(); });
    if (units.isEmpty())
        return;
    // One time serves the whole call, so changes made together carry the same date. A change that
    // already has its time keeps it.
    const QString now = server_clock::now_iso();
    for (QList<offline::Change> &changes : units) {
        for (offline::Change &change : changes) {
            if (change.made_at.isEmpty())
                change.made_at = now;
        }
    }
    // Kept for the failure callback, which names the whole batch by its first change.
    const offline::Change first = units.first().first();
    // Comes before the work is queued: a read of the replica already under way then finds another
    // generation and does not put rows without these changes over what the store shows.
    m_store->begin_write();
    m_replica.run(
        this, [units](offline::Replica &replica) { replica.record_units(units); },
        [this] {
            // Reached only when the replica has kept the units, so the engine is not asked to send
            // something that was never queued.
            Q_EMIT recorded();
            m_engine.push_soon();
        },
        [this, first](std::exception_ptr error) {
            // Not on this device's disk: the window goes back to what is.
            qCWarning(lc_sync, "A change of %s could not be kept on this device: %s", qUtf8Printable(first.table),
                      logging::what(error).constData());
            if (const char *key = error_key_for(first.table, first.kind))
                m_errors->report(key);
            show_replica();
        });
}

void SessionOutbox::record_and_show(QList<offline::Change> changes, QObject *context, std::function<void()> shown,
                                    std::function<void(std::exception_ptr)> failed)
{
    const QString now = server_clock::now_iso();
    for (offline::Change &change : changes) {
        if (change.made_at.isEmpty())
            change.made_at = now;
    }
    // The generation of this very write. If it is still the current one when the replica answers,
    // no later write came between and the rows read can be assigned.
    const quint64 generation = m_store->begin_write();
    // Goes null when the context is deleted, so neither callback is run for an object that is
    // gone. Passing a null context silences both.
    QPointer<QObject> listener(context);
    // The store follows even when `context` is gone meanwhile.
    m_replica.run(
        this,
        [changes](offline::Replica &replica) {
            // Recording and reading share one job, so the rows handed back include these changes.
            replica.record(changes);
            return replica.read();
        },
        [this, generation, listener, shown](const SessionData &data) {
            // A change the user made meanwhile reaches the replica after this read.
            if (m_store->generation() == generation)
                m_store->assign(data);
            else
                show_replica();
            m_engine.push_soon();
            if (listener && shown)
                shown();
        },
        [listener, failed](std::exception_ptr error) {
            qCWarning(lc_sync, "Changes could not be kept on this device: %s", logging::what(error).constData());
            if (listener && failed)
                failed(error);
        });
}

// Repeats itself until a read passes with no write in between. If a read starts at generation 7
// and record() moves it to 8 meanwhile, the rows are thrown away and read again. A failed read
// leaves the store as it was.
void SessionOutbox::show_replica()
{
    const quint64 generation = m_store->generation();
    m_replica.run(
        this, [](offline::Replica &replica) { return replica.read(); },
        [this, generation](const SessionData &data) {
            // A change made meanwhile is in the replica only after this read: read again.
            if (m_store->generation() != generation)
                show_replica();
            else
                m_store->assign(data);
        },
        [](std::exception_ptr error) {
            qCWarning(lc_sync, "The replica could not be read: %s", logging::what(error).constData());
        });
}

// Called for the engine's own rekeys and for those found while taking the backend's rows. A rekey
// of a table not named here is ignored.
void SessionOutbox::follow(const offline::Rekey &rekey)
{
    if (rekey.table == QLatin1String("topics"))
        m_store->rekey_topic(rekey.from, rekey.to);
    else if (rekey.table == QLatin1String("roadmap_items"))
        m_store->rekey_item(rekey.from, rekey.to);
    else if (rekey.table == QLatin1String("progress"))
        m_store->rekey_progress(rekey.from, rekey.to);
    else if (rekey.table == QLatin1String("study_sessions"))
        m_store->rekey_session(rekey.from, rekey.to);
    else if (rekey.table == QLatin1String("review_logs"))
        m_store->rekey_review_log(rekey.from, rekey.to);
}

void SessionOutbox::on_not_saved(const QString &table, offline::ChangeKind kind, offline::Verdict why)
{
    // A tick is two changes (the flag and the log), and every change made offline to a
    // row deleted elsewhere fails alike: the user hears of it once.
    const char *key = why == offline::Verdict::Gone ? strings::ERR_DELETED_ELSEWHERE : error_key_for(table, kind);
    // Told once per message, not per table: a failed change to progress and one to review_logs
    // share ERR_SAVE_ITEM. The set is emptied when the engine leaves Sending.
    if (key && !m_reported.contains(QByteArray(key))) {
        m_reported.insert(QByteArray(key));
        m_errors->report(key);
    }
    // Set even when nothing is reported, since the store may still show a change that was dropped.
    // The reload waits for on_engine_state().
    m_reload_due = true;
}

void SessionOutbox::on_engine_state(offline::SyncEngine::State state)
{
    // Every state other than Sending counts as rest here, Waiting included.
    if (state == offline::SyncEngine::State::Sending)
        return;
    keep_clock_offset();
    m_reported.clear();
    if (m_reload_due) {
        // Cleared before the load starts, so a change dropped while it runs asks for another one.
        m_reload_due = false;
        reload();
    }
}

void SessionOutbox::keep_clock_offset()
{
    const std::optional<qint64> heard = server_clock::heard_offset_ms();
    // With 4000 ms kept, hearing 5400 writes nothing, as the 1400 between them is below NOISE_MS;
    // hearing 5500 is written. The first offset heard in a session is written whatever its size,
    // because m_kept_offset starts empty.
    if (!heard || (m_kept_offset && std::llabs(*heard - *m_kept_offset) < server_clock::NOISE_MS))
        return;
    m_kept_offset = heard;
    m_replica.run(
        this, [offset = *heard](offline::Replica &replica) { replica.keep_clock_offset_ms(offset); }, [] {},
        [](std::exception_ptr error) {
            qCWarning(lc_sync, "The backend's clock offset could not be kept: %s", logging::what(error).constData());
        });
}

void SessionOutbox::reload()
{
    // The rows go through take_backend_rows() and not straight to the store, so changes still
    // waiting in the outbox stay on top of them. A failed load leaves the store unchanged.
    async::run(
        this, [] { return session_loader::load(false); }, [this](const SessionData &data) { take_backend_rows(data); },
        [](std::exception_ptr error) {
            qCWarning(lc_sync, "The backend's rows could not be read after a change was dropped: %s",
                      logging::what(error).constData());
        });
}

void SessionOutbox::take_backend_rows(const SessionData &data, std::function<void()> shown)
{
    struct Rebased
    {
        QList<offline::Rekey> rekeys;
        SessionData data;
    };
    // Only looked up, not advanced by begin_write(): taking the backend's rows is no write of the
    // user's.
    const quint64 generation = m_store->generation();
    m_replica.run(
        this,
        [data](offline::Replica &replica) {
            Rebased rebased;
            // The rebase comes before the read in the same job, so what is read is the backend's
            // rows with the waiting changes applied.
            rebased.rekeys = replica.rebase(data);
            rebased.data = replica.read();
            return rebased;
        },
        [this, generation, shown](const Rebased &rebased) {
            keep_clock_offset(); // the read heard the backend
            // Done whether or not the rows are assigned below: when a fresh read is needed, the
            // store goes on showing its present rows until then, and they must already answer to
            // the new ids.
            for (const offline::Rekey &rekey : rebased.rekeys)
                follow(rekey);
            // A change the user made meanwhile reaches the replica after this read: read
            // again until none came between.
            if (m_store->generation() == generation)
                m_store->assign(rebased.data);
            else
                show_replica();
            if (shown)
                shown();
            Q_EMIT backend_rows_shown();
        },
        [](std::exception_ptr error) {
            // On failure neither `shown` nor backend_rows_shown() follows.
            qCWarning(lc_sync, "What the backend holds could not be kept on this device: %s",
                      logging::what(error).constData());
        });
}

// Works as take_backend_rows() does, but the caller hears of both outcomes. `taken` is called
// without a test, so it must hold a function.
void SessionOutbox::take_caught_up(const QList<offline::CaughtUpTable> &tables, std::function<void(bool)> taken)
{
    struct Caught
    {
        QList<offline::Rekey> rekeys;
        SessionData data;
    };
    const quint64 generation = m_store->generation();
    m_replica.run(
        this,
        [tables](offline::Replica &replica) {
            Caught caught;
            caught.rekeys = replica.take_caught_up(tables);
            caught.data = replica.read();
            return caught;
        },
        [this, generation, taken](const Caught &caught) {
            keep_clock_offset(); // the read heard the backend
            for (const offline::Rekey &rekey : caught.rekeys)
                follow(rekey);
            if (m_store->generation() == generation)
                m_store->assign(caught.data);
            else
                show_replica();
            taken(true);
            Q_EMIT backend_rows_shown();
        },
        [taken](std::exception_ptr error) {
            qCWarning(lc_sync, "What changed on the backend could not be kept on this device: %s",
                      logging::what(error).constData());
            taken(false);
        });
}
