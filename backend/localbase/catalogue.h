#pragma once

#include "pg.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The tables and columns of the exposed schema, read from the database catalogue at
// start: tables with row-level security and views with security_invoker, nothing else.
// Every identifier that reaches SQL is looked up here first: a request naming anything
// else is refused before any statement is built.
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

    const Column *column(const std::string &name) const;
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

private:
    std::string m_schema;
    std::vector<std::string> m_hidden;
    std::map<std::string, Table> m_tables;
};
