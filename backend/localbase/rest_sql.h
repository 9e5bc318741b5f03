#pragma once

#include "pg.h"
#include "rest_query.h"

#include <optional>
#include <string>

// SQL for the levels of a request. Identifiers come from the catalogue and are quoted;
// every value is a bound parameter.
namespace rest_sql {

class Builder
{
public:
    Builder(const std::string &schema, pg::Params &params) : m_schema(schema), m_params(params) {}

    std::string qualified(const Table &table) const;
    std::string placeholder(std::optional<std::string> value);
    // A fresh table alias for a subquery (_t1, _t2, ...).
    std::string alias();

    // The select list of `level` read from `alias`, embedded resources as subqueries.
    std::string select_list(const rest_query::Level &level, const std::string &alias);
    // The level's conditions and those of its inner embedded resources, joined by "and";
    // empty when there are none.
    std::string conditions(const rest_query::Level &level, const std::string &alias);
    std::string where(const rest_query::Level &level, const std::string &alias)
    {
        const std::string c = conditions(level, alias);
        return c.empty() ? std::string() : " where " + c;
    }
    // " order by ... limit ... offset ...", `cap` lowering the limit.
    std::string order_and_page(const rest_query::Level &level, const std::string &alias,
                               std::optional<long long> cap = std::nullopt) const;

private:
    std::string condition(const rest_query::Condition &c, const std::string &alias);
    std::string filter(const rest_query::Filter &f, const std::string &alias);
    std::string embedded(const rest_query::Embed &embed, const std::string &parent);
    std::string join(const rest_query::Embed &embed, const std::string &parent, const std::string &child) const;

    const std::string &m_schema;
    pg::Params &m_params;
    int m_aliases = 0;
};

// Wraps a row source into one row: the rows as a JSON array, their count, the first row.
std::string aggregate(const std::string &rows_sql);
// The same with the rows as CSV (a header line of the column names, then one line per row).
std::string aggregate_csv(const std::string &rows_sql);

std::string column(const Column &c, const std::string &alias);

} // namespace rest_sql
