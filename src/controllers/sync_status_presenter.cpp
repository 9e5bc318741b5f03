/*
 * Folds the news about syncing into one status for the app bar. Signals from the engine, the
 * outbox and the session update members such as the waiting count or the refused keys, and refresh
 * then rebuilds the whole status from those members and the engine's present state. Handlers
 * therefore need not know what the others reported. The same pass passes on whether the backend is
 * within reach to the controls that need it.
 */
#include "sync_status_presenter.h"

#include "locale_service.h"
#include "log.h"
#include "needs_connection.h"
#include "sync/session_outbox.h"
#include "views/app_bar.h"

#include <QStringList>

using EngineState = offline::SyncEngine::State;
using State = SyncStatus::State;

SyncStatusPresenter::SyncStatusPresenter(AppBar *bar, SessionOutbox *outbox, QObject *parent)
    : QObject(parent), m_bar(bar), m_outbox(outbox)
{
    offline::SyncEngine *engine = outbox->engine();
    connect(engine, &offline::SyncEngine::state_changed, this, &SyncStatusPresenter::refresh);
    connect(engine, &offline::SyncEngine::waiting_changed, this, [this](int waiting) {
        m_waiting = waiting;
        refresh();
    });
    connect(engine, &offline::SyncEngine::not_saved, this, &SyncStatusPresenter::on_not_saved);
    connect(engine, &offline::SyncEngine::all_saved, this, &SyncStatusPresenter::on_all_saved);
    // The engine counts what waits when it sends; offline it does not send, so what the
    // user does meanwhile is counted here.
    connect(outbox, &SessionOutbox::recorded, this, &SyncStatusPresenter::count_waiting);
    connect(bar, &AppBar::sync_requested, this, &SyncStatusPresenter::sync_now);
    // What was not saved is told in the language now chosen.
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] {
        if (!m_refused.isEmpty())
            refresh();
    });
    // Without this first call the bar would stay blank until a signal came; the count stands at 0
    // until one is reported.
    refresh();
}

SyncStatusPresenter::~SyncStatusPresenter()
{
    if (m_bar)
        m_bar->clear_sync_status();
    // Reachability is set through a free function, not kept per presenter, so a false left here
    // would outlast the session.
    needs_connection::set_reachable(true);
}

void SyncStatusPresenter::set_offline(bool offline)
{
    // Being told twice must not restart the clock: offline at 10:00 and again at 10:05 still reads
    // 10:00.
    if (offline == m_session_offline)
        return;
    m_session_offline = offline;
    m_offline_since = offline ? QDateTime::currentDateTimeUtc() : QDateTime();
    refresh();
}

void SyncStatusPresenter::sync_now()
{
    m_refused.clear(); // seen: the click answers it
    m_outbox->engine()->push_now();
    m_outbox->live()->resume(); // a lost live channel joins again now
    if (m_session_offline)
        Q_EMIT retry_requested();
    refresh();
}

void SyncStatusPresenter::count_waiting()
{
    // If counting fails, the last known number stays on show and only the log tells.
    m_outbox->replica().count_waiting(
        this,
        [this](int waiting) {
            m_waiting = waiting;
            refresh();
        },
        [](std::exception_ptr error) {
            qCWarning(lc_sync, "The waiting changes could not be counted: %s", logging::what(error).constData());
        });
}

void SyncStatusPresenter::on_not_saved(const QString &table, offline::ChangeKind kind, offline::Verdict why)
{
    Q_UNUSED(why);
    const char *key = SessionOutbox::error_key_for(table, kind);
    if (!key)
        return; // nothing the user would miss
    // Both the search and the list work on the pointers, not the text: a key is found again only
    // at the same address, and it must stay valid while listed.
    if (!m_refused.contains(key))
        m_refused.append(key);
    refresh();
}

void SyncStatusPresenter::on_all_saved()
{
    m_refused.clear();
    m_last_synced = QDateTime::currentDateTimeUtc();
    refresh();
}

void SyncStatusPresenter::refresh()
{
    const offline::SyncEngine *engine = m_outbox->engine();
    const EngineState engine_state = engine->state();
    // The engine's Waiting state alone does not mean out of reach; it must also have noted since
    // when.
    const bool unreachable =
        m_session_offline || (engine_state == EngineState::Waiting && !engine->offline_since().isNull());

    SyncStatus status;
    status.waiting = m_waiting;
    status.last_synced = m_last_synced;
    QStringList refused;
    for (const char *key : std::as_const(m_refused))
        refused << locale_service::tr(key);
    // Translating the stored keys at each refresh is what lets a language change take effect by
    // calling refresh alone.
    status.refused = refused.join(QLatin1Char('\n'));
    // The order of the cases is their rank: with 3 changes waiting and one refused the bar shows
    // Refused, and a signed-out engine hides both behind SignInNeeded.
    if (engine_state == EngineState::SignedOut) {
        status.state = State::SignInNeeded;
    } else if (engine_state == EngineState::Outdated || (engine->holding() && !unreachable)) {
        status.state = State::ProjectNeedsUpdate;
    } else if (unreachable) {
        status.state = State::Offline;
        // The earlier of the two: the backend has been out of reach since then.
        QDateTime since = m_offline_since;
        // Session offline since 10:05, engine since 10:02: 10:02 is shown. A null time on either
        // side leaves the other.
        if (!engine->offline_since().isNull() && (since.isNull() || engine->offline_since() < since))
            since = engine->offline_since();
        if (!since.isNull())
            status.offline_since = since;
    } else if (!m_refused.isEmpty()) {
        status.state = State::Refused;
    } else if (m_waiting > 0) {
        status.state = State::Waiting;
    } else {
        status.state = State::Saved;
    }
    m_status = status;
    if (m_bar)
        m_bar->set_sync_status(status);
    needs_connection::set_reachable(!unreachable);
}
