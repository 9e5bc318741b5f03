#pragma once

// The fake HTTP servers (cpp-httplib) keep a connection open for its client's next
// request, as a real server does. After stop() the library still waits for that request
// until the connection's keep-alive time-out (5 s), and the app's pooled connections in
// the same process never send one: every fake would take 5 s to stop. Ending the kept
// connections first lets it stop at once; while the test runs, connections are kept
// and reused as before.
namespace fake_http {

// Shuts down every connection accepted on `port` in this process. Call it while the
// server still listens there, so that no other socket can have that port.
void end_kept_connections(int port);

} // namespace fake_http
