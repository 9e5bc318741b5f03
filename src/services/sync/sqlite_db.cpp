/*
 * Wraps SQLite's C interface in owning objects that turn its error codes into SqliteError. A
 * Database opens the file and prepares Statements, which are bound, stepped and read by column. A
 * Transaction begins when constructed and rolls back when destroyed unless commit() went through.
 * The connection is opened without SQLite's mutex, so a Database and its Statements must not be
 * used from two threads at once.
 */
#include "sync/sqlite_db.h"

#include "log.h"

#include <QFile>

#include <sqlite3.h>

namespace sqlite {

namespace {

// The mask cuts an extended code to its primary one, which is_damage() compares with:
// SQLITE_CORRUPT_VTAB, 267, becomes 11, SQLITE_CORRUPT.
[[noreturn]] void fail(sqlite3 *db, int code, const char *doing)
{
    const char *why = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw SqliteError(std::string(doing) + ": " + (why ? why : "unknown error"), code & 0xff);
}

void check(sqlite3 *db, int code, const char *doing)
{
    if (code != SQLITE_OK)
        fail(db, code, doing);
}

// Made owner-only before SQLite opens it, so the rows are never readable by others,
// not even for a moment.
void create_private(const QString &path)
{
    QFile file(path);
    const QFile::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // ReadWrite keeps the contents of a file that exists. The second call narrows the permissions
    // of such a file, which opening it leaves alone.
    if (!file.open(QIODevice::ReadWrite, owner_only) || !file.setPermissions(owner_only))
        throw SqliteError("the database file could not be made: " + file.errorString().toStdString(), SQLITE_CANTOPEN);
}

} // namespace

bool SqliteError::is_damage() const
{
    return m_code == SQLITE_CORRUPT || m_code == SQLITE_NOTADB;
}

Database::Database(const QString &path, bool create)
{
    if (create)
        create_private(path);
    // Without SQLITE_OPEN_CREATE a missing file is an error, so only create_private() ever makes
    // one.
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still leaves a handle. Its message is copied before the close
        // frees it, and the close happens here because the destructor does not run when a
        // constructor throws.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError("the database could not be opened: " + why, code & 0xff);
    }
    // Waits up to five seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
}

Database::~Database()
{
    if (sqlite3_close_v2(m_db) != SQLITE_OK)
        qCWarning(lc_sync, "The replica did not close cleanly: %s", sqlite3_errmsg(m_db));
}

void Database::exec(const char *sql)
{
    char *message = nullptr;
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        // SQLite allocated the message, so it is copied and freed before the throw.
        const std::string why = message ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        throw SqliteError(why, code & 0xff);
    }
}

Statement Database::prepare(const QByteArray &sql)
{
    return Statement(m_db, sql);
}

QString Database::pragma(const char *name)
{
    // The name becomes part of the SQL unescaped, so pass only fixed names.
    Statement statement(m_db, QByteArray("pragma ") + name);
    return statement.step() ? statement.text(0) : QString();
}

qint64 Database::last_insert_id() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Statement::Statement(sqlite3 *db, const QByteArray &sql) : m_db(db)
{
    check(m_db, sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, nullptr), "preparing a statement");
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // Finalizing null does nothing, so the moved statement is finalized once, by its new owner.
    other.m_stmt = nullptr;
}

// Parameters count from 1, while the columns read after step() count from 0.
Statement &Statement::bind(int index, qint64 value)
{
    check(m_db, sqlite3_bind_int64(m_stmt, index, value), "binding a value");
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(m_db, sqlite3_bind_double(m_stmt, index, value), "binding a value");
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which die with this call. A null QString is
    // bound as empty text; NULL needs the optional overload or bind_null().
    check(m_db, sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT),
          "binding a value");
    return *this;
}

Statement &Statement::bind(int index, const std::optional<QString> &value)
{
    return value ? bind(index, *value) : bind_null(index);
}

Statement &Statement::bind(int index, const std::optional<qint64> &value)
{
    return value ? bind(index, *value) : bind_null(index);
}

Statement &Statement::bind_null(int index)
{
    check(m_db, sqlite3_bind_null(m_stmt, index), "binding a value");
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(m_stmt);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(m_db, code, "running a statement");
}

void Statement::run()
{
    while (step()) {
    }
    // Leaves the statement ready to be bound and run again.
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // A reset alone keeps the old values; cleared, a parameter not bound again is NULL.
    sqlite3_clear_bindings(m_stmt);
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    // The text is fetched before its length, as the fetch may convert the value and so change the
    // byte count.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

std::optional<QString> Statement::optional_text(int column) const
{
    if (is_null(column))
        return std::nullopt;
    return text(column);
}

std::optional<qint64> Statement::optional_integer(int column) const
{
    // Tested first, because integer() gives 0 for NULL.
    if (is_null(column))
        return std::nullopt;
    return integer(column);
}

bool Statement::is_null(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Transaction::Transaction(Database &db) : m_db(db)
{
    // Takes the write lock at once, so a busy database fails here and not halfway through the
    // changes.
    m_db.exec("begin immediate");
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_db.exec("rollback");
    } catch (const SqliteError &error) {
        // SQLite has rolled the transaction back itself after some failures.
        qCInfo(lc_sync, "Rolling back the replica's transaction: %s", error.what());
    }
}

void Transaction::commit()
{
    m_db.exec("commit");
    // Set only after the commit succeeded: if it throws, the destructor still rolls back.
    m_done = true;
}

} // namespace sqlite
