#pragma once

#include "context.h"
#include "realtime_hub.h"

#include <httplib.h>

// GET /realtime/v1/websocket?apikey=<key>&vsn=1.0.0: the realtime channel's websocket, on
// the same port as the data API. The handshake is checked here, on the HTTP worker; the
// upgraded connection then belongs to the hub, off the workers.
namespace realtime_endpoint {

void upgrade(const Context &ctx, RealtimeHub &hub, const httplib::Request &req, httplib::Response &res);

} // namespace realtime_endpoint
