#pragma once

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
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
    bool healthy() const;
    bool in_transaction() const;

private:
    PGconn *m_conn;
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

class Pool
{
public:
    Pool(std::string conninfo, std::size_t max_size);
    ~Pool();
    // Waits for a free connection (opening a new one while below the limit). Throws
    // pg::Error with sqlstate "08006" when the database cannot be reached.
    Lease acquire();
    void release(std::unique_ptr<Connection> conn);

private:
    std::string m_conninfo;
    std::size_t m_max;
    std::size_t m_open = 0;
    std::vector<std::unique_ptr<Connection>> m_idle;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// Double-quotes an identifier (names come from the catalogue; quoting keeps any of them safe).
std::string quote_ident(const std::string &name);

} // namespace pg
