#pragma once

#include "context.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Who a request speaks for. The gateway rule comes first: every /auth and /rest request
// carries an `apikey` signed with our secret. The Bearer token (or, without one, the key
// itself) then gives the role and claims the database sees.
namespace auth_context {

struct Caller
{
    std::string role; // anon, authenticated or service_role
    nlohmann::json claims;
};

// Answers 401 and returns false when the apikey is missing or not ours.
bool check_api_key(const Context &ctx, const httplib::Request &req, httplib::Response &res);

// For the data API: the caller, or nothing after answering 401 (bad, expired or
// foreign-role token) in the PostgREST shape.
std::optional<Caller> rest_caller(const Context &ctx, const httplib::Request &req, httplib::Response &res);

// The claims an access token for `user` carries (user is the JSON user object).
nlohmann::json access_claims(const Context &ctx, const nlohmann::json &user, const std::string &session_id,
                             long long iat, int ttl);

// The long-lived key of the anonymous role.
std::string anon_key(const std::string &secret);

} // namespace auth_context
