#pragma once

#include <QString>

#include <vector>

namespace sqlite {
class Database;
}

// The tables of the replica: the rows of the signed-in user's data as the store holds
// them, with the backend's table and column names, and the outbox. The format's version
// is the database's user_version.
namespace replica_schema {

// Raised with every change to the tables; each older version has an upgrade step.
inline constexpr int FORMAT_VERSION = 5;

enum class Type { Integer, Real, Text, Flag };

struct Column
{
    const char *name;
    Type type;
};

// A table of rows. Rows added on the device are named by `id` (negative until the
// backend confirms them); tables without an id are named by their natural key.
struct Table
{
    const char *name;
    std::vector<const char *> key; // the columns that name a row locally
    std::vector<Column> columns;   // every column a change may set (the key's included)
    bool has_id = false;           // rows have a server id (and a client key)
};

// The tables changes apply to.
const std::vector<Table> &tables();
// The table of that name, or null.
const Table *table(const QString &name);
const Column *column(const Table &table, const QString &name);

// A column holding the id of a row of another table (an item's topic).
struct Reference
{
    const char *table;
    const char *column;
    const char *parent;
};
const std::vector<Reference> &references();

// Makes the tables of the current format in an empty database.
void create(sqlite::Database &db);
// Indexes that do not change the format: made where missing, at every opening.
void create_indexes(sqlite::Database &db);
// Brings a database of an older format (from >= 1) to the current one, its rows and
// outbox kept. Runs inside the caller's transaction.
void upgrade(sqlite::Database &db, int from);

} // namespace replica_schema
