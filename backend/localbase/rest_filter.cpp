/*
 * Parses the filter, logic tree, order and count texts of a query into checked conditions for one
 * table. A logic tree is handled by recursion: `parse_group` splits its text into items, and
 * `parse_item` sends a nested group back to `parse_group` and a plain condition to `parse_filter`.
 * Column names are looked up in the table and operators in a fixed set, so an unknown one is
 * refused here. Errors are thrown as RestError, so a caller gets a complete result or none.
 */
#include "rest_filter.h"

#include "http_util.h"

#include <charconv>
#include <set>

namespace rest_filter {

using rest_query::Condition;
using rest_query::Filter;
using rest_query::Order;
using rest_query::RestError;

namespace {

const std::set<std::string> OPERATORS = {"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "in", "is"};

// A group's items, split at the commas outside parentheses and double quotes.
std::vector<std::string> split_items(const std::string &text, const std::string &whole)
{
    std::vector<std::string> items;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            current += c;
            // An escaped character is copied along with its backslash, so \" does not end the
            // quoted part. Quotes and escapes stay in the item for `unquoted` or `parse_in_list`
            // to remove.
            if (c == '\\' && i + 1 < text.size())
                current += text[++i];
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // Checked at each closing parenthesis because the final count can't show a wrong
            // order: "(a.eq.1),(b.eq.2)" loses its outer characters, and "a.eq.1),(b.eq.2" would
            // still end at depth 0.
            if (--depth < 0)
                throw parse_error("logic tree (" + whole + ")", "unbalanced parentheses");
        } else if (c == ',' && depth == 0) {
            items.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted || depth != 0)
        throw parse_error("logic tree (" + whole + ")", "unbalanced parentheses or quotes");
    // The last item has no comma after it. Empty text therefore gives one empty item, which is how
    // `parse_group` comes to refuse "()".
    items.push_back(current);
    return items;
}

// `"a,b"` → `a,b` (with \" and \\ escapes); anything else as it stands.
std::string unquoted(const std::string &value)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // The bound keeps the closing quote from being taken as an escaped character; a backslash
        // right before it stays in the value.
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

Condition parse_item(const Table &table, const std::string &item, const std::string &whole)
{
    std::string text = http_util::trim(item);
    bool negate = false;
    // Only a negated group is handled here. In "a.not.eq.1" the negation follows the column, and
    // `parse_filter` sets it on the filter instead.
    if (text.rfind("not.or(", 0) == 0 || text.rfind("not.and(", 0) == 0) {
        negate = true;
        text = text.substr(4);
    }
    // Cuts off the word but keeps the parenthesis, since `parse_group` expects its text as
    // "(...)".
    if (text.rfind("or(", 0) == 0)
        return parse_group(table, Condition::Kind::Or, negate, text.substr(2));
    if (text.rfind("and(", 0) == 0)
        return parse_group(table, Condition::Kind::And, negate, text.substr(3));
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0)
        throw parse_error("logic tree (" + whole + ")", "expected column.operator.value in \"" + text + "\"");
    // Splits at the first dot only, as `parse_filter` does after the operator, so values may hold
    // dots: "price.gt.1.5" is price, gt and "1.5".
    Condition condition = parse_filter(table, text.substr(0, dot), text.substr(dot + 1));
    // `parse_filter` leaves quotes in place, but in a tree they only shield commas and
    // parentheses: name.eq."a,b" compares with a,b. An "in" list has already had its elements
    // unquoted one by one.
    if (condition.filter.op != "in")
        condition.filter.value = unquoted(condition.filter.value);
    return condition;
}

} // namespace

RestError parse_error(const std::string &what, const std::string &details)
{
    return RestError(400, "PGRST100", "\"failed to parse " + what + "\"", details);
}

const Column &column_of(const Table &table, const std::string &name)
{
    const Column *col = table.column(name);
    if (!col)
        throw RestError(400, "42703", "column " + table.name + "." + name + " does not exist");
    return *col;
}

Condition parse_filter(const Table &table, const std::string &name, const std::string &text)
{
    Condition condition;
    Filter &f = condition.filter;
    // The condition keeps the column's address, not a copy, so the column must outlive it.
    f.column = &column_of(table, name);
    std::string rest = text;
    if (rest.rfind("not.", 0) == 0) {
        f.negate = true;
        rest = rest.substr(4);
    }
    const auto dot = rest.find('.');
    if (dot == std::string::npos)
        throw parse_error("filter (" + text + ")", "expected operator.value");
    f.op = rest.substr(0, dot);
    if (!OPERATORS.count(f.op))
        throw parse_error("filter (" + text + ")", "unknown operator \"" + f.op + "\"");
    f.value = rest.substr(dot + 1);
    // Both forms are kept: `value` holds the raw text with its parentheses, `list` the separate
    // elements.
    if (f.op == "in")
        f.list = parse_in_list(f.value);
    if (f.op == "is") {
        static const std::set<std::string> allowed = {"null", "not_null", "true", "false", "unknown"};
        // The match is exact and case-sensitive, so "is.NULL" is refused.
        if (!allowed.count(f.value))
            throw parse_error("filter (" + text + ")", "is. takes null, not_null, true, false or unknown");
    }
    return condition;
}

Condition parse_group(const Table &table, Condition::Kind kind, bool negate, const std::string &text)
{
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        throw parse_error("logic tree (" + text + ")", "expected a list of conditions in parentheses");
    Condition group;
    group.kind = kind;
    group.negate = negate;
    for (const std::string &item : split_items(text.substr(1, text.size() - 2), text)) {
        // Catches "()", a doubled comma and a trailing one.
        if (http_util::trim(item).empty())
            throw parse_error("logic tree (" + text + ")", "an empty condition");
        group.children.push_back(parse_item(table, item, text));
    }
    return group;
}

std::vector<Order> parse_order(const Table &table, const std::string &text)
{
    std::vector<Order> order;
    std::size_t from = 0;
    for (;;) {
        const auto comma = text.find(',', from);
        // With no comma left, npos is passed as the length and takes the rest of the text.
        const std::string part = http_util::trim(text.substr(from, comma == std::string::npos ? comma : comma - from));
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (;;) {
            const auto dot = part.find('.', start);
            pieces.push_back(part.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        // Empty text or a stray comma gives an empty first piece and is refused.
        // "name.desc.nullslast" has three pieces, the most allowed.
        if (pieces.empty() || pieces[0].empty() || pieces.size() > 3)
            throw parse_error("order (" + text + ")", "expected column[.asc|.desc][.nullsfirst|.nullslast]");
        Order o;
        o.column = &column_of(table, pieces[0]);
        // The suffixes may come in either order; one that is absent leaves the default of Order
        // untouched.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == "asc")
                o.descending = false;
            else if (pieces[i] == "desc")
                o.descending = true;
            else if (pieces[i] == "nullsfirst")
                o.nulls_first = true;
            else if (pieces[i] == "nullslast")
                o.nulls_first = false;
            else
                throw parse_error("order (" + text + ")", "unexpected \"" + pieces[i] + "\"");
        }
        order.push_back(o);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return order;
}

long long parse_count(const std::string &name, const std::string &value)
{
    long long n = -1;
    const auto *end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, n);
    // from_chars stops at the first character that isn't a digit, so "10x" is caught by the end
    // test. Overflow and empty text set `ec`, and "-1" parses but is negative.
    if (ec != std::errc() || ptr != end || n < 0)
        throw parse_error(name + " parameter (" + value + ")", "expected a non-negative integer");
    return n;
}

std::vector<std::string> parse_in_list(const std::string &text)
{
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        throw parse_error("filter (in." + text + ")", "expected a list in parentheses");
    const std::string inner = text.substr(1, text.size() - 2);
    std::vector<std::string> items;
    // "()" is an empty list, while ("") holds one empty string and "(a,)" holds "a" and an empty
    // string.
    if (http_util::trim(inner).empty())
        return items;
    std::size_t i = 0;
    for (;;) {
        std::string item;
        while (i < inner.size() && inner[i] == ' ')
            ++i;
        if (i < inner.size() && inner[i] == '"') {
            ++i;
            bool closed = false;
            while (i < inner.size()) {
                const char c = inner[i++];
                if (c == '\\' && i < inner.size()) {
                    item += inner[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    item += c;
                }
            }
            if (!closed)
                throw parse_error("filter (in." + text + ")", "unterminated quoted element");
            while (i < inner.size() && inner[i] == ' ')
                ++i;
            // After the closing quote only spaces may come before the comma or the end: ("a"b) is
            // refused, not joined to ab.
            if (i < inner.size() && inner[i] != ',')
                throw parse_error("filter (in." + text + ")", "text after a quoted element");
        } else {
            while (i < inner.size() && inner[i] != ',') {
                if (inner[i] == '(' || inner[i] == ')' || inner[i] == '"')
                    throw parse_error("filter (in." + text + ")", "unquoted ( ) or \" in an element");
                item += inner[i++];
            }
            item = http_util::trim(item);
        }
        items.push_back(item);
        // The end is tested before stepping over the comma, so a trailing comma leads to one more
        // round, which adds the empty last element.
        if (i >= inner.size())
            break;
        ++i; // the comma
    }
    return items;
}

} // namespace rest_filter
