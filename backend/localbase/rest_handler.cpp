/*
 * Answers table requests by turning each one into SQL and running it as the caller. handle finds
 * the caller and the table, has rest_query parse the URL and headers, and picks a builder by HTTP
 * method. The builder fills a Statement with SQL, bound parameters and flags that tell handle how
 * to read the result. Payload and filter values travel as bound parameters, while table names,
 * column names and aliases go through quote_ident. The statement runs in one transaction under the
 * caller's role, and its answer is written only after commit or rollback.
 */
#include "rest_handler.h"

#include "auth_context.h"
#include "http_util.h"
#include "rest_query.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include <set>

namespace rest_handler {

namespace {

using rest_query::RestError;

constexpr const char *OBJECT_TYPE = "application/vnd.pgrst.object+json; charset=utf-8";

std::string qualified(const Context &ctx, const Table &table)
{
    return pg::quote_ident(ctx.catalogue->schema()) + "." + pg::quote_ident(table.name);
}

std::string col(const Column &c, const std::string &alias = "_t")
{
    return alias + "." + pg::quote_ident(c.name);
}

// The value is appended first and the new size becomes its number, because PostgreSQL counts
// parameters from $1: with two values bound, the next one gets $3. All pieces of one statement
// must share the same params vector, or the numbers would point at the wrong values.
std::string placeholder(pg::Params &params, std::optional<std::string> value)
{
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
}

// Builds a PostgreSQL array literal to be bound as one text parameter. Each element is quoted, so
// commas, braces and the word NULL stay plain text, and quotes and backslashes are escaped: the
// items a and b,c become {"a","b,c"}. No items give {}, which matches no row under = any.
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

// Joins the filters with "and" and binds their values as it goes, continuing the numbering of
// anything the caller bound before. Without filters it returns an empty string, which build_update
// and build_delete rule out before they call it.
std::string where_clause(const rest_query::Query &q, pg::Params &params)
{
    std::string sql;
    for (const auto &f : q.filters) {
        std::string expr;
        const std::string c = col(*f.column);
        static const std::map<std::string, std::string> comparisons = {{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                                       {"gte", ">="}, {"lt", "<"},   {"lte", "<="}};
        if (const auto it = comparisons.find(f.op); it != comparisons.end()) {
            // The cast makes the comparison follow the column's type instead of text order:
            // age=gte.18 on an integer column gives _t."age" >= $1::integer, so 9 does not match.
            // A value that does not fit the type fails in the database and is answered by
            // send_pg_error.
            expr = c + " " + it->second + " " + placeholder(params, f.value) + "::" + f.column->type;
        } else if (f.op == "like" || f.op == "ilike") {
            std::string pattern = f.value;
            // Requests write the wildcard as *, so ab* becomes ab%. A % or _ already in the value
            // keeps its LIKE meaning.
            for (char &ch : pattern)
                if (ch == '*')
                    ch = '%';
            expr = c + "::text " + (f.op == "like" ? "like " : "ilike ") + placeholder(params, pattern);
        } else if (f.op == "in") {
            // The whole list is one parameter, so the statement text does not grow with the number
            // of items.
            expr = c + " = any(" + placeholder(params, array_literal(f.list)) + "::" + f.column->type + "[])";
        } else if (f.op == "is") {
            static const std::map<std::string, std::string> is_forms = {{"null", "is null"},
                                                                        {"not_null", "is not null"},
                                                                        {"true", "is true"},
                                                                        {"false", "is false"},
                                                                        {"unknown", "is unknown"}};
            // parse_filter admits just these five keys. The two lists must stay in step, because
            // at() throws std::out_of_range for an unknown key and handle does not catch that.
            expr = c + " " + is_forms.at(f.value);
        }
        // The parentheses make "not" cover the whole expression. Comparing a null column yields
        // null, and so does the negation, so not.eq.1 leaves out rows where the column is null.
        if (f.negate)
            expr = "not (" + expr + ")";
        sql += sql.empty() ? " where " : " and ";
        sql += expr;
    }
    return sql;
}

// An empty list means all columns, which is also how parse_select reports a *. Otherwise the
// request's order is kept: n:name gives _t."name" as "n", and json_agg later uses the alias as the
// JSON key.
std::string select_list(const rest_query::Query &q, const std::string &alias)
{
    if (q.select.empty())
        return alias + ".*";
    std::string out;
    for (const auto &item : q.select) {
        if (!out.empty())
            out += ", ";
        out += col(*item.column, alias);
        if (!item.alias.empty())
            out += " as " + pg::quote_ident(item.alias);
    }
    return out;
}

// Wraps a row source into one row: the rows as a JSON array, their count, the first row.
std::string aggregate(const std::string &rows_sql)
{
    // json_agg over no rows is null, hence the coalesce to an empty array. The outer select
    // returns exactly one row even then, so handle can read row 0 unchecked. The third column is
    // null without rows, and handle reads it only when the count is 1.
    return "select coalesce(_j, '[]'::json)::text, _n, (_j -> 0)::text from "
           "(select json_agg(_r) as _j, count(*) as _n from (" +
           rows_sql + ") as _r) as _s";
}

// Maps a SQLSTATE to an HTTP status, by full code or by its two-character class. A permission
// error is 401 for anon and 403 for other roles, and duplicate or foreign key conflicts are 409.
// Lost connections, exhausted resources, serialization failures and deadlocks become 503. Codes
// not listed fall to 400, so a new server-side failure must be added here or its message reaches
// the client.
int status_for(const pg::Error &e, const std::string &role)
{
    const std::string &s = e.sqlstate;
    if (s == "42501")
        return role == "anon" ? 401 : 403;
    if (s == "23505" || s == "23503")
        return 409;
    if (s == "57014")
        return 504; // statement timeout
    if (s.rfind("08", 0) == 0 || s.rfind("53", 0) == 0 || s == "40001" || s == "40P01")
        return 503;
    if (s.rfind("XX", 0) == 0)
        return 500;
    return 400;
}

void send_pg_error(const httplib::Request &req, httplib::Response &res, const pg::Error &e, const std::string &role)
{
    const int status = status_for(e, role);
    if (status >= 500) {
        // The database's own words stay in the server log: callers show messages to users.
        http_util::log_pg_error(req, e);
        http_util::rest_error(res, status, e.sqlstate, http_util::server_error_message(status));
        return;
    }
    // Below 500 the database's own message, detail and hint are passed on. pg::Error stores
    // missing fields as empty strings, which become nullopt here.
    http_util::rest_error(res, status, e.sqlstate, e.message,
                          e.detail.empty() ? std::nullopt : std::optional<std::string>(e.detail),
                          e.hint.empty() ? std::nullopt : std::optional<std::string>(e.hint));
}

nlohmann::json parse_body(const httplib::Request &req)
{
    // Bad syntax arrives as a discarded value, not an exception, and must be turned into a
    // RestError for handle to answer 400.
    auto body = http_util::parse_json(req.body);
    if (body.is_discarded())
        throw RestError(400, "PGRST102", "Empty or invalid json");
    return body;
}

// The payload's columns, each checked against the table.
std::vector<const Column *> payload_columns(const Table &table, const nlohmann::json &rows)
{
    // Gathers the union of the keys of all rows, each column once and in the order first seen:
    // [{"a":1},{"a":2,"b":3}] gives a and b. One unknown key refuses the whole request before any
    // SQL runs.
    std::vector<const Column *> cols;
    std::set<std::string> seen;
    for (const auto &row : rows) {
        if (!row.is_object())
            throw RestError(400, "PGRST102", "All object keys must match",
                            std::string("Every element of the body must be a JSON object"));
        for (const auto &[key, value] : row.items()) {
            (void)value;
            if (seen.count(key))
                continue;
            const Column *c = table.column(key);
            if (!c)
                throw RestError(400, "PGRST204",
                                "Could not find the '" + key + "' column of '" + table.name + "' in the schema cache");
            seen.insert(key);
            cols.push_back(c);
        }
    }
    return cols;
}

// Carries a builder's decisions to handle. representation requires aggregated, because the body is
// read from the aggregate row. The reverse does not hold: an update with nothing to change
// aggregates just for the count. handle overwrites success_status for writes, so the value set
// here decides only for reads.
struct Statement
{
    std::string sql;
    pg::Params params;
    bool aggregated = false;     // returns (array, count, first row)
    bool representation = false; // the rows go into the answer
    int success_status = 200;
};

Statement build_get(const Context &ctx, const Table &table, const rest_query::Query &q)
{
    Statement st;
    std::string rows =
        "select " + select_list(q, "_t") + " from " + qualified(ctx, table) + " as _t" + where_clause(q, st.params);
    if (!q.order.empty()) {
        rows += " order by ";
        for (std::size_t i = 0; i < q.order.size(); ++i) {
            const auto &o = q.order[i];
            if (i)
                rows += ", ";
            rows += col(*o.column) + (o.descending ? " desc" : " asc");
            // nulls_first has three states. When unset, nothing is added and PostgreSQL's default
            // applies: nulls last for asc, first for desc.
            if (o.nulls_first)
                rows += *o.nulls_first ? " nulls first" : " nulls last";
        }
    }
    // The cap is both the default and the upper bound: with a cap of 100, limit=500 and no limit
    // both give 100, while limit=20 stays 20. A cap of 0 or less leaves the client's limit alone.
    // The setting is read once, so the test and the min see the same value.
    std::optional<long long> limit = q.limit;
    if (const int cap = ctx.settings.max_rows.load(); cap > 0)
        limit = std::min<long long>(limit.value_or(cap), cap);
    if (limit)
        rows += " limit " + std::to_string(*limit);
    if (q.offset)
        rows += " offset " + std::to_string(*q.offset);
    // Limit and offset sit inside the aggregated source, so the count is that of the returned
    // rows, not of all matches.
    st.sql = aggregate(rows);
    st.aggregated = true;
    st.representation = true;
    return st;
}

// A write's statement: the write alone, or, when the client asked for the changed rows,
// the write returning them shaped by the query's select list. The write calls its table `_t`.
Statement write_statement(Statement st, const rest_query::Query &q, const rest_query::Prefer &prefer,
                          const std::string &sql)
{
    // Other return preferences run the bare write, and handle then takes the count from
    // affected(). The wrapping below binds nothing new, so the numbers in sql still fit st.params.
    if (prefer.ret != rest_query::Prefer::Return::Representation) {
        st.sql = sql;
        return st;
    }
    st.sql =
        "with _m as (" + sql + " returning _t.*) " + aggregate("select " + select_list(q, "_t") + " from _m as _t");
    st.aggregated = true;
    st.representation = true;
    return st;
}

Statement build_insert(const Context &ctx, const Table &table, const rest_query::Query &q,
                       const rest_query::Prefer &prefer, const nlohmann::json &body)
{
    // A single object is wrapped so that both body forms share one path. A scalar is wrapped too,
    // and the next check refuses it.
    const nlohmann::json rows = body.is_array() ? body : nlohmann::json::array({body});
    if (!body.is_array() && !body.is_object())
        throw RestError(400, "PGRST102", "Empty or invalid json");
    const auto cols = payload_columns(table, rows);

    Statement st;
    st.success_status = 201;
    std::string names;
    for (const Column *c : cols)
        names += (names.empty() ? "" : ", ") + pg::quote_ident(c->name);
    std::string sql = "insert into " + qualified(ctx, table) + " as _t ";
    if (cols.empty()) {
        // "default values" inserts exactly one row, so {} and [{}] pass, while [] with size 0 and
        // [{},{}] with size 2 are refused.
        if (rows.size() != 1)
            throw RestError(400, "PGRST102", "Empty or invalid json",
                            std::string("Objects without columns can only be inserted one at a time"));
        sql += "default values";
    } else {
        // PostgreSQL converts the bound JSON to the table's own row type. A column named in only
        // some rows is null in the others, and its default does not apply there: [{"a":1},{"b":2}]
        // inserts (1, null) and (null, 2).
        sql += "(" + names + ") select " + names + " from json_populate_recordset(null::" + qualified(ctx, table) +
               ", " + placeholder(st.params, rows.dump()) + "::json)";
    }

    // on_conflict has an effect only together with a resolution preference. When it is not given,
    // the primary key is the conflict target.
    if (prefer.resolution != rest_query::Prefer::Resolution::None) {
        std::vector<const Column *> target = q.on_conflict;
        if (target.empty())
            for (const auto &name : table.primary_key)
                target.push_back(table.column(name));
        if (target.empty())
            throw RestError(400, "PGRST100", "\"failed to parse on_conflict\"",
                            std::string("the table has no primary key; name the conflict columns"));
        std::string conflict;
        for (const Column *c : target)
            conflict += (conflict.empty() ? "" : ", ") + pg::quote_ident(c->name);
        sql += " on conflict (" + conflict + ")";
        // "do update" needs at least one column to set, so a row of defaults falls back to "do
        // nothing". Skipped rows are neither returned nor counted, so a request for a single
        // object can then end in 406.
        if (prefer.resolution == rest_query::Prefer::Resolution::IgnoreDuplicates || cols.empty()) {
            sql += " do nothing";
        } else {
            std::string sets;
            // excluded is the row that could not be inserted. Payload columns take its values, and
            // columns outside the payload keep what is stored.
            for (const Column *c : cols)
                sets +=
                    (sets.empty() ? "" : ", ") + pg::quote_ident(c->name) + " = excluded." + pg::quote_ident(c->name);
            sql += " do update set " + sets;
        }
    }

    return write_statement(std::move(st), q, prefer, sql);
}

Statement build_update(const Context &ctx, const Table &table, const rest_query::Query &q,
                       const rest_query::Prefer &prefer, const nlohmann::json &body)
{
    if (!body.is_object())
        throw RestError(400, "PGRST102", "Empty or invalid json", std::string("An update takes one JSON object"));
    const auto cols = payload_columns(table, nlohmann::json::array({body}));
    // Without filters where_clause would return nothing and the update would reach every row.
    // build_delete has the same guard.
    if (q.filters.empty())
        throw RestError(400, "21000", "UPDATE requires a WHERE clause");

    Statement st;
    if (cols.empty()) {
        // Nothing to change: answer with the rows the filters match, as an update would.
        st.sql = aggregate("select " + select_list(q, "_t") + " from " + qualified(ctx, table) + " as _t" +
                           where_clause(q, st.params));
        st.aggregated = true;
        // The aggregate runs in both cases because the single-object check needs the count. This
        // flag only decides whether the rows are sent.
        st.representation = prefer.ret == rest_query::Prefer::Return::Representation;
        return st;
    }
    // Only columns named in the payload are set. The record _p holds null for the others, so
    // setting them too would erase stored values.
    std::string sets;
    for (const Column *c : cols)
        sets += (sets.empty() ? "" : ", ") + pg::quote_ident(c->name) + " = _p." + pg::quote_ident(c->name);
    // The body is bound first as $1, so the filter values start at $2.
    const std::string record = placeholder(st.params, body.dump());
    const std::string sql = "update " + qualified(ctx, table) + " as _t set " + sets +
                            " from json_populate_record(null::" + qualified(ctx, table) + ", " + record +
                            "::json) as _p" + where_clause(q, st.params);
    return write_statement(std::move(st), q, prefer, sql);
}

Statement build_delete(const Context &ctx, const Table &table, const rest_query::Query &q,
                       const rest_query::Prefer &prefer)
{
    if (q.filters.empty())
        throw RestError(400, "21000", "DELETE requires a WHERE clause");
    Statement st;
    const std::string sql = "delete from " + qualified(ctx, table) + " as _t" + where_clause(q, st.params);
    return write_statement(std::move(st), q, prefer, sql);
}

// Either header may be absent, but one that is present must name the served schema, whatever the
// HTTP method. Case matters.
void check_profile(const httplib::Request &req, const std::string &schema)
{
    for (const char *header : {"Accept-Profile", "Content-Profile"}) {
        if (req.has_header(header) && http_util::trim(req.get_header_value(header)) != schema)
            throw RestError(406, "PGRST106", "The schema must be one of the following: " + schema);
    }
}

} // namespace

void handle(Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    // Nothing is written here when there is no caller, so this return relies on rest_caller having
    // filled in res.
    const auto caller = auth_context::rest_caller(ctx, req, res);
    if (!caller)
        return;
    const std::string table_name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    try {
        check_profile(req, ctx.catalogue->schema());
        const Table *table = ctx.catalogue->table(table_name);
        if (!table)
            throw RestError(404, "PGRST205",
                            "Could not find the table '" + ctx.catalogue->schema() + "." + table_name +
                                "' in the schema cache");
        const auto query = rest_query::parse(req, *table);
        const auto prefer = rest_query::parse_prefer(req);
        const bool single = rest_query::wants_single_object(req);

        Statement st;
        if (req.method == "GET" || req.method == "HEAD") {
            st = build_get(ctx, *table, query);
        } else if (req.method == "POST") {
            st = build_insert(ctx, *table, query, prefer, parse_body(req));
        } else if (req.method == "PATCH") {
            st = build_update(ctx, *table, query, prefer, parse_body(req));
        } else if (req.method == "DELETE") {
            st = build_delete(ctx, *table, query, prefer);
        } else {
            throw RestError(405, "PGRST117", "Unsupported HTTP method: " + req.method);
        }
        const bool is_write = req.method != "GET" && req.method != "HEAD";
        // POST answers 201 with or without rows. PATCH and DELETE answer 200 with rows and 204
        // without, and reads keep the 200 from Statement.
        if (is_write && st.representation)
            st.success_status = req.method == "POST" ? 201 : 200;
        else if (is_write)
            st.success_status = req.method == "POST" ? 201 : 204;

        // Taken only after parsing and building, so a refused request does not occupy a
        // connection. When a later statement throws, leaving the try block destroys the lease,
        // which rolls back and returns the connection before the catch blocks run.
        auto conn = ctx.pool->acquire();
        conn->exec("begin");
        // The final true limits each setting to the current transaction, so "begin" must come
        // first. Commit or rollback then clears the role and claims before another request uses
        // this pooled connection.
        conn->exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                   "set_config('request.method', $3, true), set_config('request.path', $4, true)",
                   {caller->role, caller->claims.dump(), req.method, req.path});
        const auto result = conn->exec(st.sql, st.params);
        const long long count = st.aggregated ? std::stoll(result.get(0, 1)) : result.affected();
        // Checked before the commit, so a write that touched 0 or 2 rows is undone and not merely
        // reported.
        if (single && count != 1) {
            conn->exec("rollback");
            http_util::rest_error(res, 406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                  "The result contains " + std::to_string(count) + " rows");
            return;
        }
        // The response is filled in after this point because a commit can still fail, for example
        // on a deferred constraint, and must then be answered as an error.
        conn->exec("commit");

        if (prefer.resolution == rest_query::Prefer::Resolution::MergeDuplicates && req.method == "POST")
            res.set_header("Preference-Applied", "resolution=merge-duplicates");
        else if (prefer.resolution == rest_query::Prefer::Resolution::IgnoreDuplicates && req.method == "POST")
            res.set_header("Preference-Applied", "resolution=ignore-duplicates");

        if (!st.representation) {
            res.status = st.success_status;
            return;
        }
        if (!is_write)
            res.set_header("Content-Range", count > 0 ? "0-" + std::to_string(count - 1) + "/*" : "*/*");
        if (single)
            http_util::send_raw(res, st.success_status, result.get(0, 2), OBJECT_TYPE);
        else
            http_util::send_raw(res, st.success_status, result.get(0, 0));
    } catch (const RestError &e) {
        http_util::rest_error(res, e.status, e.code, e.message, e.details, e.hint);
    } catch (const pg::Error &e) {
        send_pg_error(req, res, e, caller->role);
    }
}

} // namespace rest_handler
