/*
 * Serves reads and writes on one table by turning each request into a main SQL statement that runs
 * with the caller's role. handle resolves the caller, parses the query and headers, and has build
 * produce a Statement before it takes a pooled connection. Inside a transaction it sets the role
 * and claims, fetches the total if one was asked for, then runs the statement. Row 0 of the result
 * holds the array or CSV text, the row count and the lone object in columns 0, 1 and 2. A
 * RestError thrown on the way becomes the error answer at the end of handle.
 */
#include "rest_handler.h"

#include "auth_context.h"
#include "body_scan.h"
#include "http_util.h"
#include "rest_answer.h"
#include "rest_query.h"
#include "rest_sql.h"
#include "rest_write.h"

#include <algorithm>

namespace rest_handler {

namespace {

using rest_query::Prefer;
using rest_query::RestError;

constexpr const char *OBJECT_TYPE = "application/vnd.pgrst.object+json; charset=utf-8";
constexpr const char *CSV_TYPE = "text/csv; charset=utf-8";

// The body's shape, or the refusal PostgREST gives for such a body.
body_scan::Shape scan_body(const std::string &body, const Table &table, const rest_query::Query &q, bool allow_array)
{
    // With columns= present, any key passes the scan; without it, the first key that is not a
    // column of the table ends in the PGRST204 refusal.
    const bool any_key = !q.columns.empty(); // keys outside columns= are ignored
    auto result = body_scan::scan(body, allow_array,
                                  [&](const std::string &key) { return any_key || table.column(key) != nullptr; });
    switch (result.problem) {
    case body_scan::Problem::None:
        return std::move(result.shape);
    case body_scan::Problem::NotJson:
        throw RestError(400, "PGRST102", "Empty or invalid json");
    case body_scan::Problem::NotObjects:
        throw RestError(400, "PGRST102", "All object keys must match",
                        std::string(allow_array ? "Every element of the body must be a JSON object"
                                                : "An update takes one JSON object"));
    case body_scan::Problem::UnknownKey:
        throw RestError(400, "PGRST204",
                        "Could not find the '" + result.detail + "' column of '" + table.name +
                            "' in the schema cache");
    case body_scan::Problem::NulCharacter:
        // Leaves the switch for the throw below it, which therefore serves this one problem only.
        break;
    }
    throw RestError(400, "22P05", "Text may not contain NUL characters (\\u0000)");
}

// What build hands to handle: the main statement and, for counted reads, a second one. Each has
// its own parameter list because each is executed separately with its own placeholders.
struct Statement
{
    std::string sql;
    pg::Params params;
    bool representation = false; // the rows go into the answer
    int success_status = 200;
    // For counts of reads: the rows the filters match, without the page.
    std::string count_sql;
    pg::Params count_params;
};

// Chooses the SQL by method without touching the database, so a refusal thrown here costs no
// connection. The body is taken by value because writes move it into the parameter list.
Statement build(const Context &ctx, const httplib::Request &req, const rest_query::Query &q, const Prefer &prefer,
                std::string body, bool csv)
{
    Statement st;
    rest_sql::Builder b(ctx.catalogue->schema(), st.params);
    const Table &table = *q.root.table;
    if (req.method == "GET" || req.method == "HEAD") {
        std::optional<long long> cap;
        // A max_rows of zero or less leaves cap unset, so only the request's own limit bounds the
        // page.
        if (const int max_rows = ctx.settings.max_rows.load(); max_rows > 0)
            cap = max_rows;
        const std::string rows = "select " + b.select_list(q.root, "_t") + " from " + b.qualified(table) + " as _t" +
                                 b.where(q.root, "_t") + b.order_and_page(q.root, "_t", cap);
        st.sql = csv ? rest_sql::aggregate_csv(rows) : rest_sql::aggregate(rows);
        st.representation = true;
        if (prefer.count != Prefer::Count::None) {
            // A fresh builder fills count_params. Sharing st.params would mix the page query's
            // values into a statement that has no placeholders for them.
            rest_sql::Builder counting(ctx.catalogue->schema(), st.count_params);
            st.count_sql = "select 1 from " + counting.qualified(table) + " as _t" + counting.where(q.root, "_t");
        }
        return st;
    }
    st.representation = prefer.ret == Prefer::Return::Representation;
    if (req.method == "POST") {
        // The scan must come first: the next line moves the body away, and insert needs the shape
        // to know which keys were sent.
        const auto shape = scan_body(body, table, q, true);
        const std::string param = b.placeholder(std::move(body));
        st.sql = rest_write::insert(b, q, prefer, shape, param, st.representation);
        st.success_status = 201;
    } else if (req.method == "PATCH") {
        // Only conditions on the root level count here. A PATCH with just limit=1, or with a
        // filter on an embedded resource, is still refused, which keeps a forgotten filter from
        // updating the whole table.
        if (q.root.where.empty())
            throw RestError(400, "21000", "UPDATE requires a WHERE clause");
        const auto shape = scan_body(body, table, q, false);
        const std::string param = b.placeholder(std::move(body));
        st.sql = rest_write::update(b, q, shape, param, st.representation);
        st.success_status = st.representation ? 200 : 204;
    } else if (req.method == "DELETE") {
        if (q.root.where.empty())
            throw RestError(400, "21000", "DELETE requires a WHERE clause");
        st.sql = rest_write::remove(b, q, st.representation);
        st.success_status = st.representation ? 200 : 204;
    } else {
        throw RestError(405, "PGRST117", "Unsupported HTTP method: " + req.method);
    }
    return st;
}

// The total the client asked for: exact, the planner's estimate, or (estimated) exact
// while the planner expects no more rows than one answer may carry.
std::optional<long long> count_rows(pg::Connection &conn, const Context &ctx, const Prefer &prefer, Statement &st)
{
    // Empty for writes and for reads without a count preference; content_range then gets no total.
    if (st.count_sql.empty())
        return std::nullopt;
    // Planned and estimated counts both ask the planner first. With max_rows at 1000, an estimated
    // count planned at 5000 is returned as 5000, while one planned at 800 goes on to the exact
    // count. With no cap, an estimated count is always counted exactly.
    if (prefer.count != Prefer::Count::Exact) {
        const long long planned = rest_answer::planned_rows(conn, st.count_sql, st.count_params);
        const int cap = ctx.settings.max_rows.load();
        if (prefer.count == Prefer::Count::Planned || (cap > 0 && planned > cap))
            return planned;
    }
    return std::stoll(conn.exec("select count(*) from (" + st.count_sql + ") as _c", st.count_params).get(0, 0));
}

// Reports only the preferences that shaped an insert, joined by commas. For other methods nothing
// is collected and the header is left out.
void answer_preferences(httplib::Response &res, const httplib::Request &req, const Prefer &prefer)
{
    std::vector<std::string> applied;
    if (req.method == "POST" && prefer.resolution == Prefer::Resolution::MergeDuplicates)
        applied.push_back("resolution=merge-duplicates");
    else if (req.method == "POST" && prefer.resolution == Prefer::Resolution::IgnoreDuplicates)
        applied.push_back("resolution=ignore-duplicates");
    if (req.method == "POST" && prefer.missing_default)
        applied.push_back("missing=default");
    std::string text;
    for (const auto &a : applied)
        text += (text.empty() ? "" : ", ") + a;
    if (!text.empty())
        res.set_header("Preference-Applied", text);
}

} // namespace

// A header that is absent passes; one that is present must equal the schema exactly after
// trimming. Both are checked whatever the method.
void check_profile(const httplib::Request &req, const std::string &schema)
{
    for (const char *header : {"Accept-Profile", "Content-Profile"}) {
        if (req.has_header(header) && http_util::trim(req.get_header_value(header)) != schema)
            throw RestError(406, "PGRST106", "The schema must be one of the following: " + schema);
    }
}

void handle(Context &ctx, const httplib::Request &req, httplib::Response &res, std::string body)
{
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
        const auto query = rest_query::parse(*ctx.catalogue, req, *table);
        const auto prefer = rest_query::parse_prefer(req);
        const bool read = req.method == "GET" || req.method == "HEAD";
        // CSV is for reads only and wins over the single-object form, so at most one of the two
        // flags is true.
        const bool csv = read && rest_query::wants_csv(req);
        const bool single = !csv && rest_query::wants_single_object(req);
        Statement st = build(ctx, req, query, prefer, std::move(body), csv);

        auto conn = ctx.pool->acquire();
        // The transaction must open before set_config: its third argument, true, limits each
        // setting to this transaction, so the role and claims do not stay on the pooled connection
        // for the next request.
        conn->exec("begin");
        conn->exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                   "set_config('request.method', $3, true), set_config('request.path', $4, true)",
                   {caller->role, caller->claims.dump(), req.method, req.path});
        // Runs after the role is set, so the total covers the rows this caller may see.
        const std::optional<long long> total = count_rows(*conn.operator->(), ctx, prefer, st);
        const auto result = std::make_shared<const pg::Result>(conn->exec(st.sql, std::move(st.params)));
        const long long count = std::stoll(result->get(0, 1));
        // Checked before the commit, so a PATCH that asks for one object but matches three rows is
        // rolled back and changes nothing.
        if (single && count != 1) {
            conn->exec("rollback");
            http_util::rest_error(res, 406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                  "The result contains " + std::to_string(count) + " rows");
            return;
        }
        conn->exec("commit");

        answer_preferences(res, req, prefer);
        if (read) {
            const long long offset = query.root.offset.value_or(0);
            res.set_header("Content-Range", rest_answer::content_range(offset, count, total));
            // With a total of 25, offset 0 and 10 rows give 206, and so do offset 20 and the last
            // 5 rows; offset 0 with all 25 gives 200. Without a total the answer is always 200.
            const bool partial = total && (offset > 0 || offset + count < *total);
            st.success_status = partial ? 206 : 200;
        } else if (prefer.count != Prefer::Count::None) {
            // For writes the total is the number of rows affected. The range itself is empty when
            // those rows are not sent back.
            res.set_header("Content-Range", rest_answer::content_range(0, st.representation ? count : 0, count));
        }
        if (!st.representation) {
            res.status = st.success_status;
            return;
        }
        // The last two numbers pick the cell to send: row 0, column 2 for the lone object, column
        // 0 for the array or CSV text.
        if (single)
            http_util::send_result(req, res, st.success_status, result, 0, 2, OBJECT_TYPE);
        else
            http_util::send_result(req, res, st.success_status, result, 0, 0, csv ? CSV_TYPE : nullptr);
    } catch (const RestError &e) {
        http_util::rest_error(res, e.status, e.code, e.message, e.details, e.hint);
    } catch (const pg::Error &e) {
        rest_answer::send_pg_error(req, res, e, caller->role);
    }
}

} // namespace rest_handler
