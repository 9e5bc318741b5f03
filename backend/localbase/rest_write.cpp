/*
 * Builds one SQL statement per insert, update or delete. Each puts the write in a with clause and
 * ends in finish, which shapes the returned rows with the select list or only counts them.
 * PostgreSQL itself turns the JSON body into rows of the table's type; the code here works from
 * the scanned keys, which payload_columns narrows to real columns. body_param is spliced into the
 * text as is, so it must refer to the parameter list the Builder fills.
 */
#include "rest_write.h"

#include <algorithm>

namespace rest_write {

using rest_query::Prefer;
using rest_query::Query;
using rest_query::RestError;

namespace {

std::string names(const std::vector<const Column *> &cols, const std::string &prefix = {})
{
    std::string out;
    for (const Column *c : cols)
        out += (out.empty() ? "" : ", ") + prefix + pg::quote_ident(c->name);
    return out;
}

// What the statement answers: the written rows shaped by the select list, or only their count.
std::string finish(rest_sql::Builder &b, const Query &q, const std::string &ctes, const std::string &written,
                   bool representation)
{
    // The same three positions as in rest_sql::aggregate, so both kinds of answer can be read
    // alike.
    if (!representation)
        return ctes + " select null::text, count(*), null::text from (" + written + ") as _r";
    // The written rows in the order asked for (no page: every written row is answered).
    rest_query::Level ordered;
    ordered.order = q.root.order;
    // Reads the written rows from the with clause, because the outer query does not see that
    // clause's changes in the table itself. The bare _t cannot clash with Builder::alias, whose
    // names carry a number.
    return ctes + " " +
           rest_sql::aggregate("select " + b.select_list(q.root, "_t") + " from (" + written + ") as _t" +
                               b.order_and_page(ordered, "_t"));
}

std::string on_conflict(const Table &table, const Query &q, const Prefer &prefer,
                        const std::vector<const Column *> &cols)
{
    if (prefer.resolution == Prefer::Resolution::None)
        return {};
    std::vector<const Column *> target = q.on_conflict;
    if (target.empty())
        for (const auto &name : table.primary_key)
            target.push_back(table.column(name));
    if (target.empty())
        throw RestError(400, "PGRST100", "\"failed to parse on_conflict\"",
                        std::string("the table has no primary key; name the conflict columns"));
    std::string sql = " on conflict (" + names(target) + ")";
    // "do update" needs at least one assignment, so without columns only "do nothing" is possible.
    // Rows it skips are not returned, and finish neither counts nor shows them.
    if (prefer.resolution == Prefer::Resolution::IgnoreDuplicates || cols.empty())
        return sql + " do nothing";
    std::string sets;
    for (const Column *c : cols)
        sets += (sets.empty() ? "" : ", ") + pg::quote_ident(c->name) + " = excluded." + pg::quote_ident(c->name);
    return sql + " do update set " + sets;
}

} // namespace

// Keys that name no column, or that fall outside a given q.columns, are dropped without an error.
// q.columns is matched by address, so its pointers must come from this same Table.
std::vector<const Column *> payload_columns(const Table &table, const Query &q, const std::vector<std::string> &keys)
{
    std::vector<const Column *> cols;
    for (const std::string &key : keys) {
        const Column *c = table.column(key);
        if (c && (q.columns.empty() || std::find(q.columns.begin(), q.columns.end(), c) != q.columns.end()))
            cols.push_back(c);
    }
    return cols;
}

std::string insert(rest_sql::Builder &b, const Query &q, const Prefer &prefer, const body_scan::Shape &shape,
                   const std::string &body_param, bool representation)
{
    const Table &table = *q.root.table;
    const std::string target = b.qualified(table);
    const std::string returning = representation ? " returning _t.*" : " returning 1";
    const std::vector<const Column *> all = payload_columns(table, q, shape.keys);

    // Rows that leave keys out take the columns' defaults (missing=default): one insert
    // per set of keys, each naming only its own columns.
    if (prefer.missing_default && shape.is_array && shape.key_sets.size() > 1) {
        // Say three rows have the keys a, then a and b, then a, with row_key_set 0, 1, 0. _g0
        // inserts rows {1,3} naming only a, and _g1 inserts row {2} naming both, so b takes its
        // default in rows 1 and 3.
        std::string ctes;
        std::string written;
        for (std::size_t set = 0; set < shape.key_sets.size(); ++set) {
            std::vector<std::string> keys;
            for (const auto index : shape.key_sets[set])
                keys.push_back(shape.keys[index]);
            const auto cols = payload_columns(table, q, keys);
            std::string rows = "{";
            for (std::size_t row = 0; row < shape.row_key_set.size(); ++row)
                if (shape.row_key_set[row] == set)
                    rows += (rows.size() > 1 ? "," : "") + std::to_string(row + 1);
            rows += "}";
            const std::string name = "_g" + std::to_string(set);
            ctes += (ctes.empty() ? "with " : ", ") + name + " as (insert into " + target + " as _t" +
                    (cols.empty() ? std::string() : " (" + names(cols) + ")") + " select " + names(cols, "_p.") +
                    " from json_array_elements(" + body_param + "::json) with ordinality as _x(_e, _n) cross join " +
                    "lateral json_populate_record(null::" + target + ", _x._e) as _p where _x._n = any(" +
                    b.placeholder(rows) + "::bigint[]) order by _x._n" + on_conflict(table, q, prefer, cols) +
                    returning + ")";
            // Each set returns either whole table rows or the constant 1, so the parts of the
            // union line up whatever columns each insert names.
            written += (written.empty() ? "" : " union all ") + std::string("select * from ") + name;
        }
        return finish(b, q, ctes, written, representation);
    }

    std::string sql = "insert into " + target + " as _t";
    if (all.empty()) {
        // Rows without columns: each takes every default.
        sql += shape.is_array ? " select from json_array_elements(" + body_param + "::json)" : " default values";
    } else {
        // Columns not named here take their defaults, but a row lacking a key that is named gets
        // null, since json_populate_recordset fills gaps from the null record.
        sql += " (" + names(all) + ") select " + names(all) + " from " +
               (shape.is_array ? "json_populate_recordset" : "json_populate_record") + "(null::" + target + ", " +
               body_param + "::json)";
    }
    sql += on_conflict(table, q, prefer, all) + returning;
    return finish(b, q, "with _m as (" + sql + ")", "select * from _m", representation);
}

std::string update(rest_sql::Builder &b, const Query &q, const body_scan::Shape &shape, const std::string &body_param,
                   bool representation)
{
    const Table &table = *q.root.table;
    // Only keys present in the body are set: a column left out keeps its value, while one given as
    // null becomes null.
    const auto cols = payload_columns(table, q, shape.keys);
    // Only the conditions choose the rows; a limit or offset in the query has no effect on the
    // write.
    const std::string where = b.where(q.root, "_t");
    if (cols.empty()) {
        // Nothing to change: the rows the filters match, as an update would give them.
        return finish(b, q, "with _m as (select _t.* from " + b.qualified(table) + " as _t" + where + ")",
                      "select * from _m", representation);
    }
    std::string sets;
    // The right side needs the _p prefix because _t has columns of the same names; the left side
    // of SET takes no table prefix.
    for (const Column *c : cols)
        sets += (sets.empty() ? "" : ", ") + pg::quote_ident(c->name) + " = _p." + pg::quote_ident(c->name);
    const std::string target = b.qualified(table);
    // _p is a single record, so it needs no join condition and each matching row is updated once.
    const std::string sql = "update " + target + " as _t set " + sets + " from json_populate_record(null::" + target +
                            ", " + body_param + "::json) as _p" + where +
                            (representation ? " returning _t.*" : " returning 1");
    return finish(b, q, "with _m as (" + sql + ")", "select * from _m", representation);
}

// Deleted rows reach finish only through "returning", which is why a representation asks for whole
// rows and a plain count makes do with a constant.
std::string remove(rest_sql::Builder &b, const Query &q, bool representation)
{
    const std::string sql = "delete from " + b.qualified(*q.root.table) + " as _t" + b.where(q.root, "_t") +
                            (representation ? " returning _t.*" : " returning 1");
    return finish(b, q, "with _m as (" + sql + ")", "select * from _m", representation);
}

} // namespace rest_write
