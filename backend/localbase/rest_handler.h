#pragma once

#include "context.h"

#include <httplib.h>

#include <string>

// The data API: /rest/v1/<table> with GET, HEAD, POST, PATCH and DELETE, and
// /rest/v1/rpc/<function>.
namespace rest_handler {

// `body` is the request's body, read by the caller (writes only).
void handle(Context &ctx, const httplib::Request &req, httplib::Response &res, std::string body = {});

// Checks Accept-Profile / Content-Profile against the served schema (406 otherwise).
void check_profile(const httplib::Request &req, const std::string &schema);

} // namespace rest_handler
