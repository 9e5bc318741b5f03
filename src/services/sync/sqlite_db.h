#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over the SQLite C library for the replica: one connection, prepared
// statements with bound values, and transactions that roll back unless committed. Every
// failure throws SqliteError with SQLite's own words and its result code. A connection
// is used by one thread at a time.
namespace sqlite {

class SqliteError : public std::runtime_error
{
public:
    SqliteError(const std::string &message, int code) : std::runtime_error(message), m_code(code) {}
    // SQLite's primary result code (SQLITE_CORRUPT, SQLITE_NOTADB, ...).
    int code() const { return m_code; }
    // The file is damaged or not a database at all.
    bool is_damage() const;

private:
    int m_code;
};

class Statement;

class Database
{
public:
    // Opens (creating when `create`) the database file. The file is made owner-only
    // before SQLite writes to it; its journal files take the file's permissions.
    Database(const QString &path, bool create);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void exec(const char *sql);
    Statement prepare(const QByteArray &sql);
    // A pragma's single value (user_version, quick_check, journal_mode).
    QString pragma(const char *name);
    qint64 last_insert_id() const;
    int changes() const;

    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

class Statement
{
public:
    Statement(sqlite3 *db, const QByteArray &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;

    // Parameters count from 1, as in SQL's ?1.
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
    Statement &bind(int index, bool value) { return bind(index, static_cast<qint64>(value ? 1 : 0)); }
    Statement &bind(int index, double value);
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const std::optional<QString> &value);
    Statement &bind(int index, const std::optional<qint64> &value);
    Statement &bind_null(int index);

    // Whether a row is there to read; false once the statement is done.
    bool step();
    // Runs a statement that returns no rows, then makes it ready to run again.
    void run();
    void reset();

    // Columns count from 0.
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    std::optional<QString> optional_text(int column) const;
    std::optional<qint64> optional_integer(int column) const;
    bool is_null(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless commit() ran.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace sqlite
