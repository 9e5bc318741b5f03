#include "sync/live_updates.h"

#include "async/async_task.h"
#include "client.h"
#include "log.h"
#include "realtime_channel.h"
#include "session_store.h"
#include "sync/catch_up.h"
#include "sync/server_clock.h"
#include "sync/session_outbox.h"
#include "sync/sleep_watch.h"

#include <QPointer>

LiveUpdates::LiveUpdates(SessionOutbox *outbox, QObject *parent) : QObject(parent), m_outbox(outbox)
{
    // Rows that arrive together (a topic deleted with its items, an import) go in one job.
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &LiveUpdates::flush);
}

LiveUpdates::~LiveUpdates()
{
    stop();
}

void LiveUpdates::start(const QString &read_at, bool held)
{
    if (m_channel) {
        m_held = m_held || held;
        return;
    }
    m_held = held;
    SupabaseClient &client = client::get_client();
    const std::optional<AuthSession> session = client.get_session();
    if (!session)
        return;
    m_read_at = read_at;
    m_joined_while_held = false;
    m_user_id = session->user.id;
    if (!m_sleep) {
        m_sleep = new SleepWatch(this);
        connect(m_sleep, &SleepWatch::woke, this, &LiveUpdates::woke);
    }
    m_channel = new RealtimeChannel(client.url(), client.key(), catch_up::tables(), this);
    connect(m_channel, &RealtimeChannel::subscribed, this, &LiveUpdates::on_subscribed);
    connect(m_channel, &RealtimeChannel::row_changed, this, &LiveUpdates::on_row);
    // A refused token ("Token has expired", "InvalidJWTToken"): the next join takes a
    // renewed one. Other refusals (a project without the publication) are tried again as
    // they are.
    connect(m_channel, &RealtimeChannel::refused, this, [this](const QString &reason) {
        if (reason.contains(QLatin1String("token"), Qt::CaseInsensitive) ||
            reason.contains(QLatin1String("jwt"), Qt::CaseInsensitive))
            renew_token();
    });
    // The token renewed on whichever thread needed it reaches the channel on this one.
    QPointer<RealtimeChannel> channel(m_channel);
    m_token_listener =
        client.add_session_listener([channel](SessionEvent event, const std::optional<AuthSession> &renewed) {
            if (event != SessionEvent::TokenRefreshed || !renewed)
                return;
            const QString token = renewed->access_token;
            if (!channel)
                return;
            QMetaObject::invokeMethod(
                channel.data(),
                [channel, token] {
                    if (channel)
                        channel->set_access_token(token);
                },
                Qt::QueuedConnection);
        });
    m_channel->start(session->access_token);
}

void LiveUpdates::stop()
{
    if (!m_channel)
        return;
    client::get_client().remove_session_listener(m_token_listener);
    m_token_listener = 0;
    // Later: stop() may be reached from one of the channel's own signals.
    m_channel->disconnect(this);
    m_channel->stop();
    m_channel->deleteLater();
    m_channel = nullptr;
    m_pending.clear();
    m_flush.stop();
    m_held = false;
    m_joined_while_held = false;
}

void LiveUpdates::release(bool loaded)
{
    m_held = false;
    const bool joined = std::exchange(m_joined_while_held, false);
    if (!loaded) {
        m_read_at.clear(); // nothing was read: the first join catches up as any other
        if (joined && m_channel)
            catch_up_now();
        return;
    }
    if (joined)
        note_read_at();
    flush();
}

void LiveUpdates::resume()
{
    if (m_channel)
        m_channel->reconnect_now();
}

void LiveUpdates::woke()
{
    if (!m_channel)
        return;
    qCInfo(lc_sync, "Woke from sleep: reading what changed meanwhile");
    // A channel that knows it is lost joins again now, and catches up when it does.
    m_channel->reconnect_now();
    if (m_channel->joined() && !m_catching_up && !m_held)
        catch_up_now();
}

void LiveUpdates::renew_token()
{
    if (m_renewing)
        return;
    m_renewing = true;
    async::run(
        this, [] { return client::get_client().refresh_session().access_token; },
        [this](const QString &token) {
            m_renewing = false;
            if (m_channel)
                m_channel->set_access_token(token);
        },
        [this](std::exception_ptr error) {
            m_renewing = false;
            qCWarning(lc_sync, "The token for live updates could not be renewed: %s", logging::what(error).constData());
        });
}

void LiveUpdates::on_subscribed()
{
    if (m_read_at.isEmpty()) {
        catch_up_now();
        return;
    }
    if (m_held) {
        m_joined_while_held = true;
        return;
    }
    note_read_at();
}

void LiveUpdates::note_read_at()
{
    // Just after a load or a start's catch-up: what changed since its reads began is read
    // at the next catch-up (it reads from a minute before), so the start's read is not
    // repeated at the first join.
    const QString read_at = std::exchange(m_read_at, {});
    if (read_at.isEmpty())
        return;
    m_pinned = true;
    m_outbox->replica().run(
        this, [read_at](offline::Replica &replica) { replica.set_heard_until(read_at); }, [this] { Q_EMIT live(); },
        [](std::exception_ptr error) {
            qCWarning(lc_sync, "The replica could not note the time: %s", logging::what(error).constData());
        });
}

void LiveUpdates::catch_up_now()
{
    m_catching_up = true;
    // Everything committed after this moment comes through the joined channel; what came
    // before is read now.
    const QString mark = server_clock::now_iso();
    m_outbox->replica().run(
        this, [](offline::Replica &replica) { return replica.heard_until().value_or(QString()); },
        [this, mark](const QString &heard_until) {
            if (heard_until.isEmpty()) {
                // Nothing was ever heard: the session's load reads everything.
                m_outbox->replica().run(
                    this, [mark](offline::Replica &replica) { replica.set_heard_until(mark); },
                    [this] {
                        m_catching_up = false;
                        flush();
                        Q_EMIT live();
                    },
                    [this](std::exception_ptr error) {
                        m_catching_up = false;
                        qCWarning(lc_sync, "The replica could not note the time: %s", logging::what(error).constData());
                    });
                return;
            }
            async::run(
                this, [heard_until] { return catch_up::read(heard_until); },
                [this, mark](const QList<offline::CaughtUpTable> &tables) {
                    m_outbox->replica().run(
                        this,
                        [tables, mark](offline::Replica &replica) {
                            QList<offline::Rekey> rekeys = replica.take_caught_up(tables);
                            replica.set_heard_until(mark);
                            return rekeys;
                        },
                        [this](const QList<offline::Rekey> &rekeys) {
                            m_catching_up = false;
                            m_pinned = false;
                            take_rekeyed_and_show(rekeys);
                            flush();
                            Q_EMIT live();
                        },
                        [this](std::exception_ptr error) {
                            m_catching_up = false;
                            qCWarning(lc_sync, "What changed meanwhile could not be kept on this device: %s",
                                      logging::what(error).constData());
                            flush();
                        });
                },
                [this](std::exception_ptr error) {
                    // The channel goes on; the next join or the next load reads again.
                    m_catching_up = false;
                    qCWarning(lc_sync, "What changed meanwhile could not be read: %s",
                              logging::what(error).constData());
                    flush();
                });
        },
        [this](std::exception_ptr error) {
            m_catching_up = false;
            qCWarning(lc_sync, "The replica could not be read: %s", logging::what(error).constData());
        });
}

void LiveUpdates::on_row(const RowChange &change)
{
    // Rows name their user where they can: another user's never reach the window, even
    // on a project whose policies let them be read.
    const QJsonValue owner = change.record.value(QLatin1String("user_id"));
    if (owner.isString() && catch_up::owned_by_user(change.table) && owner.toString() != m_user_id)
        return;
    offline::RemoteRow row;
    row.table = change.table;
    row.gone = change.kind == RowChange::Kind::Delete;
    row.values = row.gone ? change.old_record : change.record;
    m_pending.append(row);
    if (!m_catching_up && !m_held)
        m_flush.start();
}

void LiveUpdates::flush()
{
    if (m_pending.isEmpty() || m_catching_up || m_held)
        return;
    const QList<offline::RemoteRow> rows = std::exchange(m_pending, {});
    const QString mark = m_pinned ? QString() : server_clock::now_iso();
    m_outbox->replica().run(
        this,
        [rows, mark](offline::Replica &replica) {
            QList<offline::Rekey> rekeys = replica.take_remote(rows);
            if (!mark.isEmpty())
                replica.set_heard_until(mark);
            return rekeys;
        },
        [this](const QList<offline::Rekey> &rekeys) { take_rekeyed_and_show(rekeys); },
        [](std::exception_ptr error) {
            qCWarning(lc_sync, "Changes from the backend could not be kept on this device: %s",
                      logging::what(error).constData());
        });
}

void LiveUpdates::take_rekeyed_and_show(const QList<offline::Rekey> &rekeys)
{
    for (const offline::Rekey &rekey : rekeys)
        m_outbox->follow(rekey);
    m_outbox->show_replica();
    Q_EMIT merged();
}
