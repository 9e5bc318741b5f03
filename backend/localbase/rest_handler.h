#pragma once

#include "context.h"

#include <httplib.h>

// The data API: /rest/v1/<table> with GET, POST, PATCH and DELETE.
namespace rest_handler {

void handle(Context &ctx, const httplib::Request &req, httplib::Response &res);

} // namespace rest_handler
