#pragma once

#include "context.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// What the auth API's endpoints share: the user row as the auth service renders it, the
// transaction they run in, and the checks of bodies, addresses, passwords and tokens.
namespace auth_common {

// A user row rendered the way the auth service answers it (alias `u`), as JSON text.
extern const char *const USER_JSON;

// One transaction as the auth service's role.
class AuthTx
{
public:
    explicit AuthTx(Context &ctx) : m_lease(ctx.pool->acquire())
    {
        m_lease->exec("begin");
        m_lease->exec("select set_config('role', 'supabase_auth_admin', true)");
    }
    pg::Connection &conn() { return *m_lease.operator->(); }
    void commit() { m_lease->exec("commit"); }

private:
    pg::Lease m_lease;
};

// The body as a JSON object, or nothing after answering 400 (or 413 when too large).
std::optional<nlohmann::json> parse_body(const httplib::Request &req, httplib::Response &res);
std::string string_field(const nlohmann::json &body, const char *key);
bool plausible_email(const std::string &email);
// Answers 422 and returns false when the password is too short or too long.
bool check_password(const httplib::Request &req, httplib::Response &res, const std::string &password);

// The verified claims of the request's Bearer token, or nothing after answering the
// auth service's error.
std::optional<nlohmann::json> bearer_claims(Context &ctx, const httplib::Request &req, httplib::Response &res);
// Whether the session the claims name (if any) still exists; answers 403 when not.
bool session_alive(AuthTx &tx, const nlohmann::json &claims, const httplib::Request &req, httplib::Response &res);

} // namespace auth_common
