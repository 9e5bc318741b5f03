#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// The row filter of a postgres_changes subscription: `column=op.value`, op one of eq, neq,
// lt, lte, gt, gte, in (`in.(a,b,c)`). Compared with the row as the subscriber reads it.
namespace realtime_filter {

struct Filter
{
    std::string column;
    std::string op;
    std::vector<std::string> values; // one, or the list of `in`
};

// Nothing when the text is not a filter of that shape.
std::optional<Filter> parse(const std::string &text);

// Whether the row passes; a row without the column does not.
bool matches(const Filter &filter, const nlohmann::json &row);

} // namespace realtime_filter
