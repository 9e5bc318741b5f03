/*
 * Turns database notifications into websocket events. One thread runs run(), which opens its own
 * listening connection; listen_until_lost() takes notifications from it, and dispatch() asks the
 * hub for listeners, reads the row through a pooled connection and sends each channel the changes
 * its bindings accept. stop() sets m_stopping and writes to an eventfd, so that a blocked poll
 * returns. The pool, catalogue and hub are held by reference and must outlive this object.
 * m_columns is used by that one thread and needs no lock.
 */
#include "realtime_changes.h"

#include "realtime_messages.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <iostream>

using nlohmann::json;

namespace {

// Must equal the channel the triggers notify on. It is joined unquoted into the listen statement,
// so it has to stay a plain lower-case identifier.
constexpr char CHANNEL[] = "localbase_changes";

// When the change was heard, as the hosted service stamps its events (UTC, milliseconds).
std::string commit_timestamp()
{
    const auto now = std::chrono::system_clock::now();
    // One count feeds both parts, so seconds and fraction cannot disagree: 1500 ms gives second 1
    // and ".500Z".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

std::string key_text(const json &value)
{
    // Strings go without their JSON quotes; other values use their JSON text, so the number 42
    // becomes "42".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

RealtimeChanges::RealtimeChanges(std::string conninfo, pg::Pool &pool, const Catalogue &catalogue, RealtimeHub &hub)
    : m_conninfo(std::move(conninfo)), m_pool(pool), m_catalogue(catalogue), m_hub(hub)
{
    // Created before the thread starts, because the thread polls it.
    m_wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

RealtimeChanges::~RealtimeChanges()
{
    // Joins the thread first: it may be polling the eventfd until then.
    stop();
    ::close(m_wake_fd);
}

void RealtimeChanges::stop()
{
    // The destructor calls this again after an explicit stop, and that second call must do
    // nothing.
    if (m_stopping)
        return;
    m_stopping = true;
    const std::uint64_t one = 1;
    // The thread does not read this counter back, so the eventfd stays readable and any later poll
    // returns at once too.
    [[maybe_unused]] const ssize_t n = ::write(m_wake_fd, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
}

std::set<std::string> RealtimeChanges::published_tables(pg::Connection &conn)
{
    std::set<std::string> tables;
    const pg::Result r = conn.exec("select tablename::text from pg_catalog.pg_publication_tables "
                                   "where pubname = 'supabase_realtime' and schemaname = 'public'");
    for (int i = 0; i < r.rows(); ++i)
        tables.insert(r.get(i, 0));
    return tables;
}

void RealtimeChanges::run()
{
    // Limits the log to one line per outage, although the connection is tried again about every
    // second; a successful listen resets it.
    bool reported = false;
    while (!m_stopping) {
        // Named apart from the pool's connections (a later keyword wins), so that whoever
        // looks at the database's sessions tells the change feed from request work.
        PGconn *conn = PQconnectdb((m_conninfo + " application_name=localbase_changes").c_str());
        PGresult *listened =
            PQstatus(conn) == CONNECTION_OK ? PQexec(conn, (std::string("listen ") + CHANNEL).c_str()) : nullptr;
        const bool ok = listened && PQresultStatus(listened) == PGRES_COMMAND_OK;
        // PQclear ignores null, which is what listened holds when the connection failed.
        PQclear(listened);
        if (ok) {
            reported = false;
            listen_until_lost(conn);
        } else if (!reported) {
            std::cerr << "localbase: realtime: cannot listen for changes: " << PQerrorMessage(conn);
            reported = true;
        }
        PQfinish(conn);
        if (m_stopping)
            break;
        // Changes made while nobody listened are lost: every subscriber is let go, so that
        // it connects again and catches up, as after any gap.
        m_hub.close_all(1011, "the change feed was interrupted");
        // Waits a second before reconnecting, but ends early when stop() writes to the eventfd.
        pollfd wake{m_wake_fd, POLLIN, 0};
        ::poll(&wake, 1, 1000);
    }
}

void RealtimeChanges::listen_until_lost(PGconn *conn)
{
    const int sock = PQsocket(conn);
    while (!m_stopping) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {m_wake_fd, POLLIN, 0}};
        // A signal that interrupts the poll is no reason to give up the connection.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
        // Reads what has arrived without blocking; PQnotifies below only hands out what this call
        // took in. One read can bring several notifications, hence the inner loop.
        if (!PQconsumeInput(conn)) {
            std::cerr << "localbase: realtime: the change feed's connection was lost: " << PQerrorMessage(conn);
            return;
        }
        while (PGnotify *notify = PQnotifies(conn)) {
            // The payload lives in the same allocation as the notification, so it is copied before
            // that is freed.
            const std::string payload = notify->extra ? notify->extra : "";
            PQfreemem(notify);
            try {
                dispatch(payload);
            } catch (const pg::Error &e) {
                // A failed database read costs this change only; the loop carries on with the next
                // notification.
                std::cerr << "localbase: realtime: a change could not be read: " << e.message << "\n";
            }
        }
    }
}

const json &RealtimeChanges::columns_of(const std::string &table)
{
    // Each table is looked up once and kept for this object's life. The returned reference stays
    // valid as the map grows, since std::map does not move its elements.
    auto it = m_columns.find(table);
    if (it != m_columns.end())
        return it->second;
    json columns = json::array();
    // Given back when this function returns, before dispatch() acquires its own lease, so this
    // thread holds at most one pooled connection at a time.
    auto lease = m_pool.acquire();
    const pg::Result r = lease->exec("select a.attname::text, t.typname::text from pg_catalog.pg_attribute a "
                                     "join pg_catalog.pg_type t on t.oid = a.atttypid "
                                     "where a.attrelid = ('public.' || quote_ident($1))::regclass "
                                     "and a.attnum > 0 and not a.attisdropped order by a.attnum",
                                     {table});
    for (int i = 0; i < r.rows(); ++i)
        columns.push_back({{"name", r.get(i, 0)}, {"type", r.get(i, 1)}});
    return m_columns.emplace(table, std::move(columns)).first->second;
}

void RealtimeChanges::dispatch(const std::string &payload)
{
    // With exceptions off, malformed text yields a discarded value, which the object check turns
    // away.
    const json change = json::parse(payload, nullptr, false);
    if (!change.is_object())
        return;
    const std::string table = change.value("table", "");
    const std::string type = change.value("type", "");
    const json key = change.value("key", json::object());
    const Table *described = m_catalogue.table(table);
    // Names cannot be bound as parameters and end up in the SQL text below, so the table, and then
    // each key column, must be in the catalogue. An empty key would leave the where clause empty.
    if (!described || !key.is_object() || key.empty())
        return;
    for (const auto &[column, value] : key.items()) {
        if (!described->column(column))
            return;
    }
    std::vector<RealtimeHub::Listener> listeners = m_hub.listeners(table, type);
    // Ends here when nobody listens, before any query is made.
    if (listeners.empty())
        return;

    json data = {
        {"schema", "public"},           {"table", table},   {"commit_timestamp", commit_timestamp()}, {"type", type},
        {"columns", columns_of(table)}, {"errors", nullptr}};
    if (type == "DELETE") {
        // Nobody can read a deleted row: the key is all that is told, to every subscriber
        // (a device ignores keys it does not hold).
        data["old_record"] = key;
        for (const auto &listener : listeners) {
            json ids = json::array();
            for (const auto &b : listener.bindings) {
                // A filter on a key column can still be applied; on any other column it cannot.
                if (!b.filter || !key.contains(b.filter->column) || realtime_filter::matches(*b.filter, key))
                    ids.push_back(b.id);
            }
            if (ids.empty())
                continue;
            m_hub.send(listener.connection, realtime_messages::change(listener.topic, ids, data).dump());
        }
        return;
    }
    if (type == "UPDATE")
        data["old_record"] = key;

    std::string where;
    pg::Params params;
    // A key {"id":7,"org":"a"} gives "id" = $1 and "org" = $2 with the parameters 7 and a. The
    // number is taken before the push, hence the + 1.
    for (const auto &[column, value] : key.items()) {
        where += (where.empty() ? "" : " and ") + pg::quote_ident(column) + " = $" + std::to_string(params.size() + 1);
        params.push_back(key_text(value));
    }
    const std::string sql = "select to_jsonb(t)::text from public." + pg::quote_ident(table) + " t where " + where;

    // One read per identity: many windows of one account cost one statement.
    std::map<std::pair<std::string, std::string>, std::optional<json>> rows;
    auto lease = m_pool.acquire();
    for (const auto &listener : listeners) {
        // The entry is made before the query and stays empty if no row comes back, so an identity
        // that may not see the row is not asked for again.
        auto [at, fresh] = rows.try_emplace({listener.role, listener.claims});
        if (fresh) {
            lease->exec("begin");
            // The last argument makes both settings local to the transaction: they end with the
            // commit, and the pooled connection carries no identity to its next user. That is why
            // begin has to come first.
            lease->exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                        {listener.role, listener.claims});
            const pg::Result r = lease->exec(sql, params);
            lease->exec("commit");
            // No row means that this identity may not read it or that it is gone by now; such
            // listeners are skipped.
            if (r.rows() == 1)
                at->second = json::parse(r.get(0, 0), nullptr, false);
        }
        const std::optional<json> &row = at->second;
        if (!row || !row->is_object())
            continue;
        json ids = json::array();
        for (const auto &b : listener.bindings) {
            if (!b.filter || realtime_filter::matches(*b.filter, *row))
                ids.push_back(b.id);
        }
        if (ids.empty())
            continue;
        // data is shared by all listeners, so the record goes into a copy: the next listener may
        // read the row differently.
        json event = data;
        event["record"] = *row;
        m_hub.send(listener.connection, realtime_messages::change(listener.topic, ids, event).dump());
    }
}
