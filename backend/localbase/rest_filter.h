#pragma once

#include "rest_query.h"

#include <string>
#include <vector>

// The parts of a query string that say which rows and in what order: `col=op.value`
// filters, `or=(...)` / `and=(...)` groups (nested to any depth), `order=`, and counts.
namespace rest_filter {

// `name=text` as a filter on `table`'s column `name`.
rest_query::Condition parse_filter(const Table &table, const std::string &name, const std::string &text);
// The value of an `or=` / `and=` parameter (`(a.eq.1,and(b.gt.2,c.is.null))`) as a group.
rest_query::Condition parse_group(const Table &table, rest_query::Condition::Kind kind, bool negate,
                                  const std::string &text);
std::vector<rest_query::Order> parse_order(const Table &table, const std::string &text);
long long parse_count(const std::string &name, const std::string &value);

// `(a,b,"c,d")` → {a, b, c,d}; quoted elements take \" and \\ escapes.
std::vector<std::string> parse_in_list(const std::string &text);

// The parse error PostgREST answers: 400 PGRST100 "failed to parse <what>".
rest_query::RestError parse_error(const std::string &what, const std::string &details);
// 400 42703: the column is not one of the table's.
const Column &column_of(const Table &table, const std::string &name);

} // namespace rest_filter
