#pragma once

#include "catalogue.h"

#include <httplib.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Parsing of a data API request's query string and headers into a checked description:
// every column named is one of the table's, every operator one we know.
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

struct Filter
{
    const Column *column = nullptr;
    bool negate = false;
    std::string op;                // eq neq gt gte lt lte like ilike in is
    std::string value;             // for everything but `in`
    std::vector<std::string> list; // for `in`
};

struct Order
{
    const Column *column = nullptr;
    bool descending = false;
    std::optional<bool> nulls_first;
};

struct SelectItem
{
    const Column *column = nullptr;
    std::string alias; // empty: the column's own name
};

struct Query
{
    std::vector<SelectItem> select; // empty: every column
    std::vector<Filter> filters;
    std::vector<Order> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
    std::vector<const Column *> on_conflict;
};

struct Prefer
{
    enum class Return { Minimal, Representation, HeadersOnly };
    enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };
    Return ret = Return::Minimal;
    Resolution resolution = Resolution::None;
};

Query parse(const httplib::Request &req, const Table &table);
Prefer parse_prefer(const httplib::Request &req);
// True when the client asked for a single JSON object instead of an array.
bool wants_single_object(const httplib::Request &req);

// The query string's parameters, percent-decoded ('+' is a space), in order.
std::vector<std::pair<std::string, std::string>> query_params(const httplib::Request &req);

// One query-string parameter (the first of that name), or nothing.
std::optional<std::string> query_param(const httplib::Request &req, const std::string &name);

// `(a,b,"c,d")` → {a, b, c,d}; quoted elements take \" and \\ escapes.
std::vector<std::string> parse_in_list(const std::string &text);

} // namespace rest_query
