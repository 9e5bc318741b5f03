#pragma once

#include "pg.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The tables, columns, foreign keys and functions of the exposed schema, read from the
// database catalogue at start: tables with row-level security and views with
// security_invoker, nothing else. Every identifier that reaches SQL is looked up here
// first: a request naming anything else is refused before any statement is built.
struct Column
{
    std::string name;
    std::string type; // format_type(), e.g. "bigint", "timestamp with time zone"
};

struct Table
{
    std::string name;
    std::vector<Column> columns;
    std::vector<std::string> primary_key;
    // Column sets with a unique index or constraint (the primary key among them).
    std::vector<std::vector<std::string>> unique_keys;

    const Column *column(const std::string &name) const;
    bool is_unique(const std::vector<const Column *> &columns) const;
};

// A foreign key between two served tables: `from` holds the referencing columns.
struct Relationship
{
    std::string name; // the constraint's name
    const Table *from = nullptr;
    std::vector<const Column *> from_columns;
    const Table *to = nullptr;
    std::vector<const Column *> to_columns;
};

// A function of the exposed schema, callable through /rest/v1/rpc/<name> (the database
// decides at the call whether the caller may execute it).
struct Function
{
    struct Argument
    {
        std::string name;
        std::string type;
        bool has_default = false;
        bool is_array = false;
        bool is_json = false;
    };
    std::string name;
    std::vector<Argument> arguments; // the input arguments, in order
    std::string return_type;
    bool returns_set = false;
    bool returns_void = false;
    // Rows with columns (a composite type, RETURNS TABLE or OUT arguments) rather than
    // plain values; their columns are in `result`.
    bool returns_rows = false;
    Table result;
};

class Catalogue
{
public:
    void load(pg::Connection &conn, const std::string &schema);
    const Table *table(const std::string &name) const;
    const std::string &schema() const { return m_schema; }
    std::size_t size() const { return m_tables.size(); }
    // The schema's tables and views left out for lacking row-level security.
    const std::vector<std::string> &hidden() const { return m_hidden; }
    // The foreign keys between `a` and `b`, in either direction.
    std::vector<const Relationship *> relationships(const Table &a, const Table &b) const;
    // The functions of that name (several when it is overloaded).
    std::vector<const Function *> functions(const std::string &name) const;

private:
    void load_keys(pg::Connection &conn);
    void load_functions(pg::Connection &conn);

    std::string m_schema;
    std::vector<std::string> m_hidden;
    std::map<std::string, Table> m_tables;
    std::vector<Relationship> m_relationships;
    std::multimap<std::string, Function> m_functions;
};
