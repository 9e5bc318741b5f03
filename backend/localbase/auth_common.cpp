/*
 * Checks and parsers that the auth endpoints run before they touch an account. Functions that take
 * the response write the error themselves and return false or nothing, so the caller must return
 * without answering again; string_field and plausible_email leave the answer to the caller.
 * bearer_claims works without the database and settles the form of the ids, on which session_alive
 * then relies inside an open AuthTx.
 */
#include "auth_common.h"

#include "body_scan.h"
#include "http_util.h"
#include "jwt.h"
#include "request_guard.h"

#include <regex>

namespace auth_common {

using nlohmann::json;

namespace {

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, where C3
// counts and A9 does not, which gives 1.
std::size_t utf8_length(const std::string &text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

// An expression, not a whole query: it fits after select or returning where auth.users has the
// alias u. The single identity is built from the user row itself, and the password hash is left
// out, which must stay so because the text goes to clients as it is.
const char *const USER_JSON = R"SQL(
json_build_object(
  'id', u.id, 'aud', u.aud, 'role', u.role, 'email', u.email,
  'email_confirmed_at', u.email_confirmed_at, 'phone', '',
  'confirmation_sent_at', u.confirmation_sent_at, 'confirmed_at', u.email_confirmed_at,
  'last_sign_in_at', u.last_sign_in_at, 'new_email', u.email_change,
  'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
  'identities', json_build_array(json_build_object(
      'identity_id', u.id, 'id', u.id, 'user_id', u.id,
      'identity_data', json_build_object('email', u.email, 'email_verified', u.email_confirmed_at is not null,
                                         'phone_verified', false, 'sub', u.id::text),
      'provider', 'email', 'last_sign_in_at', u.last_sign_in_at,
      'created_at', u.created_at, 'updated_at', u.updated_at, 'email', u.email)),
  'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false
)::text)SQL";

// The size is tested first, so that the scan and the parser only ever see a body of limited
// length.
std::optional<json> parse_body(const httplib::Request &req, httplib::Response &res)
{
    if (req.body.size() > request_guard::MAX_AUTH_BODY) {
        http_util::auth_error(req, res, 413, "request_too_large", "The request body is too large");
        return std::nullopt;
    }
    // A NUL would end the value where it reaches the database as a C string.
    if (body_scan::scan(req.body, false, [](const std::string &) { return true; }).problem ==
        body_scan::Problem::NulCharacter) {
        http_util::auth_error(req, res, 400, "validation_failed", "Text may not contain NUL characters (\\u0000)");
        return std::nullopt;
    }
    // The scan above is asked about NUL characters alone. Its other findings are passed over, and
    // broken syntax or a body that is no object is refused here.
    auto body = http_util::parse_json(req.body);
    if (body.is_discarded() || !body.is_object()) {
        http_util::auth_error(req, res, 400, "bad_json", "Could not parse request body as JSON");
        return std::nullopt;
    }
    return body;
}

// A value of another type counts as missing: {"password": 123456} gives an empty string, just as
// {} does.
std::string string_field(const json &body, const char *key)
{
    const auto it = body.find(key);
    return (it != body.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

bool plausible_email(const std::string &email)
{
    static const std::regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
    return email.size() <= 255 && std::regex_match(email, pattern);
}

// The minimum counts characters, the maximum bytes, because bcrypt reads no more than 72 bytes and
// would ignore the rest. Three "é" are 6 bytes but fail as 3 characters; 37 of them are 74 bytes
// and fail as too long.
bool check_password(const httplib::Request &req, httplib::Response &res, const std::string &password)
{
    if (utf8_length(password) < 6) {
        http_util::auth_error(req, res, 422, "weak_password", "Password should be at least 6 characters.");
        return false;
    }
    if (password.size() > 72) {
        http_util::auth_error(req, res, 422, "validation_failed", "Password cannot be longer than 72 characters");
        return false;
    }
    return true;
}

std::optional<json> bearer_claims(Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    const auto token = http_util::bearer_token(req);
    if (!token) {
        http_util::auth_error(req, res, 401, "no_authorization", "This endpoint requires a Bearer token");
        return std::nullopt;
    }
    const auto verified = jwt::verify(*token, ctx.jwt_secret);
    switch (verified.failure) {
    case jwt::Failure::None:
        break;
    case jwt::Failure::Expired:
        http_util::auth_error(
            req, res, 403, "bad_jwt",
            "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
        return std::nullopt;
    // Every failure other than expiry gets the same answer.
    default:
        http_util::auth_error(req, res, 403, "bad_jwt",
                              "invalid JWT: unable to parse or verify signature, signature is invalid");
        return std::nullopt;
    }
    // Callers read sub with get<std::string>() without asking again, which would throw on any
    // other type, so the type is settled here along with the UUID form.
    static const std::regex uuid(R"(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)");
    const auto &claims = verified.claims;
    if (!claims.contains("sub") || !claims["sub"].is_string() ||
        !std::regex_match(claims["sub"].get<std::string>(), uuid)) {
        http_util::auth_error(req, res, 403, "bad_jwt", "invalid claim: missing sub claim");
        return std::nullopt;
    }
    // The claim may be absent, but if present it must be a UUID string; a null is refused too.
    if (claims.contains("session_id") &&
        !(claims["session_id"].is_string() && std::regex_match(claims["session_id"].get<std::string>(), uuid))) {
        http_util::auth_error(req, res, 403, "bad_jwt", "invalid claim: session_id claim must be a UUID");
        return std::nullopt;
    }
    return claims;
}

// A token that names no session passes. Otherwise id and owner must both match, so a signed token
// stops working here as soon as its session row is deleted, even before it expires.
bool session_alive(AuthTx &tx, const json &claims, const httplib::Request &req, httplib::Response &res)
{
    if (!claims.contains("session_id"))
        return true;
    const auto session = tx.conn().exec("select 1 from auth.sessions where id = $1 and user_id = $2",
                                        {claims["session_id"].get<std::string>(), claims["sub"].get<std::string>()});
    if (session.rows() == 0) {
        http_util::auth_error(req, res, 403, "session_not_found",
                              "Session from session_id claim in JWT does not exist");
        return false;
    }
    return true;
}

} // namespace auth_common
