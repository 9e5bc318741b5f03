// localbase: a local stand-in for a hosted Supabase project. It serves the subset of the
// auth API (/auth/v1) and the data API (/rest/v1) the desktop app uses, over a real
// PostgreSQL database holding the project's schema and row-level security. Every data
// request runs in one transaction under the caller's role and JWT claims, so the
// database's policies decide what it may see and change. Binds to 127.0.0.1 only.
//
// Usage:
//   localbase --db <libpq conninfo> --jwt-secret-file <file> [--port N] [--port-file <file>]
//             [--test-mode --admin-token-file <file>] [--require-email-confirmation]
//             [--bcrypt-cost N] [--threads N] [--pool-idle-seconds N] [--realtime-buffer-bytes N]
//   localbase --print-anon-key --jwt-secret-file <file>
//
// Endpoints (all JSON):
//   POST /auth/v1/signup                        {email, password, data}
//   POST /auth/v1/token?grant_type=password     {email, password}
//   POST /auth/v1/token?grant_type=refresh_token {refresh_token}
//   GET  /auth/v1/user                          Bearer access token
//   PUT  /auth/v1/user                          {password, email, data}
//   POST /auth/v1/recover                       {email} (logged; no mail is sent)
//   POST /auth/v1/logout[?scope=global|local|others]
//   GET  /auth/v1/health
//   GET|HEAD|POST|PATCH|DELETE /rest/v1/<table> select (with embedded resources),
//                                               col=op.value, or/and groups, order, limit,
//                                               offset, on_conflict, columns; Prefer (return,
//                                               resolution, count, missing); Accept (single
//                                               object, text/csv)
//   GET|HEAD|POST /rest/v1/rpc/<function>       named arguments
//   GET  /realtime/v1/websocket?apikey=..&vsn=1.0.0 the realtime channel (Phoenix channels over a
//                                               websocket): postgres_changes of the tables in the
//                                               supabase_realtime publication
//
// Test mode only (--test-mode), no apikey needed, but every request carries
// "Authorization: Bearer <the token in --admin-token-file>" and a POST declares its body
// "Content-Type: application/json" (401 / 415 otherwise):
//   POST   /__test/faults    {"path_prefix":"/rest/v1/topics", "method":"POST" (optional, any),
//                             "status":500 (optional), "count":1 (default 1; 0 = until cleared),
//                             "stall_ms":0 (optional, at most 60000), "body":... (optional)}
//          The next `count` requests whose path starts with path_prefix (and whose method
//          matches) are held for stall_ms, then answered with `status` and `body` (a string
//          is sent as it stands, anything else as JSON; default {"code":"injected_fault",
//          "message":...}); a fault without status only delays. A stall holds one worker
//          thread; the others keep serving. Answer 201 with the fault and its id.
//   GET    /__test/faults    the armed faults;   DELETE /__test/faults   disarm all (204)
//   GET    /__test/requests?path_prefix=/rest/v1/topics&method=GET
//                            {"count":N, "requests":[{"method","path","count"}]}: requests
//                            received (faulted ones included; /__test ones not)
//   DELETE /__test/requests  reset the counters (204)
//   GET|POST /__test/config  {"require_email_confirmation":bool, "access_token_ttl":seconds,
//                             "refresh_reuse_interval":seconds, "max_rows":n (0: no cap)}
//   POST   /__test/confirm   {"email"}: mark the address confirmed (404 when unknown)
//   POST   /__test/jwt       {"claims":{...}} → {"token"}: signs the claims with the secret
//   POST   /__test/realtime/cut  cuts every realtime connection without a close frame, as a
//                            lost network does → {"cut": <how many>}

#include "auth_account.h"
#include "auth_context.h"
#include "auth_handler.h"
#include "catalogue.h"
#include "context.h"
#include "guarded_server.h"
#include "http_util.h"
#include "pg.h"
#include "realtime_changes.h"
#include "realtime_endpoint.h"
#include "realtime_hub.h"
#include "request_guard.h"
#include "rest_handler.h"
#include "rest_rpc.h"
#include "test_hooks.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sstream>
#include <thread>

namespace {

// The largest request body the server takes (413 beyond it). Clients writing in bulk
// split their rows into requests below it.
constexpr std::size_t MAX_BODY_BYTES = 8 * 1024 * 1024;

struct Options
{
    std::string conninfo;
    std::string secret_file;
    std::string port_file;
    std::string admin_token_file;
    int port = 0;
    // httplib holds a worker thread for every open connection, idle kept-alive ones
    // included: enough for a handful of apps' connections with room for new ones.
    int threads = 64;
    // Database connections idle longer than this are closed (a few are kept warm).
    int pool_idle_seconds = 30;
    int bcrypt_cost = 10;
    // The most bytes one realtime subscriber may leave unread before it is dropped.
    int realtime_buffer_bytes = 4 * 1024 * 1024;
    bool test_mode = false;
    bool require_confirmation = false;
    bool print_anon_key = false;
};

[[noreturn]] void usage(const std::string &problem)
{
    std::cerr
        << "localbase: " << problem << "\n"
        << "usage: localbase --db <conninfo> --jwt-secret-file <file> [--port N] [--port-file <file>]\n"
        << "                 [--test-mode --admin-token-file <file>] [--require-email-confirmation]\n"
        << "                 [--bcrypt-cost N] [--threads N] [--pool-idle-seconds N] [--realtime-buffer-bytes N]\n"
        << "       localbase --print-anon-key --jwt-secret-file <file>\n";
    std::exit(2);
}

int to_int(const std::string &text, const std::string &what)
{
    std::size_t used = 0;
    int v = 0;
    try {
        v = std::stoi(text, &used);
    } catch (const std::exception &) {
        usage("bad value for " + what + ": " + text);
    }
    if (used != text.size())
        usage("bad value for " + what + ": " + text);
    return v;
}

Options parse_options(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--db")
            o.conninfo = value();
        else if (arg == "--jwt-secret-file")
            o.secret_file = value();
        else if (arg == "--port")
            o.port = to_int(value(), arg);
        else if (arg == "--port-file")
            o.port_file = value();
        else if (arg == "--admin-token-file")
            o.admin_token_file = value();
        else if (arg == "--threads")
            o.threads = to_int(value(), arg);
        else if (arg == "--pool-idle-seconds")
            o.pool_idle_seconds = to_int(value(), arg);
        else if (arg == "--bcrypt-cost")
            o.bcrypt_cost = to_int(value(), arg);
        else if (arg == "--realtime-buffer-bytes")
            o.realtime_buffer_bytes = to_int(value(), arg);
        else if (arg == "--test-mode")
            o.test_mode = true;
        else if (arg == "--require-email-confirmation")
            o.require_confirmation = true;
        else if (arg == "--print-anon-key")
            o.print_anon_key = true;
        else
            usage("unknown argument " + arg);
    }
    if (o.secret_file.empty())
        usage("--jwt-secret-file is required");
    if (!o.print_anon_key && o.conninfo.empty())
        usage("--db is required");
    if (o.test_mode && o.admin_token_file.empty())
        usage("--test-mode needs --admin-token-file");
    if (o.port < 0 || o.port > 65535 || o.threads < 4 || o.threads > 256 || o.bcrypt_cost < 4 || o.bcrypt_cost > 15 ||
        o.pool_idle_seconds < 1 || o.realtime_buffer_bytes < 4096)
        usage("port, threads (4-256), bcrypt cost (4-15), pool idle seconds (1 or more) or realtime buffer bytes "
              "(4096 or more) out of range");
    return o;
}

std::string read_secret(const std::string &path, const char *what)
{
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string secret = http_util::trim(buffer.str());
    if (!in || secret.size() < 32) {
        std::cerr << "localbase: the " << what << " file is missing or shorter than 32 characters\n";
        std::exit(1);
    }
    return secret;
}

bool write_port_file(const std::string &path, int port)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << port << "\n";
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse_options(argc, argv);
    const std::string secret = read_secret(options.secret_file, "JWT secret");
    if (options.print_anon_key) {
        std::cout << auth_context::anon_key(secret) << "\n";
        return 0;
    }

    // Signals are taken by one thread (below); every other thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Request bodies and answers of megabytes come and go: blocks that large are mapped
    // on their own and given back when freed, instead of staying in a thread's heap
    // (the threshold is fixed, so it does not creep up to 32 MB after the first ones).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);

    pg::Pool::Limits pool_limits;
    pool_limits.max_size = static_cast<std::size_t>(std::min(options.threads, 40));
    pool_limits.idle_timeout = std::chrono::seconds(options.pool_idle_seconds);
    pg::Pool pool(options.conninfo, pool_limits);
    Catalogue catalogue;
    std::string dummy_hash;
    std::set<std::string> published;
    try {
        auto lease = pool.acquire();
        catalogue.load(*lease.operator->(), "public");
        published = RealtimeChanges::published_tables(*lease.operator->());
        lease->exec("begin");
        lease->exec("select set_config('role', 'supabase_auth_admin', true)");
        dummy_hash = lease
                         ->exec("select extensions.crypt(encode(extensions.gen_random_bytes(16), 'hex'), "
                                "extensions.gen_salt('bf', $1::int))",
                                {std::to_string(options.bcrypt_cost)})
                         .get(0, 0);
        lease->exec("commit");
    } catch (const pg::Error &e) {
        std::cerr << "localbase: cannot read the schema: " << e.message << "\n";
        return 1;
    }
    if (catalogue.size() == 0)
        std::cerr << "localbase: warning: the public schema has no tables (migrations not applied?)\n";
    for (const auto &name : catalogue.hidden())
        std::cerr << "localbase: warning: public." << name
                  << " is not served: it has no row-level security (views: no security_invoker)\n";

    Context ctx;
    ctx.pool = &pool;
    ctx.catalogue = &catalogue;
    ctx.jwt_secret = secret;
    ctx.bcrypt_cost = options.bcrypt_cost;
    ctx.dummy_hash = dummy_hash;
    ctx.test_mode = options.test_mode;
    if (options.test_mode)
        ctx.admin_token = read_secret(options.admin_token_file, "admin token");
    ctx.settings.require_email_confirmation = options.require_confirmation;

    // The realtime channel: its subscribers on a thread of their own, the changes they are
    // sent read on another, neither of them an HTTP worker.
    RealtimeHub::Limits realtime_limits;
    realtime_limits.max_unsent_bytes = static_cast<std::size_t>(options.realtime_buffer_bytes);
    RealtimeHub hub(secret, published, realtime_limits);
    RealtimeChanges changes(options.conninfo, pool, catalogue, hub);

    TestHooks hooks;
    GuardedServer::Limits limits;
    limits.threads = static_cast<std::size_t>(options.threads);
    GuardedServer server(limits);
    server.set_payload_max_length(MAX_BODY_BYTES);
    // An app keeps its connection for the whole session and sends requests as the user
    // acts: idle connections stay open for minutes (while no other client waits for a
    // worker) and are never closed for their request count.
    server.set_keep_alive_timeout(300);
    server.set_keep_alive_max_count(100000);
    server.set_read_timeout(10);
    server.set_write_timeout(10);

    server.set_pre_routing_handler([&](const httplib::Request &req, httplib::Response &res) {
        // As every HTTP server with a clock does: clients set their clocks by it.
        res.set_header("Date", http_util::http_date());
        if (!request_guard::admit(req, res))
            return httplib::Server::HandlerResponse::Handled;
        if (!ctx.test_mode)
            return httplib::Server::HandlerResponse::Unhandled;
        if (req.path.rfind("/__test/", 0) == 0) {
            if (TestHooks::admit(ctx, req, res))
                return httplib::Server::HandlerResponse::Unhandled;
        } else if (!hooks.before_request(req, res)) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // An answer given before routing leaves the request's body unread on a kept-alive
        // connection, where it would be taken for the next request: the client must not
        // send another one on it.
        const std::string length = req.get_header_value("Content-Length");
        if ((!length.empty() && length != "0") || req.has_header("Transfer-Encoding"))
            res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
        int status = 500;
        std::string message = "Internal server error";
        try {
            std::rethrow_exception(ep);
        } catch (const pg::Error &e) {
            const bool unavailable = e.sqlstate.rfind("08", 0) == 0 || e.sqlstate.rfind("53", 0) == 0;
            status = unavailable ? 503 : 500;
            message = http_util::server_error_message(status);
            http_util::log_pg_error(req, e);
        } catch (const std::exception &e) {
            std::cerr << "localbase: " << req.method << " " << req.path << ": " << e.what() << "\n";
        } catch (...) {
            std::cerr << "localbase: " << req.method << " " << req.path << ": an error of unknown type\n";
        }
        if (req.path.rfind("/auth/", 0) == 0)
            http_util::auth_error(req, res, status, "unexpected_failure", message);
        else
            http_util::rest_error(res, status, status == 503 ? "PGRST000" : "XX000", message);
    });
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            http_util::rest_error(res, res.status, "PGRST125", "Invalid path specified in request URL");
    });

    server.Get("/health", [](const httplib::Request &, httplib::Response &res) {
        http_util::send_json(res, 200, {{"status", "ok"}});
    });
    server.Get("/auth/v1/health", [](const httplib::Request &, httplib::Response &res) {
        http_util::send_json(res, 200, {{"name", "localbase"}, {"description", "local auth service"}});
    });
    server.Post("/auth/v1/signup",
                [&ctx](const httplib::Request &req, httplib::Response &res) { auth_handler::signup(ctx, req, res); });
    server.Post("/auth/v1/token",
                [&ctx](const httplib::Request &req, httplib::Response &res) { auth_handler::token(ctx, req, res); });
    server.Get("/auth/v1/user",
               [&ctx](const httplib::Request &req, httplib::Response &res) { auth_handler::user(ctx, req, res); });
    server.Put("/auth/v1/user", [&ctx](const httplib::Request &req, httplib::Response &res) {
        auth_account::update_user(ctx, req, res);
    });
    server.Post("/auth/v1/recover",
                [&ctx](const httplib::Request &req, httplib::Response &res) { auth_account::recover(ctx, req, res); });
    server.Post("/auth/v1/logout",
                [&ctx](const httplib::Request &req, httplib::Response &res) { auth_handler::logout(ctx, req, res); });
    // Bodies of writes are read here, sized once from their declared length, and handed
    // over: the handlers own them and free them once the database has them.
    const auto with_body = [](auto handler) {
        return [handler](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
            std::string body;
            if (request_guard::read_body(req, reader, MAX_BODY_BYTES, body, res))
                handler(req, res, std::move(body));
        };
    };
    const auto rest = [&ctx](const httplib::Request &req, httplib::Response &res, std::string body = {}) {
        rest_handler::handle(ctx, req, res, std::move(body));
    };
    const auto rpc = [&ctx](const httplib::Request &req, httplib::Response &res, std::string body = {}) {
        rest_rpc::call(ctx, req, res, std::move(body));
    };
    const std::string rpc_route = R"(/rest/v1/rpc/([^/]+))";
    server.Get(rpc_route, [rpc](const httplib::Request &req, httplib::Response &res) { rpc(req, res); });
    server.Post(rpc_route, with_body(rpc));
    const std::string table_route = R"(/rest/v1/([^/]+))";
    server.Get(table_route, [rest](const httplib::Request &req, httplib::Response &res) { rest(req, res); });
    server.Post(table_route, with_body(rest));
    server.Patch(table_route, with_body(rest));
    server.Delete(table_route, [rest](const httplib::Request &req, httplib::Response &res) { rest(req, res); });
    server.Get("/realtime/v1/websocket", [&ctx, &hub](const httplib::Request &req, httplib::Response &res) {
        realtime_endpoint::upgrade(ctx, hub, req, res);
    });
    if (options.test_mode) {
        hooks.register_routes(server, ctx);
        server.Post("/__test/realtime/cut", [&hub](const httplib::Request &, httplib::Response &res) {
            http_util::send_json(res, 200, {{"cut", hub.cut_all()}});
        });
    }

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "localbase: cannot bind 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    ctx.public_url = "http://127.0.0.1:" + std::to_string(port);

    // httplib joins its workers before listen returns, and a worker holding a kept-alive
    // connection waits for its client for up to the keep-alive time-out. Requests in
    // progress get a moment to finish at shutdown; idle connections are not waited for.
    std::mutex stop_mutex;
    std::condition_variable listen_returned;
    bool listening = true;
    std::thread signal_thread([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        hooks.shutdown();
        hub.close_all(1001, "the server is going away");
        server.stop();
        std::unique_lock lock(stop_mutex);
        if (!listen_returned.wait_for(lock, std::chrono::seconds(3), [&] { return !listening; })) {
            std::cerr << "localbase: stopped (idle connections dropped)\n";
            std::_Exit(0);
        }
    });

    if (!options.port_file.empty() && !write_port_file(options.port_file, port)) {
        std::cerr << "localbase: cannot write " << options.port_file << "\n";
        return 1;
    }
    std::cerr << "localbase: listening on " << ctx.public_url << (options.test_mode ? " (test mode)" : "") << "\n";
    server.listen_after_bind();
    {
        std::lock_guard lock(stop_mutex);
        listening = false;
    }
    listen_returned.notify_all();

    // listen_after_bind also returns when the socket fails; make the signal thread end.
    if (signal_thread.joinable()) {
        pthread_kill(signal_thread.native_handle(), SIGTERM);
        signal_thread.join();
    }
    std::cerr << "localbase: stopped\n";
    return 0;
}
