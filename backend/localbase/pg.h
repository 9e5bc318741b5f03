#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A small libpq layer: a bounded connection pool, results that free themselves, and
// statements that take every value as a bound text parameter.
namespace pg {

// A failed statement, with the fields PostgreSQL reported.
struct Error : std::runtime_error
{
    Error(std::string sqlstate_, std::string message_, std::string detail_, std::string hint_)
        : std::runtime_error(message_), sqlstate(std::move(sqlstate_)), message(std::move(message_)),
          detail(std::move(detail_)), hint(std::move(hint_))
    {}
    std::string sqlstate;
    std::string message;
    std::string detail;
    std::string hint;
};

class Result
{
public:
    explicit Result(PGresult *res) : m_res(res, &PQclear) {}
    int rows() const { return PQntuples(m_res.get()); }
    bool is_null(int row, int col) const { return PQgetisnull(m_res.get(), row, col) != 0; }
    std::string get(int row, int col) const { return PQgetvalue(m_res.get(), row, col); }
    // The value in place, without a copy (valid while the result lives).
    const char *data(int row, int col) const { return PQgetvalue(m_res.get(), row, col); }
    std::size_t length(int row, int col) const { return static_cast<std::size_t>(PQgetlength(m_res.get(), row, col)); }
    std::optional<std::string> opt(int row, int col) const
    {
        if (is_null(row, col))
            return std::nullopt;
        return get(row, col);
    }
    long long affected() const;

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> m_res;
};

using Params = std::vector<std::optional<std::string>>;

class Connection
{
public:
    explicit Connection(PGconn *conn) : m_conn(conn) {}
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement; throws pg::Error on failure.
    Result exec(const std::string &sql, const Params &params = {});
    // The same, freeing the parameters once they are sent: a large body is not held
    // twice while the database works on it.
    Result exec(const std::string &sql, Params &&params);
    bool healthy() const;
    bool in_transaction() const;
    // Whether a statement sent or received more than HEAVY_BYTES: the library keeps its
    // buffers as large as the largest message for the connection's life, so such a
    // connection is closed rather than kept idle in the pool.
    bool heavy() const { return m_heavy; }

    static constexpr std::size_t HEAVY_BYTES = 1024 * 1024;

private:
    Result run(const std::string &sql, const Params &params, Params *release);

    PGconn *m_conn;
    bool m_heavy = false;
};

class Pool;

// A connection borrowed from the pool for one request; a transaction left open is rolled
// back when it is returned, so a failed request never leaks state into the next one.
class Lease
{
public:
    Lease(Pool &pool, std::unique_ptr<Connection> conn) : m_pool(&pool), m_conn(std::move(conn)) {}
    Lease(Lease &&other) noexcept = default;
    ~Lease();
    Connection *operator->() { return m_conn.get(); }

private:
    Pool *m_pool;
    std::unique_ptr<Connection> m_conn;
};

// Connections are opened as requests need them, up to max_size, and closed again once
// they have been idle for idle_timeout beyond the first keep_idle: a burst of requests
// does not hold the database's connection slots after it is over.
class Pool
{
public:
    struct Limits
    {
        std::size_t max_size = 40;
        std::size_t keep_idle = 2;
        std::chrono::milliseconds idle_timeout{30000};
    };

    Pool(std::string conninfo, const Limits &limits);
    ~Pool();
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    // Waits for a free connection (opening a new one while below the limit). Throws
    // pg::Error with sqlstate "08006" when the database cannot be reached.
    Lease acquire();
    void release(std::unique_ptr<Connection> conn);
    // Connections open now, idle or lent out.
    std::size_t open_count();

private:
    using Clock = std::chrono::steady_clock;
    struct Idle
    {
        std::unique_ptr<Connection> conn;
        Clock::time_point since;
    };

    void close_idle_ones();

    std::string m_conninfo;
    Limits m_limits;
    std::size_t m_open = 0;
    std::vector<Idle> m_idle; // the most recently used last
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_reaper_wake;
    std::thread m_reaper;
};

// Double-quotes an identifier (names come from the catalogue; quoting keeps any of them safe).
std::string quote_ident(const std::string &name);

} // namespace pg
