/*
 * Runs PostgreSQL statements over libpq and shares a bounded set of connections between threads. A
 * caller gets a Lease from Pool::acquire and runs statements through it, and a failure comes out
 * as pg::Error with a SQLSTATE. A destroyed Lease rolls back an open transaction and passes its
 * connection to Pool::release, which keeps it or drops it. m_mutex guards m_idle and m_open, and
 * m_open counts idle, leased and still connecting connections together.
 */
#include "pg.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace pg {

namespace {

std::string field(const PGresult *res, int code)
{
    const char *v = PQresultErrorField(res, code);
    return v ? v : "";
}

} // namespace

long long Result::affected() const
{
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
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

Result Connection::exec(const std::string &sql, const Params &params)
{
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    // An empty optional is sent as SQL NULL. The pointers lead into params, which stays alive for
    // this blocking call, and the final 0 asks for results in text form.
    PGresult *raw =
        PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    Result res(raw);
    const auto status = PQresultStatus(raw);
    if (!raw || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)) {
        std::string state = raw ? field(raw, PG_DIAG_SQLSTATE) : "";
        std::string message = raw ? field(raw, PG_DIAG_MESSAGE_PRIMARY) : "";
        if (message.empty())
            message = PQerrorMessage(m_conn);
        // With no SQLSTATE reported, the connection's state decides: XX000 while it still works,
        // 08006 once it is lost.
        if (state.empty())
            state = healthy() ? "XX000" : "08006";
        throw Error(state, message, raw ? field(raw, PG_DIAG_MESSAGE_DETAIL) : "",
                    raw ? field(raw, PG_DIAG_MESSAGE_HINT) : "");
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

Pool::Pool(std::string conninfo, std::size_t max_size) : m_conninfo(std::move(conninfo)), m_max(max_size) {}

Pool::~Pool() = default;

Lease Pool::acquire()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_idle.empty()) {
            auto conn = std::move(m_idle.back());
            m_idle.pop_back();
            if (conn->healthy())
                return Lease(*this, std::move(conn));
            --m_open;
        }
        if (m_open < m_max) {
            // The slot is counted before unlocking, so threads arriving during the slow connect
            // cannot push the total past m_max. A failed connect gives the slot back and wakes a
            // waiter.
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
        // A timeout is an error only if nothing is idle and no slot is free. Each pass through the
        // loop waits a fresh 20 seconds.
        if (m_cv.wait_for(lock, std::chrono::seconds(20)) == std::cv_status::timeout && m_idle.empty() &&
            m_open >= m_max)
            throw Error("08006", "Database connection pool exhausted", "", "");
    }
}

void Pool::release(std::unique_ptr<Connection> conn)
{
    std::lock_guard lock(m_mutex);
    if (conn->healthy() && !conn->in_transaction())
        m_idle.push_back(std::move(conn));
    else
        --m_open;
    // Needed in both cases, since a dropped connection frees a slot in which the waiter can open a
    // new one.
    m_cv.notify_one();
}

// An inner quote is doubled, so a"b becomes "a""b".
std::string quote_ident(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace pg
