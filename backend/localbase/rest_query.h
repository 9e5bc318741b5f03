#pragma once

#include "catalogue.h"

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Parsing of a data API request's query string and headers into a checked description:
// every column named is one of the table's, every operator one we know, every embedded
// resource one a foreign key leads to.
namespace rest_query {

// A request the data API refuses; answered as {code, message, details, hint}.
struct RestError : std::runtime_error
{
    RestError(int status_, std::string code_, std::string message_, std::optional<std::string> details_ = {},
              std::optional<std::string> hint_ = {})
        : std::runtime_error(message_), status(status_), code(std::move(code_)), message(std::move(message_)),
          details(std::move(details_)), hint(std::move(hint_))
    {}
    int status;
    std::string code;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
};

// `col=op.value`: one comparison of a column with a value.
struct Filter
{
    const Column *column = nullptr;
    bool negate = false;
    std::string op;                // eq neq gt gte lt lte like ilike in is
    std::string value;             // for everything but `in`
    std::vector<std::string> list; // for `in`
};

// One condition of a where clause: a filter, or an `and(...)` / `or(...)` group.
struct Condition
{
    enum class Kind { Filter, And, Or };
    Kind kind = Kind::Filter;
    bool negate = false; // a group written not.and(...) / not.or(...)
    Filter filter;
    std::vector<Condition> children;
};

struct Order
{
    const Column *column = nullptr;
    bool descending = false;
    std::optional<bool> nulls_first;
};

struct Embed;

struct SelectItem
{
    const Column *column = nullptr;
    std::shared_ptr<Embed> embed; // set for an embedded resource instead of a column
    std::string alias;            // empty: the column's own name
};

// One relation of a request: the table it names, or one embedded in it. Its conditions
// all have to hold; for an embedded relation they choose its rows, not its parent's
// (unless the embedding is inner).
struct Level
{
    const Table *table = nullptr;
    bool all_columns = true; // `*` (or no select): every column, before any embedded one
    std::vector<SelectItem> select;
    std::vector<Condition> where;
    std::vector<Order> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
};

// `topics(name)` in a select list: the rows a foreign key leads to from the level above.
struct Embed
{
    std::string name; // the key of the embedded rows in each row of the answer
    const Relationship *relationship = nullptr;
    // Whether the level above holds the referencing columns (a row points at one parent
    // row); else the embedded rows point at it.
    bool parent_refers = false;
    bool to_many = false; // an array of rows, else one row or null
    bool inner = false;   // `!inner`: rows above without a match are left out
    Level level;
};

struct Query
{
    Level root;
    std::vector<const Column *> on_conflict;
    // `columns=`: the payload keys an insert takes (others are ignored); empty: every key.
    std::vector<const Column *> columns;
};

struct Prefer
{
    enum class Return { Minimal, Representation, HeadersOnly };
    enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };
    enum class Count { None, Exact, Planned, Estimated };
    Return ret = Return::Minimal;
    Resolution resolution = Resolution::None;
    Count count = Count::None;
    // `missing=default`: a key a row of a bulk insert leaves out takes the column's
    // default instead of null.
    bool missing_default = false;
};

// Query parameters that are never filters.
bool is_reserved(const std::string &name);

// The request's query for `table`. Parameters for which `skip` says true (a function's
// arguments) are left out.
Query parse(const Catalogue &catalogue, const httplib::Request &req, const Table &table,
            const std::function<bool(const std::string &)> &skip = {});
Prefer parse_prefer(const httplib::Request &req);
// True when the client asked for a single JSON object instead of an array.
bool wants_single_object(const httplib::Request &req);
// True when the client asked for the rows as CSV.
bool wants_csv(const httplib::Request &req);

// The query string's parameters, percent-decoded ('+' is a space), in order.
std::vector<std::pair<std::string, std::string>> query_params(const httplib::Request &req);

// One query-string parameter (the first of that name), or nothing.
std::optional<std::string> query_param(const httplib::Request &req, const std::string &name);

} // namespace rest_query
