/*
 * Counts requests by method and path, delays or answers matching ones with armed faults, and
 * serves the /__test endpoints that arm faults, report counts, change settings, confirm accounts
 * and sign tokens. The fault routes fill the list that before_request searches and uses up on the
 * request path. Both sides share that list and the counts across worker threads, so every access
 * holds m_mutex; the settings live in the context and are read and set without it. The route
 * handlers do not check the token themselves, so admit has to pass before they run. They capture
 * this object and the context by pointer or reference, so both must outlive the server.
 */
#include "test_hooks.h"

#include "auth_handler.h"
#include "http_util.h"
#include "jwt.h"
#include "rest_query.h"

#include <openssl/crypto.h>

#include <cctype>
#include <chrono>

namespace {

using nlohmann::json;

// An empty body counts as {}, so a POST without one goes on to the caller's own field checks.
// After false the 400 is already written and the caller only has to return; out may then hold a
// discarded value or, for a body like [1], an array.
bool parse_object(const httplib::Request &req, httplib::Response &res, json &out)
{
    out = http_util::parse_json(req.body.empty() ? std::string("{}") : req.body);
    if (out.is_discarded() || !out.is_object()) {
        http_util::send_json(res, 400, {{"message", "body must be a JSON object"}});
        return false;
    }
    return true;
}

std::string upper(std::string text)
{
    // toupper is undefined for negative values, which bytes from 0x80 up become where char is
    // signed, hence the cast.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool TestHooks::admit(const Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::string token = http_util::bearer_token(req).value_or("");
    // An empty admin token refuses everyone; otherwise a request without a bearer token, read as
    // "", would match it. Sizes are compared first because CRYPTO_memcmp reads token.size() bytes
    // from both sides, and it takes the same time wherever the first difference lies.
    if (ctx.admin_token.empty() || token.size() != ctx.admin_token.size() ||
        CRYPTO_memcmp(token.data(), ctx.admin_token.data(), token.size()) != 0) {
        http_util::send_json(res, 401, {{"message", "test endpoints need the admin token of this start"}});
        return false;
    }
    // Browsers send application/json to another origin only after a preflight request, unlike
    // text/plain or form types, so insisting on it here keeps out simple cross-site posts.
    if (req.method != "GET" && req.method != "DELETE" && req.method != "HEAD") {
        const std::string type = http_util::lower(req.get_header_value("Content-Type"));
        // Drops parameters: "application/json; charset=utf-8" leaves "application/json". Without a
        // semicolon find gives npos and substr keeps the whole value.
        const std::string media = http_util::trim(type.substr(0, type.find(';')));
        if (media != "application/json") {
            http_util::send_json(res, 415, {{"message", "the body must be sent as application/json"}});
            return false;
        }
    }
    return true;
}

// The count reported is what is left, not what was asked for: a fault armed with 3 shows 1 after
// two hits.
json TestHooks::Fault::to_json() const
{
    json j = {{"id", id},         {"path_prefix", path_prefix}, {"method", method},
              {"status", status}, {"count", remaining},         {"stall_ms", stall_ms}};
    if (body)
        j["body"] = *body;
    return j;
}

bool TestHooks::before_request(const httplib::Request &req, httplib::Response &res)
{
    std::unique_lock lock(m_mutex);
    // Counted before any fault is looked up, so requests answered by a fault appear in the counts
    // too.
    ++m_counts[{req.method, req.path}];

    // Faults are tried in the order they were armed and the first match wins. The prefix is
    // compared as plain text, not by path segment: /a/item also matches /a/items.
    auto it = m_faults.begin();
    for (; it != m_faults.end(); ++it) {
        if (req.path.rfind(it->path_prefix, 0) == 0 && (it->method.empty() || it->method == req.method))
            break;
    }
    if (it == m_faults.end())
        return false;
    // Work on a copy: the erase below may remove the entry, and the stall releases the mutex,
    // during which other threads can change the vector.
    const Fault fault = *it;
    // A use is taken before the stall, so a parallel request cannot take the same one. With 2
    // remaining, the first hit leaves 1 and the second erases the fault; 0 skips the decrement and
    // the fault stays.
    if (it->remaining > 0 && --it->remaining == 0)
        m_faults.erase(it);

    // wait_for gives up m_mutex while it sleeps, so other requests can still be counted and
    // matched. The predicate ignores spurious wake-ups and ends the wait at once when m_stopping
    // is already set.
    if (fault.stall_ms > 0) {
        // Hold this worker thread only: other requests run on the rest of the pool.
        m_wake.wait_for(lock, std::chrono::milliseconds(fault.stall_ms), [this] { return m_stopping; });
    }
    // A fault that only stalls returns false, so the normal handler answers after the delay.
    if (fault.status == 0)
        return false;
    const std::string body =
        fault.body.value_or(json({{"code", "injected_fault"},
                                  {"message", "Injected fault (HTTP " + std::to_string(fault.status) + ")"},
                                  {"details", nullptr},
                                  {"hint", nullptr}})
                                .dump());
    http_util::send_raw(res, fault.status, body);
    return true;
}

void TestHooks::shutdown()
{
    // Setting the flag under the mutex means a thread that has just tested it and is about to
    // sleep cannot miss the notification.
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
}

void TestHooks::register_routes(httplib::Server &server, Context &ctx)
{
    server.Post("/__test/faults", [this](const httplib::Request &req, httplib::Response &res) {
        json body;
        if (!parse_object(req, res, body))
            return;
        Fault f;
        // at throws when path_prefix is missing, and value throws when a present field has the
        // wrong type; both end in the 400 below.
        try {
            f.path_prefix = body.at("path_prefix").get<std::string>();
            f.method = upper(body.value("method", std::string()));
            f.status = body.value("status", 0);
            f.remaining = body.value("count", 1);
            f.stall_ms = body.value("stall_ms", 0);
            // A string is sent as it stands, any other JSON value as its serialized text. Without
            // this field the optional stays empty and before_request builds its default error.
            if (body.contains("body"))
                f.body = body["body"].is_string() ? body["body"].get<std::string>() : body["body"].dump();
        } catch (const std::exception &e) {
            http_util::send_json(res, 400, {{"message", std::string("bad fault: ") + e.what()}});
            return;
        }
        // Status 0 needs a stall, or the fault would do nothing: status 0 with stall_ms 500
        // passes, as does 503 with no stall, while stall_ms 60001 is refused.
        if (f.path_prefix.empty() || f.path_prefix[0] != '/' || f.path_prefix.rfind("/__test", 0) == 0 ||
            (f.status != 0 && (f.status < 100 || f.status > 599)) || (f.status == 0 && f.stall_ms <= 0) ||
            f.remaining < 0 || f.stall_ms < 0 || f.stall_ms > MAX_STALL_MS) {
            http_util::send_json(res, 400,
                                 {{"message", "a fault needs path_prefix starting with /, and a status "
                                              "(100-599) or stall_ms (1-60000); count >= 0"}});
            return;
        }
        // The id is taken only after validation, so refused faults use up none.
        std::lock_guard lock(m_mutex);
        f.id = m_next_id++;
        m_faults.push_back(f);
        http_util::send_json(res, 201, f.to_json());
    });
    server.Get("/__test/faults", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        json list = json::array();
        for (const auto &f : m_faults)
            list.push_back(f.to_json());
        http_util::send_json(res, 200, list);
    });
    // Requests already stalling carry on with their own copy of the fault. Ids continue from where
    // they were, so a cleared id is not given out again.
    server.Delete("/__test/faults", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        m_faults.clear();
        res.status = 204;
    });

    server.Get("/__test/requests", [this](const httplib::Request &req, httplib::Response &res) {
        // Without a filter the prefix is empty and matches every path, and an empty method matches
        // any.
        const std::string prefix = rest_query::query_param(req, "path_prefix").value_or("");
        const std::string method = upper(rest_query::query_param(req, "method").value_or(""));
        std::lock_guard lock(m_mutex);
        // Sums the listed rows: 3 GETs and 2 POSTs to one path give two rows and a count of 5.
        long long total = 0;
        json list = json::array();
        for (const auto &[key, n] : m_counts) {
            if (key.second.rfind(prefix, 0) != 0 || (!method.empty() && key.first != method))
                continue;
            total += n;
            list.push_back({{"method", key.first}, {"path", key.second}, {"count", n}});
        }
        http_util::send_json(res, 200, {{"count", total}, {"requests", list}});
    });
    server.Delete("/__test/requests", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        m_counts.clear();
        res.status = 204;
    });

    // Reads the settings at each call, and is copied into both handlers because this local is gone
    // once the routes are registered.
    auto config_json = [&ctx] {
        return json{{"require_email_confirmation", ctx.settings.require_email_confirmation.load()},
                    {"access_token_ttl", ctx.settings.access_token_ttl.load()},
                    {"refresh_reuse_interval", ctx.settings.refresh_reuse_interval.load()},
                    {"max_rows", ctx.settings.max_rows.load()}};
    };
    server.Get("/__test/config", [config_json](const httplib::Request &, httplib::Response &res) {
        http_util::send_json(res, 200, config_json());
    });
    // Fields left out keep their value, and the reply gives all four settings as they now stand.
    server.Post("/__test/config", [&ctx, config_json](const httplib::Request &req, httplib::Response &res) {
        json body;
        if (!parse_object(req, res, body))
            return;
        if (body.contains("require_email_confirmation")) {
            if (!body["require_email_confirmation"].is_boolean()) {
                http_util::send_json(res, 400, {{"message", "require_email_confirmation must be true or false"}});
                return;
            }
            ctx.settings.require_email_confirmation = body["require_email_confirmation"].get<bool>();
        }
        if (body.contains("access_token_ttl")) {
            // The type test comes first so that get<int> runs only on an integer; 60.0 and "60"
            // are refused, as is 0.
            if (!body["access_token_ttl"].is_number_integer() || body["access_token_ttl"].get<int>() < 1) {
                http_util::send_json(res, 400, {{"message", "access_token_ttl must be a positive integer"}});
                return;
            }
            ctx.settings.access_token_ttl = body["access_token_ttl"].get<int>();
        }
        if (body.contains("refresh_reuse_interval")) {
            // Unlike the token lifetime, 0 is accepted here.
            if (!body["refresh_reuse_interval"].is_number_integer() || body["refresh_reuse_interval"].get<int>() < 0) {
                http_util::send_json(res, 400, {{"message", "refresh_reuse_interval must be an integer >= 0"}});
                return;
            }
            ctx.settings.refresh_reuse_interval = body["refresh_reuse_interval"].get<int>();
        }
        if (body.contains("max_rows")) {
            if (!body["max_rows"].is_number_integer() || body["max_rows"].get<int>() < 0) {
                http_util::send_json(res, 400, {{"message", "max_rows must be an integer >= 0"}});
                return;
            }
            ctx.settings.max_rows = body["max_rows"].get<int>();
        }
        http_util::send_json(res, 200, config_json());
    });

    server.Post("/__test/confirm", [&ctx](const httplib::Request &req, httplib::Response &res) {
        json body;
        if (!parse_object(req, res, body))
            return;
        const std::string email = body.value("email", std::string());
        // A missing email, an empty one and a failed confirmation all get the same 404.
        if (email.empty() || !auth_handler::confirm_email(ctx, email)) {
            http_util::send_json(res, 404, {{"message", "no such account"}});
            return;
        }
        http_util::send_json(res, 200, {{"confirmed", true}});
    });

    // Signs any claims with the server's secret, so tests can present expired or
    // otherwise odd tokens without knowing the secret.
    server.Post("/__test/jwt", [&ctx](const httplib::Request &req, httplib::Response &res) {
        json body;
        if (!parse_object(req, res, body))
            return;
        // Only the shape is checked here: an exp in the past goes on to jwt::sign like any other
        // claim.
        if (!body.contains("claims") || !body["claims"].is_object()) {
            http_util::send_json(res, 400, {{"message", "claims must be a JSON object"}});
            return;
        }
        http_util::send_json(res, 200, {{"token", jwt::sign(body["claims"], ctx.jwt_secret)}});
    });
}
