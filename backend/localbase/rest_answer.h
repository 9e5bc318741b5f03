#pragma once

#include "pg.h"

#include <httplib.h>

#include <optional>
#include <string>

// How the data API answers: database failures as {code, message, details, hint} with the
// status PostgREST gives them, and the Content-Range of a page of rows.
namespace rest_answer {

int status_for(const pg::Error &e, const std::string &role);
void send_pg_error(const httplib::Request &req, httplib::Response &res, const pg::Error &e, const std::string &role);

// "0-9/42", "10-19/*", "*/0": the rows answered, from `offset`, and the total if counted.
std::string content_range(long long offset, long long rows, std::optional<long long> total);

// The planner's estimate of the rows `sql` gives, read from EXPLAIN (FORMAT JSON).
long long planned_rows(pg::Connection &conn, const std::string &sql, const pg::Params &params);

} // namespace rest_answer
