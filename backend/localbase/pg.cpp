/*
 * Runs statements with bound parameters over libpq and lends connections from a bounded pool. A
 * caller takes a Lease from acquire() and runs exec() through it; the Lease's destructor rolls
 * back an open transaction, then release() keeps or closes the connection. m_mutex guards the idle
 * list and m_open, which also counts connections lent out or still being opened. A background
 * thread trims idle connections until the pool's destructor joins it. A Lease points back to its
 * pool and must not outlive it.
 */
#include "pg.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace pg {

namespace {

// libpq returns null for a field that is absent, and a std::string must not be built from null.
std::string field(const PGresult *res, int code)
{
    const char *v = PQresultErrorField(res, code);
    return v ? v : "";
}

} // namespace

long long Result::affected() const
{
    // The count arrives as text and is empty for commands that have none, which then report 0.
    const char *n = PQcmdTuples(m_res.get());
    return (n && *n) ? std::atoll(n) : 0;
}

Connection::~Connection()
{
    PQfinish(m_conn);
}

bool Connection::healthy() const
{
    return PQstatus(m_conn) == CONNECTION_OK;
}

bool Connection::in_transaction() const
{
    // Anything but idle counts, including a failed transaction block that still needs its
    // rollback.
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

Result Connection::exec(const std::string &sql, const Params &params)
{
    return run(sql, params, nullptr);
}

Result Connection::exec(const std::string &sql, Params &&params)
{
    // The same vector goes in twice: once to read the values from, once as the one to empty after
    // sending.
    return run(sql, params, &params);
}

Result Connection::run(const std::string &sql, const Params &params, Params *release)
{
    // These pointers lead into params, which must stay untouched until the send returns. An empty
    // optional becomes a null pointer, which libpq sends as SQL NULL.
    std::vector<const char *> values;
    values.reserve(params.size());
    std::size_t bytes = sql.size();
    for (const auto &p : params) {
        values.push_back(p ? p->c_str() : nullptr);
        bytes += p ? p->size() : 0;
    }
    const auto failure = [this](const PGresult *raw) {
        std::string state = raw ? field(raw, PG_DIAG_SQLSTATE) : "";
        std::string message = raw ? field(raw, PG_DIAG_MESSAGE_PRIMARY) : "";
        if (message.empty())
            message = PQerrorMessage(m_conn);
        // A failure without a server report has no SQLSTATE, so the connection's state picks one:
        // internal error while it is up, connection failure once it is down.
        if (state.empty())
            state = healthy() ? "XX000" : "08006";
        return Error(state, message, raw ? field(raw, PG_DIAG_MESSAGE_DETAIL) : "",
                     raw ? field(raw, PG_DIAG_MESSAGE_HINT) : "");
    };
    m_heavy = m_heavy || bytes > HEAVY_BYTES;
    if (!PQsendQueryParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0))
        throw failure(nullptr);
    // The statement is sent whole (a blocking connection flushes before returning).
    if (release)
        Params().swap(*release);
    PGresult *last = nullptr;
    // libpq takes no new command until PQgetResult has returned null, so the loop drains it and
    // keeps the last result.
    while (PGresult *next = PQgetResult(m_conn)) {
        if (last)
            PQclear(last);
        last = next;
    }
    // Owns the result from here on, so the throw below frees it too.
    Result res(last);
    const auto status = PQresultStatus(last);
    if (!last || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK))
        throw failure(last);
    if (!m_heavy) {
        std::size_t received = 0;
        for (int row = 0; row < res.rows() && received <= HEAVY_BYTES; ++row)
            for (int col = 0; col < PQnfields(last); ++col)
                received += static_cast<std::size_t>(PQgetlength(last, row, col));
        m_heavy = received > HEAVY_BYTES;
    }
    return res;
}

Lease::~Lease()
{
    if (!m_conn)
        return;
    if (m_conn->healthy() && m_conn->in_transaction()) {
        try {
            m_conn->exec("rollback");
        } catch (const std::exception &e) {
            // release() then drops the connection rather than hand a half-finished
            // transaction to the next request.
            std::cerr << "localbase: rolling back a released connection failed: " << e.what() << "\n";
        }
    }
    m_pool->release(std::move(m_conn));
}

Pool::Pool(std::string conninfo, const Limits &limits) : m_conninfo(std::move(conninfo)), m_limits(limits)
{
    m_reaper = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            // A 30000 ms idle timeout gives a check every 7500 ms; the floor of 100 ms stops tiny
            // timeouts from spinning. The mutex is held again when the wait returns, as
            // close_idle_ones() needs.
            m_reaper_wake.wait_for(lock, std::max(m_limits.idle_timeout / 4, std::chrono::milliseconds(100)));
            close_idle_ones();
        }
    });
}

Pool::~Pool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_reaper_wake.notify_all();
    m_reaper.join();
}

void Pool::close_idle_ones()
{
    // The oldest idle ones go first; the ones used last stay warm for the next requests.
    const auto now = Clock::now();
    std::size_t closing = 0;
    // The list is ordered by since, so the first entry that is too young ends the scan. With five
    // idle and keep_idle 2, at most three are closed.
    while (closing < m_idle.size() && m_idle.size() - closing > m_limits.keep_idle &&
           now - m_idle[closing].since >= m_limits.idle_timeout)
        ++closing;
    if (closing == 0)
        return;
    m_idle.erase(m_idle.begin(), m_idle.begin() + static_cast<std::ptrdiff_t>(closing));
    m_open -= closing;
    m_cv.notify_all();
}

std::size_t Pool::open_count()
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

Lease Pool::acquire()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_idle.empty()) {
            auto conn = std::move(m_idle.back().conn);
            m_idle.pop_back();
            if (conn->healthy())
                return Lease(*this, std::move(conn));
            --m_open;
        }
        if (m_open < m_limits.max_size) {
            // The slot is taken before unlocking, so callers connecting at the same time cannot
            // exceed max_size together; a failed connect gives it back.
            ++m_open;
            lock.unlock();
            PGconn *raw = PQconnectdb(m_conninfo.c_str());
            if (PQstatus(raw) != CONNECTION_OK) {
                std::string msg = PQerrorMessage(raw);
                PQfinish(raw);
                lock.lock();
                --m_open;
                m_cv.notify_one();
                throw Error("08006", "Database connection error: " + msg, "", "");
            }
            return Lease(*this, std::make_unique<Connection>(raw));
        }
        if (m_cv.wait_for(lock, std::chrono::seconds(20)) == std::cv_status::timeout && m_idle.empty() &&
            m_open >= m_limits.max_size)
            throw Error("08006", "Database connection pool exhausted", "", "");
    }
}

void Pool::release(std::unique_ptr<Connection> conn)
{
    std::unique_ptr<Connection> closing;
    {
        std::lock_guard lock(m_mutex);
        if (conn->healthy() && !conn->in_transaction() && !conn->heavy()) {
            m_idle.push_back({std::move(conn), Clock::now()});
        } else {
            closing = std::move(conn);
            --m_open;
        }
        // Both outcomes help a waiter: an idle connection to take, or a free slot to open one.
        m_cv.notify_one();
    }
    // Closed outside the lock: the other requests need not wait for it.
}

std::string quote_ident(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace pg
