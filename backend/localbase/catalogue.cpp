#include "catalogue.h"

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
    const auto cols = conn.exec("select c.relname, a.attname, format_type(a.atttypid, a.atttypmod) "
                                "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                "join pg_attribute a on a.attrelid = c.oid "
                                "where n.nspname = $1 and c.relkind in ('r', 'p', 'v') and a.attnum > 0 "
                                "and not a.attisdropped order by c.relname, a.attnum",
                                {schema});
    for (int r = 0; r < cols.rows(); ++r) {
        Table &t = m_tables[cols.get(r, 0)];
        t.name = cols.get(r, 0);
        t.columns.push_back({cols.get(r, 1), cols.get(r, 2)});
    }
    const auto keys = conn.exec("select c.relname, a.attname from pg_index i "
                                "join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace "
                                "join lateral unnest(i.indkey) with ordinality k(attnum, pos) on true "
                                "join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
                                "where n.nspname = $1 and i.indisprimary order by c.relname, k.pos",
                                {schema});
    for (int r = 0; r < keys.rows(); ++r) {
        auto it = m_tables.find(keys.get(r, 0));
        if (it != m_tables.end())
            it->second.primary_key.push_back(keys.get(r, 1));
    }
}

const Table *Catalogue::table(const std::string &name) const
{
    const auto it = m_tables.find(name);
    return it == m_tables.end() ? nullptr : &it->second;
}
