/*
 * Calls a database function named in the request path and answers with its result as JSON.
 * Argument names come from the POST body's keys or from the query string, and choose uses them to
 * pick among functions of the same name. call_sql then writes the call, which call wraps according
 * to what the function returns. Each wrapper yields the same three columns: the value or array, a
 * row count and the single object. The statement runs in a transaction under the caller's role,
 * and is rolled back if one object was asked for and the count is not 1.
 */
#include "rest_rpc.h"

#include "auth_context.h"
#include "body_scan.h"
#include "http_util.h"
#include "rest_answer.h"
#include "rest_handler.h"
#include "rest_query.h"
#include "rest_sql.h"

#include <algorithm>
#include <set>

namespace rest_rpc {

namespace {

using rest_query::RestError;

// The argument names a request gives: a POST body's keys, or the query parameters that
// name an argument of some function of that name (the others filter the result).
std::set<std::string> given_names(const httplib::Request &req, const std::vector<const Function *> &candidates,
                                  const body_scan::Shape *body)
{
    std::set<std::string> names;
    // Every body key counts as an argument, known or not, so a misspelt key makes choose find
    // nothing. With a body, the query parameters are left to filter the result.
    if (body) {
        names.insert(body->keys.begin(), body->keys.end());
        return names;
    }
    for (const auto &[name, value] : rest_query::query_params(req)) {
        (void)value;
        // A query parameter is an argument if any candidate has one of that name, even if that
        // candidate is not the one chosen later. The set drops repeats.
        for (const Function *f : candidates)
            for (const auto &arg : f->arguments)
                if (arg.name == name)
                    names.insert(name);
    }
    return names;
}

// The function whose arguments fit the names given: each given one is an argument, and
// every argument without a default is given.
const Function *choose(const std::vector<const Function *> &candidates, const std::set<std::string> &names)
{
    // The first fit in candidate order wins. For a function with a required a and an optional b,
    // the names {a} and {a, b} fit, but {b} lacks a and {a, c} has a stranger. No names at all fit
    // a function whose arguments all have defaults.
    for (const Function *f : candidates) {
        bool fits = true;
        for (const auto &name : names)
            fits = fits && std::any_of(f->arguments.begin(), f->arguments.end(),
                                       [&](const Function::Argument &a) { return a.name == name; });
        for (const auto &arg : f->arguments)
            fits = fits && (arg.has_default || names.count(arg.name) > 0);
        if (fits)
            return f;
    }
    return nullptr;
}

// Quotes text as an SQL string by doubling each single quote, so it's becomes 'it''s'. Used for
// argument names that serve as JSON keys inside the statement.
std::string literal(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// `schema.name(a => <value>, ...)` with each value read from the body or a parameter.
std::string call_sql(rest_sql::Builder &b, const Function &f, const std::set<std::string> &names,
                     const httplib::Request &req, const std::string &body_param)
{
    std::string args;
    for (const auto &arg : f.arguments) {
        // An argument that was not given is left out of the call, so the database fills in its
        // default. Passing null instead would override that default.
        if (!names.count(arg.name))
            continue;
        std::string value;
        // Arguments come from the query string here. Each value is sent as a parameter and cast to
        // the argument's type; for a repeated name the first value is used.
        if (body_param.empty()) {
            value = b.placeholder(rest_query::query_param(req, arg.name).value_or("")) + "::" + arg.type;
        } else {
            const std::string field = body_param + "::json -> " + literal(arg.name);
            // The -> operator keeps the value as JSON, so objects and strings reach a JSON
            // argument intact. The other branches need ->>, which yields plain text to cast.
            if (arg.is_json)
                value = "(" + field + ")::" + arg.type;
            else if (arg.is_array)
                value = "(case when json_typeof(" + field +
                        ") = 'array' then (select array_agg(_v) from "
                        "json_array_elements_text(" +
                        field + ") as _v)::text else " + body_param + "::json ->> " + literal(arg.name) +
                        " end)::" + arg.type;
            else
                value = "(" + body_param + "::json ->> " + literal(arg.name) + ")::" + arg.type;
        }
        // Named notation ties each value to its argument, so leaving some out does not shift the
        // others.
        args += (args.empty() ? "" : ", ") + pg::quote_ident(arg.name) + " => " + value;
    }
    return b.qualified(f.result) + "(" + args + ")";
}

} // namespace

void call(Context &ctx, const httplib::Request &req, httplib::Response &res, std::string body)
{
    const auto caller = auth_context::rest_caller(ctx, req, res);
    if (!caller)
        return;
    const std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    try {
        rest_handler::check_profile(req, ctx.catalogue->schema());
        const auto candidates = ctx.catalogue->functions(name);
        std::optional<body_scan::Shape> shape;
        if (req.method == "POST") {
            // A POST without a body is a call without arguments, not invalid JSON.
            if (http_util::trim(body).empty())
                body = "{}";
            // Every key is accepted at this point because the function is not known yet; choose
            // judges the names afterwards.
            auto scanned = body_scan::scan(body, false, [](const std::string &) { return true; });
            if (scanned.problem == body_scan::Problem::NulCharacter)
                throw RestError(400, "22P05", "Text may not contain NUL characters (\\u0000)");
            if (scanned.problem != body_scan::Problem::None)
                throw RestError(400, "PGRST102", "Empty or invalid json",
                                std::string("The arguments of a function call are one JSON object"));
            shape = std::move(scanned.shape);
        }
        const auto names = given_names(req, candidates, shape ? &*shape : nullptr);
        const Function *f = choose(candidates, names);
        // The message lists the names given, in sorted order, since the mismatch may lie in them
        // rather than in the function's name.
        if (!f) {
            std::string listed;
            for (const auto &n : names)
                listed += (listed.empty() ? "" : ", ") + n;
            throw RestError(404, "PGRST202",
                            "Could not find the function " + ctx.catalogue->schema() + "." + name +
                                (listed.empty() ? " without parameters" : "(" + listed + ")") + " in the schema cache",
                            std::nullopt,
                            std::string("Check the function's name and the names of the arguments given"));
        }

        pg::Params params;
        // The builder and every fragment below share params, so the call's values and the filters'
        // values end up in one list for one statement.
        rest_sql::Builder b(ctx.catalogue->schema(), params);
        // Without arguments the body is not sent: every parameter must appear in the SQL.
        const std::string body_param = shape && !names.empty() ? b.placeholder(std::move(body)) : std::string();
        const std::string call = call_sql(b, *f, names, req, body_param);
        const auto prefer = rest_query::parse_prefer(req);
        const bool single = rest_query::wants_single_object(req);
        std::string sql;
        std::optional<rest_query::Query> query;
        if (f->returns_rows) {
            // The function's rows are treated like a table: select, filters, order and paging work
            // on its result. Parameters already used as arguments are skipped, or they would also
            // filter the rows.
            query = rest_query::parse(*ctx.catalogue, req, f->result,
                                      [&names](const std::string &param) { return names.count(param) > 0; });
            const std::string rows = "select " + b.select_list(query->root, "_t") + " from " + call + " as _t" +
                                     b.where(query->root, "_t") + b.order_and_page(query->root, "_t");
            sql = rest_sql::aggregate(rows);
        } else if (f->returns_void) {
            // A void function has no value to send, so the fixed count of 1 only satisfies the
            // checks that follow.
            sql = "select null::text, 1, null::text from (select " + call + ") as _v";
        } else if (f->returns_set) {
            // The alias _r(_v) names the one column of a set of plain values so that it can be
            // aggregated. An empty set becomes [] instead of null.
            sql =
                "select coalesce(json_agg(_r._v), '[]'::json)::text, count(*), null::text from " + call + " as _r(_v)";
        } else {
            sql = "select to_json(" + call + ")::text, 1, null::text";
        }

        auto conn = ctx.pool->acquire();
        // Anything but a POST runs read only, so PostgreSQL refuses a function that tries to write
        // during a GET.
        conn->exec(req.method == "POST" ? "begin" : "begin read only");
        conn->exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                   "set_config('request.method', $3, true), set_config('request.path', $4, true)",
                   {caller->role, caller->claims.dump(), req.method, req.path});
        // The answer is copied out as a string so that the result can be released at the end of
        // the block, before the transaction is closed.
        std::string answer;
        long long count = 0;
        {
            const auto result = conn->exec(sql, std::move(params));
            count = std::stoll(result.get(0, 1));
            // One composite row (not a set) is answered as an object, as is any single row asked for.
            const bool object = single || (f->returns_rows && !f->returns_set);
            // An SQL null, such as a scalar function returning nothing, is answered as the JSON
            // text null.
            answer = object ? result.opt(0, 2).value_or("null") : result.opt(0, 0).value_or("null");
        }
        if (single && count != 1) {
            // Undoes whatever the function wrote, since the client is told that the call failed.
            conn->exec("rollback");
            http_util::rest_error(res, 406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                  "The result contains " + std::to_string(count) + " rows");
            return;
        }
        conn->exec("commit");
        if (f->returns_void) {
            res.status = 204;
            return;
        }
        // The count is taken after filters and paging, so the total given here is the number of
        // rows in this answer, not of all rows the function produced.
        if (f->returns_set && prefer.count != rest_query::Prefer::Count::None)
            res.set_header("Content-Range", rest_answer::content_range(0, count, count));
        http_util::send_raw(res, 200, std::move(answer),
                            single ? "application/vnd.pgrst.object+json; charset=utf-8" : nullptr);
    } catch (const RestError &e) {
        http_util::rest_error(res, e.status, e.code, e.message, e.details, e.hint);
    } catch (const pg::Error &e) {
        rest_answer::send_pg_error(req, res, e, caller->role);
    }
}

} // namespace rest_rpc
