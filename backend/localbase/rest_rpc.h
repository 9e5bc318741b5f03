#pragma once

#include "context.h"

#include <httplib.h>

#include <string>

// /rest/v1/rpc/<function>: calls a function of the served schema with named arguments
// (POST: a JSON object; GET and HEAD: query parameters, in a read-only transaction).
// Functions returning rows take select, filters, order and limit like a table.
namespace rest_rpc {

void call(Context &ctx, const httplib::Request &req, httplib::Response &res, std::string body = {});

} // namespace rest_rpc
