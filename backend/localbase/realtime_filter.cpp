/*
 * Parses the filter text of a subscription and tests JSON rows against the result. parse() lets
 * through only the listed operators and gives each filter at least one value; matches() relies on
 * both. Values are compared by compare(), which decides between numeric and text order for each
 * pair. No state is kept between calls.
 */
#include "realtime_filter.h"

#include <algorithm>
#include <charconv>

namespace realtime_filter {

namespace {

// Splits at commas outside double quotes: a,"b,c" gives a and b,c. Empty input gives one empty
// value, not an empty list.
std::vector<std::string> split_list(const std::string &inner)
{
    std::vector<std::string> values;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // Inside quotes a backslash takes the next character literally, so \" does not end the
        // quoted part.
        if (quoted && c == '\\' && i + 1 < inner.size()) {
            current.push_back(inner[++i]);
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            values.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    values.push_back(current);
    return values;
}

std::optional<double> number(const std::string &text)
{
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text has to be a number: 12 is one, 12a is not.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return v;
}

// A value as the text PostgreSQL would show for it.
std::string text_of(const nlohmann::json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    return value.dump();
}

// <0, 0, >0 as the row's value is below, at or above the filter's: numerically when both
// are numbers, as text otherwise (ISO timestamps and dates order as text).
int compare(const nlohmann::json &value, const std::string &wanted)
{
    const std::string have = text_of(value);
    const auto a = number(have);
    const auto b = number(wanted);
    // As numbers 10 is above 9; as text it would sort below it.
    if (a && b)
        return *a < *b ? -1 : (*a > *b ? 1 : 0);
    return have.compare(wanted);
}

} // namespace

std::optional<Filter> parse(const std::string &text)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        return std::nullopt;
    // Only the first dot after the equals sign separates: price=gt.1.5 gives price, gt and 1.5.
    const auto dot = text.find('.', eq + 1);
    if (dot == std::string::npos)
        return std::nullopt;
    Filter filter{text.substr(0, eq), text.substr(eq + 1, dot - eq - 1), {}};
    const std::string value = text.substr(dot + 1);
    static const std::vector<std::string> ops = {"eq", "neq", "lt", "lte", "gt", "gte", "in"};
    if (std::find(ops.begin(), ops.end(), filter.op) == ops.end())
        return std::nullopt;
    if (filter.op == "in") {
        // The length check matters for a lone parenthesis, which could otherwise be both first and
        // last character.
        if (value.size() < 2 || value.front() != '(' || value.back() != ')')
            return std::nullopt;
        filter.values = split_list(value.substr(1, value.size() - 2));
    } else {
        filter.values = {value};
    }
    return filter;
}

bool matches(const Filter &filter, const nlohmann::json &row)
{
    if (!row.is_object() || !row.contains(filter.column))
        return false;
    const nlohmann::json &value = row[filter.column];
    // Null passes no filter, not even neq, just as a comparison with NULL is not true in SQL.
    if (value.is_null())
        return false;
    if (filter.op == "in") {
        for (const auto &wanted : filter.values) {
            if (compare(value, wanted) == 0)
                return true;
        }
        return false;
    }
    const int c = compare(value, filter.values.front());
    if (filter.op == "eq")
        return c == 0;
    if (filter.op == "neq")
        return c != 0;
    if (filter.op == "lt")
        return c < 0;
    if (filter.op == "lte")
        return c <= 0;
    if (filter.op == "gt")
        return c > 0;
    // parse() admits no other operator, so gte is what remains.
    return c >= 0;
}

} // namespace realtime_filter
