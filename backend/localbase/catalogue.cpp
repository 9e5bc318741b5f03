/*
 * Reads one PostgreSQL schema from the system catalogues into memory and answers lookups from that
 * copy. load() comes first: it builds the table map, adds primary keys, then has load_keys() add
 * unique and foreign keys and load_functions() add the functions. Key rows are matched against the
 * finished table map, so tables must be read before keys. Foreign keys point at the map's tables
 * and their column vectors, which therefore must stay unchanged afterwards. Lookups also return
 * pointers into this storage, so a further load() invalidates what they gave out.
 */
#include "catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// A relation (alias c) that enforces row-level rules on its own.
const std::string EXPOSED =
    "((c.relkind in ('r', 'p') and c.relrowsecurity) or (c.relkind = 'v' and exists (select 1 from "
    "pg_options_to_table(c.reloptions) o where o.option_name = 'security_invoker' and o.option_value::boolean)))";

// Parses the text of a json_agg() of names, such as ["a","b"], keeping its order, since foreign
// key columns are paired by position. Text that is not JSON, or an element that is not a string,
// throws.
std::vector<std::string> names_of(const std::string &json_array)
{
    std::vector<std::string> names;
    for (const auto &name : nlohmann::json::parse(json_array))
        names.push_back(name.get<std::string>());
    return names;
}

// All or nothing: one unknown name gives an empty vector, which load_keys() takes as a reason to
// drop the foreign key. Otherwise the pointers follow the order of the names.
std::vector<const Column *> columns_of(const Table &table, const std::vector<std::string> &names)
{
    std::vector<const Column *> columns;
    for (const auto &name : names) {
        const Column *c = table.column(name);
        if (!c)
            return {};
        columns.push_back(c);
    }
    return columns;
}

} // namespace

// True when some unique key lies wholly within the given columns, in whatever order they come.
// With a unique key (id), the columns (name, id) pass and (name) alone does not; a table without
// unique keys always gives false.
bool Table::is_unique(const std::vector<const Column *> &cols) const
{
    std::vector<std::string> names;
    for (const Column *c : cols)
        names.push_back(c->name);
    std::sort(names.begin(), names.end());
    // Each key is copied because std::includes needs both ranges sorted, while the stored key
    // keeps its index order.
    for (auto key : unique_keys) {
        std::sort(key.begin(), key.end());
        // Unique on a subset of the columns: unique on all of them.
        if (std::includes(names.begin(), names.end(), key.begin(), key.end()))
            return true;
    }
    return false;
}

// Exact, case-sensitive match; nullptr when the table has no such column.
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
    // The same relation kinds as the next query with the condition negated, so each table or view
    // lands in one list or the other. Other kinds, such as materialized views, are in neither.
    const auto hidden =
        conn.exec(std::string("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                              "where n.nspname = $1 and c.relkind in ('r', 'p', 'v') and not ") +
                      EXPOSED + " order by c.relname",
                  {schema});
    for (int r = 0; r < hidden.rows(); ++r)
        m_hidden.push_back(hidden.get(r, 0));
    // Positive attnum leaves out system columns, and attisdropped those that were dropped but keep
    // their catalogue row. Sorting by attnum gives the columns in table order.
    const auto cols = conn.exec(std::string("select c.relname, a.attname, format_type(a.atttypid, a.atttypmod) "
                                            "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                            "join pg_attribute a on a.attrelid = c.oid "
                                            "where n.nspname = $1 and c.relkind in ('r', 'p', 'v') and ") +
                                    EXPOSED + " and a.attnum > 0 and not a.attisdropped order by c.relname, a.attnum",
                                {schema});
    for (int r = 0; r < cols.rows(); ++r) {
        // The first row of a relation creates its entry and later rows append to it.
        Table &t = m_tables[cols.get(r, 0)];
        t.name = cols.get(r, 0);
        t.columns.push_back({cols.get(r, 1), cols.get(r, 2)});
    }
    // The ordinality keeps the key's own column order: a primary key (b, a) is stored as b, a even
    // if the table declares a first.
    const auto keys = conn.exec("select c.relname, a.attname from pg_index i "
                                "join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace "
                                "join lateral unnest(i.indkey) with ordinality k(attnum, pos) on true "
                                "join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
                                "where n.nspname = $1 and i.indisprimary order by c.relname, k.pos",
                                {schema});
    for (int r = 0; r < keys.rows(); ++r) {
        // This query also returns tables that are not served. Looking them up with find() skips
        // them, where operator[] would add them to the map and make them reachable.
        auto it = m_tables.find(keys.get(r, 0));
        if (it != m_tables.end())
            it->second.primary_key.push_back(keys.get(r, 1));
    }
    load_keys(conn);
    load_functions(conn);
}

void Catalogue::load_keys(pg::Connection &conn)
{
    // Partial indexes (indpred) and expression indexes (indexprs) are left out, as neither proves
    // that plain column values are unique over the whole table. Grouping by index gives one row
    // per key.
    const auto unique = conn.exec("select c.relname, json_agg(a.attname order by k.pos)::text from pg_index i "
                                  "join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace "
                                  "join lateral unnest(i.indkey) with ordinality k(attnum, pos) on true "
                                  "join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
                                  "where n.nspname = $1 and i.indisunique and i.indpred is null and i.indexprs is null "
                                  "group by c.relname, i.indexrelid",
                                  {m_schema});
    for (int r = 0; r < unique.rows(); ++r) {
        if (auto it = m_tables.find(unique.get(r, 0)); it != m_tables.end())
            it->second.unique_keys.push_back(names_of(unique.get(r, 1)));
    }

    // Subquery listing one side's columns in constraint order; %K stands for the column number
    // array and %R for the relation those numbers belong to.
    const std::string key_columns =
        "(select json_agg(a.attname order by k.pos) from unnest(con.%K) with ordinality "
        "k(attnum, pos) join pg_attribute a on a.attrelid = con.%R and a.attnum = k.attnum)";
    auto columns_sql = [&](const char *key, const char *rel) {
        std::string sql = key_columns;
        sql.replace(sql.find("%K"), 2, key);
        sql.replace(sql.find("%R"), 2, rel);
        return sql;
    };
    // For a foreign key (org, usr) referencing (org_id, id), the two lists come back as
    // ["org","usr"] and ["org_id","id"], so org pairs with org_id by position.
    const auto foreign = conn.exec("select con.conname, rel.relname, " + columns_sql("conkey", "conrelid") +
                                       "::text, frel.relname, " + columns_sql("confkey", "confrelid") +
                                       "::text from pg_constraint con "
                                       "join pg_class rel on rel.oid = con.conrelid "
                                       "join pg_namespace n on n.oid = rel.relnamespace "
                                       "join pg_class frel on frel.oid = con.confrelid "
                                       "join pg_namespace fn on fn.oid = frel.relnamespace "
                                       "where con.contype = 'f' and n.nspname = $1 and fn.nspname = $1 "
                                       "order by con.conname",
                                   {m_schema});
    m_relationships.clear();
    for (int r = 0; r < foreign.rows(); ++r) {
        const Table *from = table(foreign.get(r, 1));
        const Table *to = table(foreign.get(r, 3));
        if (!from || !to)
            continue; // one side is not served
        Relationship rel{foreign.get(r, 0), from, columns_of(*from, names_of(foreign.get(r, 2))), to,
                         columns_of(*to, names_of(foreign.get(r, 4)))};
        // Sides that are empty or differ in length cannot be paired column by column, so such a
        // key is not kept.
        if (!rel.from_columns.empty() && rel.from_columns.size() == rel.to_columns.size())
            m_relationships.push_back(std::move(rel));
    }
}

void Catalogue::load_functions(pg::Connection &conn)
{
    m_functions.clear();
    // proallargtypes, proargmodes and proargnames are null when a function has only input
    // arguments or no names, hence the fallbacks to proargtypes, 'i' and ''. prokind 'f' leaves
    // out procedures, aggregates and window functions.
    const auto found = conn.exec(
        "select p.proname, p.proretset, t.typname = 'void', format_type(p.prorettype, null), t.typtype = 'c', "
        "t.typrelid, p.pronargdefaults, coalesce((select json_agg(json_build_object("
        "'name', coalesce(p.proargnames[a.n], ''), 'type', format_type(a.t, null), "
        "'mode', coalesce(p.proargmodes[a.n]::text, 'i'), 'array', at.typcategory = 'A', "
        "'json', at.typname in ('json', 'jsonb')) order by a.n) "
        "from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality a(t, n) "
        "join pg_type at on at.oid = a.t), '[]')::text "
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type t on t.oid = p.prorettype "
        "where n.nspname = $1 and p.prokind = 'f' and t.typname not in ('trigger', 'event_trigger') "
        "order by p.proname, p.oid",
        {m_schema});
    for (int r = 0; r < found.rows(); ++r) {
        Function f;
        f.name = found.get(r, 0);
        f.returns_set = found.get(r, 1) == "t";
        f.returns_void = found.get(r, 2) == "t";
        f.return_type = found.get(r, 3);
        f.result.name = f.name;
        std::vector<Function::Argument> outputs;
        for (const auto &arg : nlohmann::json::parse(found.get(r, 7))) {
            Function::Argument a{arg["name"], arg["type"], false, arg["array"], arg["json"]};
            const std::string mode = arg["mode"];
            // Modes: i is input, o output, b both, v variadic, t a RETURNS TABLE column. An
            // argument of mode b goes into both lists.
            if (mode == "i" || mode == "b" || mode == "v")
                f.arguments.push_back(a);
            if (mode == "o" || mode == "b" || mode == "t")
                outputs.push_back(a);
        }
        const int defaults = std::stoi(found.get(r, 6));
        // PostgreSQL allows defaults only on the last input arguments, so they are marked from the
        // end: with 3 arguments and 2 defaults, indices 2 and 1 are marked and 0 stays required.
        for (int i = 0; i < defaults && i < static_cast<int>(f.arguments.size()); ++i)
            f.arguments[f.arguments.size() - 1 - static_cast<std::size_t>(i)].has_default = true;
        if (found.get(r, 4) == "t") {
            // A composite type keeps its columns in pg_attribute under typrelid, just as a table
            // does.
            const auto cols = conn.exec("select attname, format_type(atttypid, atttypmod) from pg_attribute "
                                        "where attrelid = $1::oid and attnum > 0 and not attisdropped order by attnum",
                                        {found.get(r, 5)});
            for (int c = 0; c < cols.rows(); ++c)
                f.result.columns.push_back({cols.get(c, 0), cols.get(c, 1)});
            f.returns_rows = true;
        } else if (f.return_type == "record" && !outputs.empty()) {
            // RETURNS TABLE or several OUT arguments. A single one makes the function return that
            // argument's own type instead of record, so it stays a plain value.
            for (const auto &out : outputs)
                f.result.columns.push_back({out.name, out.type});
            f.returns_rows = true;
        }
        // The pair builds its key before its value, so the name is copied before f is moved from.
        // Overloads keep the query's oid order.
        m_functions.emplace(f.name, std::move(f));
    }
}

// Tables are compared by address, so both must come from table() on this catalogue; a copy matches
// nothing. Two tables may share several foreign keys, and one from a table to itself is found
// once, with a and b the same.
std::vector<const Relationship *> Catalogue::relationships(const Table &a, const Table &b) const
{
    std::vector<const Relationship *> found;
    for (const auto &rel : m_relationships) {
        if ((rel.from == &a && rel.to == &b) || (rel.from == &b && rel.to == &a))
            found.push_back(&rel);
    }
    return found;
}

// An unknown name gives an empty vector.
std::vector<const Function *> Catalogue::functions(const std::string &name) const
{
    std::vector<const Function *> found;
    const auto [begin, end] = m_functions.equal_range(name);
    for (auto it = begin; it != end; ++it)
        found.push_back(&it->second);
    return found;
}

// nullptr for an unknown name and equally for a relation listed in m_hidden, so callers cannot
// tell the two apart here.
const Table *Catalogue::table(const std::string &name) const
{
    const auto it = m_tables.find(name);
    return it == m_tables.end() ? nullptr : &it->second;
}
