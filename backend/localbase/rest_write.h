#pragma once

#include "body_scan.h"
#include "rest_query.h"
#include "rest_sql.h"

#include <string>

// The statements of the data API's writes. The body's text is the one parameter that
// carries values; PostgreSQL reads the rows out of it, so no row is built here.
namespace rest_write {

// Each returns SQL giving one row (rows as JSON or null, their count, the first row or
// null); with `representation` the rows are shaped by the query's select list.
std::string insert(rest_sql::Builder &b, const rest_query::Query &q, const rest_query::Prefer &prefer,
                   const body_scan::Shape &shape, const std::string &body_param, bool representation);
std::string update(rest_sql::Builder &b, const rest_query::Query &q, const body_scan::Shape &shape,
                   const std::string &body_param, bool representation);
std::string remove(rest_sql::Builder &b, const rest_query::Query &q, bool representation);

// The body's keys as columns of the table (all of them are, the scan checked), limited
// to `columns=` when the request gives it.
std::vector<const Column *> payload_columns(const Table &table, const rest_query::Query &q,
                                            const std::vector<std::string> &keys);

} // namespace rest_write
