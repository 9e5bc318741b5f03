/*
 * Parses the query string and headers of a data API request into checked structures that
 * rest_handler turns into SQL. parse walks the pairs from query_params, gives reserved names their
 * own treatment and reads any other name as a filter on that column. Columns are looked up in the
 * Table and kept as pointers, so a Query must not outlive the table it was parsed against. Input
 * that does not fit raises RestError with status 400, while unknown Prefer tokens are ignored.
 */
#include "rest_query.h"

#include "http_util.h"

#include <charconv>
#include <set>

namespace rest_query {

namespace {

// An operator added here also needs a branch in where_clause, or its SQL expression stays empty.
const std::set<std::string> OPERATORS = {"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "in", "is"};
// These names are not read as filters, so a column with such a name cannot be filtered on. columns
// and apikey are accepted and skipped.
const std::set<std::string> RESERVED = {"select", "order", "limit", "offset", "on_conflict", "columns", "apikey"};

RestError parse_error(const std::string &what, const std::string &details)
{
    return RestError(400, "PGRST100", "\"failed to parse " + what + "\"", details);
}

// Returns a reference into the table so that callers can store the address. The code 42703 is the
// one PostgreSQL itself uses for an undefined column.
const Column &column_of(const Table &table, const std::string &name)
{
    const Column *col = table.column(name);
    if (!col)
        throw RestError(400, "42703", "column " + table.name + "." + name + " does not exist");
    return *col;
}

// Splits at every comma, with no regard for quotes or parentheses, which is why in. lists have
// parse_in_list. Empty parts are kept: a,,b gives three parts, and empty text gives one empty
// part, which parse_select and parse_order refuse.
std::vector<std::string> split_top_level(const std::string &text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ',') {
            parts.push_back(http_util::trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(http_util::trim(current));
    return parts;
}

long long parse_count(const std::string &name, const std::string &value)
{
    long long n = -1;
    const auto *end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, n);
    // from_chars reports overflow through ec and stops at the first character that is not a digit,
    // so ptr must reach the end. 10 passes, while 10x, an empty value and -1 are refused.
    if (ec != std::errc() || ptr != end || n < 0)
        throw parse_error(name + " parameter (" + value + ")", "expected a non-negative integer");
    return n;
}

std::vector<SelectItem> parse_select(const Table &table, const std::string &text)
{
    std::vector<SelectItem> items;
    for (const std::string &part : split_top_level(text)) {
        // A * discards the rest of the list, and the parts after it are not checked. select_list
        // reads the empty result as all columns.
        if (part == "*")
            return {};
        // Refuses forms such as a.b, a->b and count(). A plain name containing one of these
        // characters, such as a hyphen, is refused as well.
        if (part.empty() || part.find_first_of("()!.>-") != std::string::npos)
            throw parse_error("select parameter (" + text + ")", "only plain column names and * are supported");
        SelectItem item;
        std::string name = part;
        const auto colon = part.find(':');
        if (colon != std::string::npos) {
            // Tested before splitting at the first colon, or name::text would be read as alias
            // name for a column :text. A valid n:name selects name as n.
            if (part.find("::") != std::string::npos)
                throw parse_error("select parameter (" + text + ")", "casts are not supported");
            item.alias = http_util::trim(part.substr(0, colon));
            name = http_util::trim(part.substr(colon + 1));
            if (item.alias.empty())
                throw parse_error("select parameter (" + text + ")", "empty alias");
        }
        item.column = &column_of(table, name);
        items.push_back(item);
    }
    return items;
}

std::vector<Order> parse_order(const Table &table, const std::string &text)
{
    std::vector<Order> order;
    for (const std::string &part : split_top_level(text)) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        // Cuts at each dot: name.desc.nullslast gives three pieces. A trailing dot leaves an empty
        // piece, which the modifier loop refuses.
        for (;;) {
            const auto dot = part.find('.', start);
            pieces.push_back(part.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (pieces.empty() || pieces[0].empty() || pieces.size() > 3)
            throw parse_error("order (" + text + ")", "expected column[.asc|.desc][.nullsfirst|.nullslast]");
        Order o;
        o.column = &column_of(table, pieces[0]);
        // Modifiers may come in either order, and a later one of the same kind replaces the
        // earlier. Without a nulls modifier nulls_first stays unset, and build_get adds nothing.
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
    }
    return order;
}

Filter parse_filter(const Table &table, const std::string &name, const std::string &text)
{
    Filter f;
    f.column = &column_of(table, name);
    std::string rest = text;
    // Just one prefix is removed, so not.not.eq.1 leaves "not" as the operator and is refused.
    if (rest.rfind("not.", 0) == 0) {
        f.negate = true;
        rest = rest.substr(4);
    }
    // Only the first dot separates, so later dots stay in the value: eq.1.5 gives operator eq and
    // value 1.5.
    const auto dot = rest.find('.');
    if (dot == std::string::npos)
        throw parse_error("filter (" + text + ")", "expected operator.value");
    f.op = rest.substr(0, dot);
    if (!OPERATORS.count(f.op))
        throw parse_error("filter (" + text + ")", "unknown operator \"" + f.op + "\"");
    f.value = rest.substr(dot + 1);
    if (f.op == "in")
        f.list = parse_in_list(f.value);
    // These words select SQL keywords instead of being bound as a parameter, so they are checked
    // here against a fixed set.
    if (f.op == "is") {
        static const std::set<std::string> allowed = {"null", "not_null", "true", "false", "unknown"};
        if (!allowed.count(f.value))
            throw parse_error("filter (" + text + ")", "is. takes null, not_null, true, false or unknown");
    }
    return f;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decode(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A raw + means a space, so a real plus must arrive as %2B.
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // Joins two hex digits into one byte: %2C gives 2 * 16 + 12 = 44, a comma. An
            // incomplete or non-hex sequence, like the end of 100%, is copied unchanged.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::vector<std::pair<std::string, std::string>> query_params(const httplib::Request &req)
{
    // Taken from the request line itself: the server library would also read form-encoded
    // bodies into its parameter list, and a body must never turn into filters.
    std::vector<std::pair<std::string, std::string>> params;
    const auto question = req.target.find('?');
    if (question == std::string::npos)
        return params;
    const std::string query = req.target.substr(question + 1);
    std::size_t start = 0;
    // When no & is left, end becomes the size and start moves one past it, which ends the loop.
    // Empty pairs, as in a=1&&b=2, are skipped.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // Splitting comes before decoding, so an encoded & or = stays inside its value:
            // name=eq.a%26b yields eq.a&b. Only the first = divides the pair.
            const auto eq = pair.find('=');
            if (eq == std::string::npos)
                params.emplace_back(percent_decode(pair), std::string());
            else
                params.emplace_back(percent_decode(pair.substr(0, eq)), percent_decode(pair.substr(eq + 1)));
        }
        start = end + 1;
    }
    return params;
}

// Returns the first match, whereas parse lets the last of a repeated limit or offset win.
std::optional<std::string> query_param(const httplib::Request &req, const std::string &name)
{
    for (auto &[key, value] : query_params(req))
        if (key == name)
            return value;
    return std::nullopt;
}

std::vector<std::string> parse_in_list(const std::string &text)
{
    // The size test must come first, because front() and back() are undefined on an empty string.
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        throw parse_error("filter (in." + text + ")", "expected a list in parentheses");
    const std::string inner = text.substr(1, text.size() - 2);
    std::vector<std::string> items;
    // () is a list without items, while ("") holds one empty string.
    if (http_util::trim(inner).empty())
        return items;
    std::size_t i = 0;
    // Each pass reads one element up to its comma or the end: (a,"b,c") gives a and b,c. After a
    // trailing comma the loop runs once more and adds an empty element.
    for (;;) {
        std::string item;
        while (i < inner.size() && inner[i] == ' ')
            ++i;
        if (i < inner.size() && inner[i] == '"') {
            ++i;
            bool closed = false;
            while (i < inner.size()) {
                const char c = inner[i++];
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the element.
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
        if (i >= inner.size())
            break;
        ++i; // the comma
    }
    return items;
}

Query parse(const httplib::Request &req, const Table &table)
{
    Query q;
    for (const auto &[name, value] : query_params(req)) {
        if (name == "select") {
            q.select = parse_select(table, value);
        } else if (name == "order") {
            q.order = parse_order(table, value);
        } else if (name == "limit") {
            q.limit = parse_count("limit", value);
        } else if (name == "offset") {
            q.offset = parse_count("offset", value);
        } else if (name == "on_conflict") {
            // Clearing lets the last on_conflict win, just as assignment does for select and
            // order. Filters add up instead: age=gte.18&age=lt.65 becomes two conditions joined by
            // "and".
            q.on_conflict.clear();
            for (const std::string &col : split_top_level(value))
                q.on_conflict.push_back(&column_of(table, col));
        } else if (RESERVED.count(name)) {
            continue;
        } else {
            q.filters.push_back(parse_filter(table, name, value));
        }
    }
    return q;
}

Prefer parse_prefer(const httplib::Request &req)
{
    Prefer p;
    // The header may be repeated, and each one may hold several tokens. Tokens are compared
    // exactly, and the last of a kind wins.
    const auto count = req.get_header_value_count("Prefer");
    for (std::size_t n = 0; n < count; ++n) {
        for (const std::string &token : split_top_level(req.get_header_value("Prefer", n))) {
            if (token == "return=representation")
                p.ret = Prefer::Return::Representation;
            else if (token == "return=minimal")
                p.ret = Prefer::Return::Minimal;
            else if (token == "return=headers-only")
                p.ret = Prefer::Return::HeadersOnly;
            else if (token == "resolution=merge-duplicates")
                p.resolution = Prefer::Resolution::MergeDuplicates;
            else if (token == "resolution=ignore-duplicates")
                p.resolution = Prefer::Resolution::IgnoreDuplicates;
        }
    }
    return p;
}

bool wants_single_object(const httplib::Request &req)
{
    // A substring match, so a charset parameter or further media types in the header do not
    // matter. Without the header the text is empty and the answer is false.
    return http_util::lower(req.get_header_value("Accept")).find("application/vnd.pgrst.object") != std::string::npos;
}

} // namespace rest_query
