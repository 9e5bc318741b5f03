/*
 * Turns a request's query string and headers into the Query and Prefer values from which the SQL
 * is built. parse splits and decodes the raw target, reads the select list first so that embedded
 * levels exist, then routes each remaining parameter to the root or to the level its dotted name
 * points at. apply sets it there, leaving filter, order and count syntax to rest_filter. A Range
 * header is considered last, as a fallback for limit and offset. Names that do not resolve raise
 * RestError.
 */
#include "rest_query.h"

#include "http_util.h"
#include "rest_filter.h"
#include "rest_select.h"

#include <set>

namespace rest_query {

namespace {

// Consulted only through is_reserved. parse and apply match these names themselves, so a name
// added here alone would still be taken for a filter by parse.
const std::set<std::string> RESERVED = {"select", "order", "limit", "offset", "on_conflict", "columns", "apikey"};

// Returns -1 for anything but a hex digit, which percent_decode uses to recognise a malformed
// escape.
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
        if (c == '+') {
            // Only a literal plus becomes a space; an encoded one, %2B, is decoded below and stays
            // a plus.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // For %41 this is 4 * 16 + 1 = 65, the letter A. An escape that is cut short or has a
            // bad digit falls to the last branch and is kept as written, so "100%" stays "100%".
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at commas, trims each part and then drops one pair of surrounding quotes. Empty text
// gives one empty part, not an empty list.
std::vector<std::string> split_list(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto comma = text.find(',', from);
        std::string part = http_util::trim(text.substr(from, comma == std::string::npos ? comma : comma - from));
        if (part.size() >= 2 && part.front() == '"' && part.back() == '"')
            part = part.substr(1, part.size() - 2);
        parts.push_back(part);
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

// Resolves names in the order given. The caller picks the error code because an unknown column is
// reported differently for on_conflict and for columns. The pointers refer to the table's own
// columns and must not outlive it.
std::vector<const Column *> columns_named(const Table &table, const std::string &text, const char *code)
{
    std::vector<const Column *> columns;
    for (const std::string &name : split_list(text)) {
        const Column *c = table.column(name);
        if (!c)
            throw RestError(400, code,
                            "Could not find the '" + name + "' column of '" + table.name + "' in the schema cache");
        columns.push_back(c);
    }
    return columns;
}

// Applies one parameter that concerns rows (a filter, a group, order, limit, offset) to
// the level it names.
void apply(Level &level, const std::string &name, const std::string &value)
{
    using Kind = Condition::Kind;
    // A repeated order, limit or offset replaces the earlier one, while filters and groups
    // accumulate in where and all have to hold.
    if (name == "order")
        level.order = rest_filter::parse_order(*level.table, value);
    else if (name == "limit")
        level.limit = rest_filter::parse_count("limit", value);
    else if (name == "offset")
        level.offset = rest_filter::parse_count("offset", value);
    else if (name == "or" || name == "and" || name == "not.or" || name == "not.and")
        level.where.push_back(rest_filter::parse_group(*level.table, name.ends_with("or") ? Kind::Or : Kind::And,
                                                       name.rfind("not.", 0) == 0, value));
    else
        level.where.push_back(rest_filter::parse_filter(*level.table, name, value));
}

// A dotted parameter name → the embedded level's path and what it sets there.
std::pair<std::string, std::string> split_path(const std::string &name)
{
    // Group suffixes are tried before the last dot: topics.not.or must give topics and not.or, not
    // topics.not and or. Other names split at the last dot, so a.b.name gives the path a.b and the
    // column name.
    for (const char *group : {".not.or", ".not.and"}) {
        if (name.ends_with(group))
            return {name.substr(0, name.size() - std::string(group).size()), std::string(group).substr(1)};
    }
    const auto dot = name.rfind('.');
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// `Range: 0-9` (items), as older clients ask for a page.
void apply_range_header(const httplib::Request &req, Level &root)
{
    const std::string range = http_util::trim(req.get_header_value("Range"));
    // An explicit limit or offset takes precedence over the header, even when only one of them is
    // given.
    if (range.empty() || root.limit || root.offset)
        return;
    const std::string rows = range.rfind("items=", 0) == 0 ? range.substr(6) : range;
    const auto dash = rows.find('-');
    if (dash == std::string::npos || dash == 0)
        return;
    const long long first = rest_filter::parse_count("range", rows.substr(0, dash));
    root.offset = first;
    // The range includes both ends: 0-9 gives offset 0 and limit 9 - 0 + 1 = 10. An open range
    // such as 10- sets the offset alone.
    if (dash + 1 < rows.size()) {
        const long long last = rest_filter::parse_count("range", rows.substr(dash + 1));
        // Refusing a reversed range also keeps the computed limit at 1 or more.
        if (last < first)
            throw RestError(416, "PGRST103", "Requested range not satisfiable");
        root.limit = last - first + 1;
    }
}

} // namespace

bool is_reserved(const std::string &name)
{
    return RESERVED.count(name) > 0;
}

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
    // The last pair ends at the end of the string, which puts start one past it and stops the
    // loop. Empty pairs, as in a=1&&b=2, are dropped.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // Splitting comes before decoding, so an encoded & or = inside a value cannot end it.
            // Only the first = separates: name=eq.a=b gives name and eq.a=b.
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

std::optional<std::string> query_param(const httplib::Request &req, const std::string &name)
{
    for (auto &[key, value] : query_params(req))
        if (key == name)
            return value;
    return std::nullopt;
}

Query parse(const Catalogue &catalogue, const httplib::Request &req, const Table &table,
            const std::function<bool(const std::string &)> &skip)
{
    Query q;
    q.root.table = &table;
    const auto params = query_params(req);
    // The select list first: the parameters of embedded resources refer to it.
    for (const auto &[name, value] : params) {
        // Only the first select counts; the second pass skips them all.
        if (name == "select") {
            rest_select::parse(catalogue, value, q.root);
            break;
        }
    }
    for (const auto &[name, value] : params) {
        // Tested before any other meaning, so a function argument that happens to be called limit
        // does not also page the result.
        if (skip && skip(name))
            continue;
        if (name == "on_conflict") {
            q.on_conflict = columns_named(table, value, "42703");
        } else if (name == "columns") {
            q.columns = columns_named(table, value, "PGRST204");
        } else if (name == "select" || name == "apikey") {
            continue;
        } else if (name.find('.') != std::string::npos && name != "not.or" && name != "not.and") {
            // For topics.id=eq.3 the level is topics and the filter is on its column id. The level
            // is found inside q.root, which is why select had to be parsed first.
            const auto [path, what] = split_path(name);
            Level *level = rest_select::find_level(q.root, path);
            if (!level)
                throw RestError(400, "PGRST108", "'" + path + "' is not an embedded resource in this request",
                                std::nullopt,
                                std::string("Verify that '" + path + "' is included in the 'select' query parameter."));
            apply(*level, what, value);
        } else {
            apply(q.root, name, value);
        }
    }
    // Left to the end so that limit and offset from the query string are already known.
    if (req.method == "GET" || req.method == "HEAD")
        apply_range_header(req, q.root);
    return q;
}

Prefer parse_prefer(const httplib::Request &req)
{
    Prefer p;
    // The header may be sent several times, each with a comma-separated list. A later token
    // overrides an earlier one of its kind, and unknown tokens are ignored.
    const auto count = req.get_header_value_count("Prefer");
    for (std::size_t n = 0; n < count; ++n) {
        for (const std::string &token : split_list(req.get_header_value("Prefer", n))) {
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
            else if (token == "count=exact")
                p.count = Prefer::Count::Exact;
            else if (token == "count=planned")
                p.count = Prefer::Count::Planned;
            else if (token == "count=estimated")
                p.count = Prefer::Count::Estimated;
            else if (token == "missing=default")
                p.missing_default = true;
            else if (token == "missing=null")
                p.missing_default = false;
        }
    }
    return p;
}

bool wants_single_object(const httplib::Request &req)
{
    // Matches anywhere in the header, so the type may be one of several or carry parameters.
    return http_util::lower(req.get_header_value("Accept")).find("application/vnd.pgrst.object") != std::string::npos;
}

bool wants_csv(const httplib::Request &req)
{
    const std::string accept = http_util::lower(req.get_header_value("Accept"));
    return accept.rfind("text/csv", 0) == 0;
}

} // namespace rest_query
