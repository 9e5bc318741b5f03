/*
 * Turns database results and failures into HTTP answers. `send_pg_error` takes its status from
 * `status_for`, and that status also decides how much of the error the caller sees: below 500 the
 * database's message, detail and hint are passed on, from 500 up a general message replaces them.
 */
#include "rest_answer.h"

#include "http_util.h"

#include <nlohmann/json.hpp>

namespace rest_answer {

int status_for(const pg::Error &e, const std::string &role)
{
    const std::string &s = e.sqlstate;
    // The same refusal is 401 for anon, who may still sign in, and 403 for a role already known.
    if (s == "42501")
        return role == "anon" ? 401 : 403;
    if (s == "23505" || s == "23503")
        return 409;
    if (s == "25006")
        return 405; // a write in a read-only call (GET of a function that changes data)
    if (s == "57014")
        return 504; // statement timeout
    // The first two tests match a whole class by its two-character prefix, so "08006" gives 503.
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
    http_util::rest_error(res, status, e.sqlstate, e.message,
                          e.detail.empty() ? std::nullopt : std::optional<std::string>(e.detail),
                          e.hint.empty() ? std::nullopt : std::optional<std::string>(e.hint));
}

std::string content_range(long long offset, long long rows, std::optional<long long> total)
{
    const std::string of = total ? std::to_string(*total) : "*";
    if (rows <= 0)
        return "*/" + of;
    // The range's end is inclusive, hence the -1: offset 20 with 5 rows of 25 gives "20-24/25".
    return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + of;
}

long long planned_rows(pg::Connection &conn, const std::string &sql, const pg::Params &params)
{
    // Plain EXPLAIN plans the query without running it. Parsing with exceptions off turns bad text
    // into a discarded value, which fails the array test below and gives 0.
    const auto plan =
        nlohmann::json::parse(conn.exec("explain (format json) " + sql, params).get(0, 0), nullptr, false);
    if (plan.is_array() && !plan.empty() && plan[0].contains("Plan") && plan[0]["Plan"].contains("Plan Rows"))
        return static_cast<long long>(plan[0]["Plan"]["Plan Rows"].get<double>());
    return 0;
}

} // namespace rest_answer
