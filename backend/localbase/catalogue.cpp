/*
 * Reads the served relations of one schema from PostgreSQL's system tables and answers lookups by
 * name. load sorts the relations by the EXPOSED condition: those failing it go to the hidden list
 * by name, the others become Table entries with their columns, and primary keys are added last to
 * entries that exist by then. Lookups hand out pointers into the stored map, so a later load makes
 * earlier pointers invalid.
 */
#include "catalogue.h"

namespace {

// A relation (alias c) that enforces row-level rules on its own.
const std::string EXPOSED =
    "((c.relkind in ('r', 'p') and c.relrowsecurity) or (c.relkind = 'v' and exists (select 1 from "
    "pg_options_to_table(c.reloptions) o where o.option_name = 'security_invoker' and o.option_value::boolean)))";

} // namespace

// Exact, case-sensitive match by linear scan; null means the table has no such column, and the
// pointer lives as long as the table.
const Column *Table::column(const std::string &col) const
{
    for (const auto &c : columns)
        if (c.name == col)
            return &c;
    return nullptr;
}

void Catalogue::load(pg::Connection &conn, const std::string &schema)
{
    m_schema = schema;
    m_tables.clear();
    // Only relations that keep rows apart by themselves are served: tables with row-level
    // security and views that run as the caller (security_invoker). A table whose
    // migration forgot its policies stays unreachable instead of open to every key.
    m_hidden.clear();
    const auto hidden =
        conn.exec(std::string("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                              "where n.nspname = $1 and c.relkind in ('r', 'p', 'v') and not ") +
                      EXPOSED + " order by c.relname",
                  {schema});
    for (int r = 0; r < hidden.rows(); ++r)
        m_hidden.push_back(hidden.get(r, 0));
    const auto cols = conn.exec(std::string("select c.relname, a.attname, format_type(a.atttypid, a.atttypmod) "
                                            "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                            "join pg_attribute a on a.attrelid = c.oid "
                                            "where n.nspname = $1 and c.relkind in ('r', 'p', 'v') and ") +
                                    EXPOSED + " and a.attnum > 0 and not a.attisdropped order by c.relname, a.attnum",
                                {schema});
    for (int r = 0; r < cols.rows(); ++r) {
        // The first column row of a relation creates its entry and later rows extend it. Ordering
        // by attnum keeps the columns in the order of the table; attnum > 0 leaves out system
        // columns such as ctid.
        Table &t = m_tables[cols.get(r, 0)];
        t.name = cols.get(r, 0);
        t.columns.push_back({cols.get(r, 1), cols.get(r, 2)});
    }
    // unnest with ordinality keeps the position within the index, so a key declared as (b, a) is
    // stored as b, a even if the table lists a first.
    const auto keys = conn.exec("select c.relname, a.attname from pg_index i "
                                "join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace "
                                "join lateral unnest(i.indkey) with ordinality k(attnum, pos) on true "
                                "join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
                                "where n.nspname = $1 and i.indisprimary order by c.relname, k.pos",
                                {schema});
    for (int r = 0; r < keys.rows(); ++r) {
        auto it = m_tables.find(keys.get(r, 0));
        // The key query does not filter by EXPOSED, so hidden tables turn up here too. find,
        // unlike operator[], does not create an entry that would make them served.
        if (it != m_tables.end())
            it->second.primary_key.push_back(keys.get(r, 1));
    }
}

const Table *Catalogue::table(const std::string &name) const
{
    const auto it = m_tables.find(name);
    return it == m_tables.end() ? nullptr : &it->second;
}
