/*
 * Writes the SQL text for a tree of levels and collects its values on the way. Builder appends
 * each value to the shared parameter list and puts the matching $n in the text, so the two belong
 * together. select_list and embedded call each other to nest a subquery per embedded resource,
 * while conditions adds an exists test for inner ones. aggregate and aggregate_csv wrap a finished
 * row query so that the answer is one row of three columns.
 */
#include "rest_sql.h"

#include <map>

namespace rest_sql {

using rest_query::Condition;
using rest_query::Embed;
using rest_query::Filter;
using rest_query::Level;

namespace {

// Quoting each element keeps commas as data and the word null as text: the items a,b and null
// become {"a,b","null"}. Inside the quotes only quotes and backslashes need escaping.
std::string array_literal(const std::vector<std::string> &items)
{
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

} // namespace

std::string column(const Column &c, const std::string &alias)
{
    return alias + "." + pg::quote_ident(c.name);
}

std::string Builder::qualified(const Table &table) const
{
    return pg::quote_ident(m_schema) + "." + pg::quote_ident(table.name);
}

std::string Builder::placeholder(std::optional<std::string> value)
{
    // Appending first makes the new size the 1-based number, so the first value of an empty list
    // is $1. Later removal or reordering would break numbers already written.
    m_params.push_back(std::move(value));
    return "$" + std::to_string(m_params.size());
}

std::string Builder::alias()
{
    return "_t" + std::to_string(++m_aliases);
}

std::string Builder::filter(const Filter &f, const std::string &alias)
{
    static const std::map<std::string, std::string> comparisons = {{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                                   {"gte", ">="}, {"lt", "<"},   {"lte", "<="}};
    static const std::map<std::string, std::string> is_forms = {{"null", "is null"},
                                                                {"not_null", "is not null"},
                                                                {"true", "is true"},
                                                                {"false", "is false"},
                                                                {"unknown", "is unknown"}};
    const std::string c = column(*f.column, alias);
    std::string expr;
    if (const auto it = comparisons.find(f.op); it != comparisons.end()) {
        expr = c + " " + it->second + " " + placeholder(f.value) + "::" + f.column->type;
    } else if (f.op == "like" || f.op == "ilike") {
        // ab* is bound as ab%. A % or _ already in the value keeps its wildcard meaning.
        std::string pattern = f.value;
        for (char &ch : pattern)
            if (ch == '*')
                ch = '%';
        expr = c + "::text " + f.op + " " + placeholder(pattern);
    } else if (f.op == "in") {
        // One array parameter serves a list of whatever length; an empty list becomes {} and
        // matches no row.
        expr = c + " = any(" + placeholder(array_literal(f.list)) + "::" + f.column->type + "[])";
    } else {
        expr = c + " " + is_forms.at(f.value);
    }
    // A negated comparison with a null column is still null, so such rows stay out.
    return f.negate ? "not (" + expr + ")" : expr;
}

std::string Builder::condition(const Condition &c, const std::string &alias)
{
    if (c.kind == Condition::Kind::Filter)
        return filter(c.filter, alias);
    std::string out;
    for (const Condition &child : c.children) {
        if (!out.empty())
            out += c.kind == Condition::Kind::And ? " and " : " or ";
        // Each child has its own parentheses and the group another pair, so mixed nesting keeps
        // its grouping and a leading "not" covers the whole group.
        out += "(" + condition(child, alias) + ")";
    }
    out = "(" + out + ")";
    return c.negate ? "not " + out : out;
}

// With tasks.project_id pointing to projects.id, parent projects as _t1 and child tasks as _t2,
// the result is _t2.project_id = _t1.id, identifier quoting aside. Composite keys pair by
// position, so both column lists must have the same length and order.
std::string Builder::join(const Embed &embed, const std::string &parent, const std::string &child) const
{
    const Relationship &rel = *embed.relationship;
    // The referencing side's columns equal the referenced side's, pair by pair.
    const std::string &from = embed.parent_refers ? parent : child;
    const std::string &to = embed.parent_refers ? child : parent;
    std::string out;
    for (std::size_t i = 0; i < rel.from_columns.size(); ++i) {
        if (i)
            out += " and ";
        out += column(*rel.from_columns[i], from) + " = " + column(*rel.to_columns[i], to);
    }
    return out;
}

std::string Builder::conditions(const Level &level, const std::string &alias)
{
    std::string out;
    for (const Condition &c : level.where)
        out += (out.empty() ? "" : " and ") + condition(c, alias);
    for (const auto &item : level.select) {
        if (!item.embed || !item.embed->inner)
            continue;
        // exists filters the parent rows without multiplying them as a join would. The recursion
        // brings in inner embeds nested below this one; those under an embed that is not inner
        // leave this level unfiltered.
        const std::string child = this->alias();
        const Level &inner = item.embed->level;
        const std::string more = conditions(inner, child);
        out += (out.empty() ? "" : " and ") + std::string("exists (select 1 from ") + qualified(*inner.table) + " as " +
               child + " where " + join(*item.embed, alias, child) + (more.empty() ? "" : " and " + more) + ")";
    }
    return out;
}

std::string Builder::order_and_page(const Level &level, const std::string &alias, std::optional<long long> cap) const
{
    std::string out;
    for (std::size_t i = 0; i < level.order.size(); ++i) {
        const auto &o = level.order[i];
        out += i ? ", " : " order by ";
        out += column(*o.column, alias) + (o.descending ? " desc" : " asc");
        if (o.nulls_first)
            out += *o.nulls_first ? " nulls first" : " nulls last";
    }
    std::optional<long long> limit = level.limit;
    if (cap)
        limit = std::min(limit.value_or(*cap), *cap);
    if (limit)
        out += " limit " + std::to_string(*limit);
    if (level.offset)
        out += " offset " + std::to_string(*level.offset);
    return out;
}

std::string Builder::embedded(const Embed &embed, const std::string &parent)
{
    const std::string child = alias();
    const std::string rows_alias = "_j" + child.substr(2);
    const Level &level = embed.level;
    // Placeholders are numbered in the order of the calls, not by their place in the text. That
    // works because $n refers to the list position.
    const std::string more = conditions(level, child);
    const std::string rows = "select " + select_list(level, child) + " from " + qualified(*level.table) + " as " +
                             child + " where " + join(embed, parent, child) + (more.empty() ? "" : " and " + more) +
                             order_and_page(level, child, embed.to_many ? std::nullopt : std::optional<long long>(1));
    // json_agg over no rows is null, hence the coalesce to an empty array; a to-one embed without
    // a match stays null.
    if (embed.to_many)
        return "coalesce((select json_agg(" + rows_alias + ") from (" + rows + ") as " + rows_alias + "), '[]'::json)";
    return "(select row_to_json(" + rows_alias + ") from (" + rows + ") as " + rows_alias + ")";
}

std::string Builder::select_list(const Level &level, const std::string &alias)
{
    std::string out = level.all_columns ? alias + ".*" : std::string();
    for (const auto &item : level.select) {
        if (!out.empty())
            out += ", ";
        if (item.embed) {
            out += embedded(*item.embed, alias) + " as " + pg::quote_ident(item.embed->name);
        } else {
            out += column(*item.column, alias);
            if (!item.alias.empty())
                out += " as " + pg::quote_ident(item.alias);
        }
    }
    // Nothing but inner embedded resources that are not shown: rows still count.
    return out.empty() ? "1 as " + pg::quote_ident("?column?") : out;
}

// Array and count come from the same pass over the rows. With no rows _j is null, so the three
// columns are [], 0 and null.
std::string aggregate(const std::string &rows_sql)
{
    return "select coalesce(_j, '[]'::json)::text, _n, (_j -> 0)::text from "
           "(select json_agg(_r) as _j, count(*) as _n from (" +
           rows_sql + ") as _r) as _s";
}

// Keeps the column positions of aggregate, with the first-row column always null. With no rows
// there are no keys to list either, so the text is a single line break.
std::string aggregate_csv(const std::string &rows_sql)
{
    // As PostgREST writes it: the first row's keys, then each row's text form without its
    // parentheses (values with commas, quotes or spaces quoted, nulls empty).
    return "with _rows as (" + rows_sql +
           ") select coalesce((select string_agg(_k, ',') from json_object_keys((select row_to_json(_h) from _rows "
           "as _h limit 1)) as _k), '') || chr(10) || coalesce((select string_agg(substring(_r::text, 2, "
           "length(_r::text) - 2), chr(10)) from _rows as _r), ''), (select count(*) from _rows), null::text";
}

} // namespace rest_sql
