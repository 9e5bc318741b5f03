/*
 * Checks the key and token of a request and builds the claims that new tokens carry. check_api_key
 * is the gate: it writes its own 401 and returns false, so a caller has to stop there. rest_caller
 * runs that gate first, then verifies the Bearer token, or the key in its place, and turns the
 * claims into a Caller. access_claims and anon_key work the other way, producing claims and keys
 * that the same jwt_secret can verify later.
 */
#include "auth_context.h"

#include "http_util.h"
#include "jwt.h"
#include "rest_query.h"

namespace auth_context {

namespace {

// The header wins over the query parameter, and just the header value is trimmed. A header that is
// present but blank gives an empty string, not a look at the query; check_api_key answers both
// empty and absent keys alike.
std::optional<std::string> api_key(const httplib::Request &req)
{
    if (req.has_header("apikey"))
        return http_util::trim(req.get_header_value("apikey"));
    return rest_query::query_param(req, "apikey");
}

void jwt_error(httplib::Response &res, const std::string &code, const std::string &message)
{
    res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + message + "\"");
    http_util::rest_error(res, 401, code, message);
}

} // namespace

bool check_api_key(const Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    const auto key = api_key(req);
    if (!key || key->empty()) {
        http_util::send_json(res, 401,
                             {{"message", "No API key found in request"},
                              {"hint", "No `apikey` request header or url param was found."}});
        return false;
    }
    const auto verified = jwt::verify(*key, ctx.jwt_secret);
    if (verified.failure != jwt::Failure::None) {
        http_util::send_json(
            res, 401,
            {{"message", "Invalid API key"}, {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
        return false;
    }
    return true;
}

std::optional<Caller> rest_caller(const Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    if (!check_api_key(ctx, req, res))
        return std::nullopt;
    // Without a Bearer token the key is verified a second time, now for its claims, so a request
    // with just the anon key ends up with the role anon.
    std::string token = http_util::bearer_token(req).value_or(api_key(req).value_or(""));
    const auto verified = jwt::verify(token, ctx.jwt_secret);
    switch (verified.failure) {
    case jwt::Failure::None:
        break;
    case jwt::Failure::Expired:
        jwt_error(res, "PGRST303", "JWT expired");
        return std::nullopt;
    case jwt::Failure::BadSignature:
        jwt_error(res, "PGRST301", "JWSError JWSInvalidSignature");
        return std::nullopt;
    case jwt::Failure::Malformed:
        jwt_error(res, "PGRST301", "JWT cryptographic operation failed");
        return std::nullopt;
    }
    Caller caller;
    caller.claims = verified.claims;
    // A missing or non-string role claim counts as anon, the least of the three roles, so a token
    // never gains rights by leaving it out.
    caller.role = caller.claims.contains("role") && caller.claims["role"].is_string()
                      ? caller.claims["role"].get<std::string>()
                      : "anon";
    if (caller.role != "anon" && caller.role != "authenticated" && caller.role != "service_role") {
        jwt_error(res, "PGRST301", "JWT role \"" + caller.role + "\" is not allowed");
        return std::nullopt;
    }
    return caller;
}

nlohmann::json access_claims(const Context &ctx, const nlohmann::json &user, const std::string &session_id,
                             long long iat, int ttl)
{
    // The expiry is absolute: iat 1000 with ttl 3600 gives exp 4600. The role is fixed here and
    // not taken from the user object, while absent metadata becomes an empty object, not null.
    return {
        {"iss", ctx.public_url + "/auth/v1"},
        {"sub", user.value("id", "")},
        {"aud", "authenticated"},
        {"exp", iat + ttl},
        {"iat", iat},
        {"email", user.value("email", "")},
        {"phone", ""},
        {"app_metadata", user.value("app_metadata", nlohmann::json::object())},
        {"user_metadata", user.value("user_metadata", nlohmann::json::object())},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", nlohmann::json::array({{{"method", "password"}, {"timestamp", iat}}})},
        {"session_id", session_id},
        {"is_anonymous", false},
    };
}

std::string anon_key(const std::string &secret)
{
    const long long iat = jwt::now_seconds();
    // Ten years of 365 days, 315360000 seconds after iat.
    return jwt::sign({{"iss", "supabase"}, {"role", "anon"}, {"iat", iat}, {"exp", iat + 10LL * 365 * 24 * 3600}},
                     secret);
}

} // namespace auth_context
