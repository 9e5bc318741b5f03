/*
 * Signs accounts up and in, renews and ends their sessions, and confirms addresses. Sign-up
 * without confirmation, the password grant and a first refresh all go through issue_session, which
 * writes the rows, and then session_answer, which signs the access token. The database gets only
 * the hash of a refresh token, while the plain text goes to the client. Helpers work on the
 * caller's connection and leave the commit to it, and a session is sent only after that commit, so
 * no client receives tokens whose rows were not kept.
 */
#include "auth_handler.h"

#include "auth_common.h"
#include "auth_context.h"
#include "http_util.h"
#include "jwt.h"
#include "rest_query.h"

#include <nlohmann/json.hpp>

namespace auth_handler {

namespace {

using nlohmann::json;
using namespace auth_common;

// The session answer for a user: a fresh access token next to the given refresh token.
json session_answer(Context &ctx, pg::Connection &conn, const std::string &user_id, const std::string &session_id,
                    const std::string &refresh)
{
    // Returning gives the row as it is after the update, so the answer already shows the new
    // last_sign_in_at. Refreshes pass through here too and move that time as well.
    const auto row =
        conn.exec(std::string("update auth.users u set last_sign_in_at = now() where u.id = $1 returning ") + USER_JSON,
                  {user_id});
    const json user = json::parse(row.get(0, 0));
    // Read once, so that the token, expires_in and expires_at agree even if the setting changes
    // meanwhile: with iat 1000 and ttl 3600, expires_at is 4600.
    const int ttl = ctx.settings.access_token_ttl.load();
    const long long iat = jwt::now_seconds();
    return {
        {"access_token", jwt::sign(auth_context::access_claims(ctx, user, session_id, iat, ttl), ctx.jwt_secret)},
        {"token_type", "bearer"},
        {"expires_in", ttl},
        {"expires_at", iat + ttl},
        {"refresh_token", refresh},
        {"user", user},
    };
}

// A refresh token's successor is kept with it, sealed with a key that only the holder of
// the used token can derive (the database stores hashes alone): a repeated refresh within
// the reuse interval gets the same successor back.
std::string seal_successor(const std::string &used, const std::string &successor)
{
    // The prefix keeps this key apart from the plain hash of the used token. That hash is stored
    // in token_hash, and without the prefix the row itself would hold what is needed to open the
    // seal.
    const std::string key = jwt::sha256("successor:" + used);
    std::string sealed;
    // The loop ends with the shorter of the two, so a successor longer than the key would lose its
    // tail and could not be restored.
    for (std::size_t i = 0; i < successor.size() && i < key.size(); ++i)
        sealed += static_cast<char>(successor[i] ^ key[i]);
    // XOR can yield any byte, NUL included, so the result is encoded before it goes to the
    // database as text.
    return jwt::base64url_encode(sealed);
}

// Applies the same XOR again, which undoes the first: 0x41 ^ 0x0F is 0x4E, and 0x4E ^ 0x0F is
// 0x41. It cannot tell whether the result is right; refresh_grant finds that out by looking up the
// hash of what comes back.
std::string unseal_successor(const std::string &used, const std::string &sealed_text)
{
    const std::string key = jwt::sha256("successor:" + used);
    const std::string sealed = jwt::base64url_decode(sealed_text).value_or("");
    std::string successor;
    for (std::size_t i = 0; i < sealed.size() && i < key.size(); ++i)
        successor += static_cast<char>(sealed[i] ^ key[i]);
    return successor;
}

// Opens a session for a user (or continues one, replacing the used refresh token): a
// session row, a new refresh token and a signed access token.
json issue_session(Context &ctx, pg::Connection &conn, const std::string &user_id,
                   const std::optional<std::string> &session_id_in = {}, const std::string &used_refresh = {})
{
    std::string session_id;
    if (session_id_in) {
        session_id = *session_id_in;
        conn.exec("update auth.sessions set updated_at = now() where id = $1", {session_id});
    } else {
        session_id = conn.exec("insert into auth.sessions (user_id) values ($1) returning id", {user_id}).get(0, 0);
    }
    // The plain token exists only in this call and in the answer, so it has to be handed on from
    // here.
    const std::string refresh = jwt::random_token(24);
    conn.exec("insert into auth.refresh_tokens (token_hash, user_id, session_id) values ($1, $2, $3)",
              {jwt::sha256_hex(refresh), user_id, session_id});
    // Links the used token to its replacement. This is the moment to do it, as both plain texts
    // are at hand, and sealing needs both. It leaves updated_at alone, so the reuse interval still
    // runs from the revocation.
    if (!used_refresh.empty())
        conn.exec("update auth.refresh_tokens set successor = $2 where token_hash = $1",
                  {jwt::sha256_hex(used_refresh), seal_successor(used_refresh, refresh)});
    return session_answer(ctx, conn, user_id, session_id, refresh);
}

void password_grant(Context &ctx, const httplib::Request &req, httplib::Response &res, const json &body)
{
    const std::string email = http_util::lower(http_util::trim(string_field(body, "email")));
    const std::string password = string_field(body, "password");
    if (email.empty() || password.empty()) {
        http_util::auth_error(req, res, 400, "validation_failed", "missing email or phone");
        return;
    }
    AuthTx tx(ctx);
    // One query brings the id, whether the password matches and whether the address is confirmed,
    // in the columns 0, 1 and 2 read below.
    const auto found = tx.conn().exec("select u.id, u.encrypted_password = extensions.crypt($2, u.encrypted_password), "
                                      "u.email_confirmed_at is not null from auth.users u where lower(u.email) = $1",
                                      {email, password});
    if (found.rows() == 0) {
        // An unknown address costs a hash computation as well, so that neither the text of the
        // answer nor its timing tells it from a wrong password. For the timing, dummy_hash needs
        // the same cost as the stored hashes.
        tx.conn().exec("select extensions.crypt($1, $2)", {password, ctx.dummy_hash});
        http_util::auth_error(req, res, 400, "invalid_credentials", "Invalid login credentials");
        return;
    }
    if (found.get(0, 1) != "t") {
        http_util::auth_error(req, res, 400, "invalid_credentials", "Invalid login credentials");
        return;
    }
    // Asked only after the password matched, so that the state of an account is shown to nobody
    // who merely knows the address.
    if (found.get(0, 2) != "t") {
        http_util::auth_error(req, res, 400, "email_not_confirmed", "Email not confirmed");
        return;
    }
    // Without a session id this opens a new session; the account's other sessions go on.
    const json session = issue_session(ctx, tx.conn(), found.get(0, 0));
    tx.commit();
    http_util::send_json(res, 200, session);
}

// Exchanges a refresh token for a new one in the same session. A used token stays in the table as
// revoked, which is how a second use can be told from an unknown token.
void refresh_grant(Context &ctx, const httplib::Request &req, httplib::Response &res, const json &body)
{
    const std::string token = string_field(body, "refresh_token");
    if (token.empty()) {
        http_util::auth_error(req, res, 400, "refresh_token_not_found",
                              "Invalid Refresh Token: Refresh Token Not Found");
        return;
    }
    AuthTx tx(ctx);
    // Row lock: two refreshes with the same token are served one after the other, and
    // the second one sees the token as used.
    const auto found =
        tx.conn().exec("select rt.id, rt.revoked, rt.session_id, rt.user_id, rt.successor, "
                       "rt.updated_at >= now() - make_interval(secs => $2::int) from auth.refresh_tokens rt "
                       "where rt.token_hash = $1 for update",
                       {jwt::sha256_hex(token), std::to_string(ctx.settings.refresh_reuse_interval.load())});
    if (found.rows() == 0) {
        http_util::auth_error(req, res, 400, "refresh_token_not_found",
                              "Invalid Refresh Token: Refresh Token Not Found");
        return;
    }
    // The columns are 0 id, 1 revoked, 2 session, 3 user, 4 sealed successor and 5 whether the row
    // changed within the reuse interval. With an interval of 10, a token used 4 seconds ago has
    // "t" there, one used 30 seconds ago "f".
    const std::string session_id = found.get(0, 2);
    const std::string user_id = found.get(0, 3);
    if (found.get(0, 1) == "t") {
        // A used token again, shortly after its use: the answer to that refresh was lost
        // or another window of the same session refreshed first. While its successor is
        // still the session's current token, answer with that one.
        if (found.get(0, 5) == "t" && !found.is_null(0, 4)) {
            const std::string successor = unseal_successor(token, found.get(0, 4));
            // The successor must still be unrevoked in this session. If A was replaced by B and B
            // by C, presenting A again yields B, which is revoked by now, and the session is ended
            // below.
            const auto current = tx.conn().exec("select 1 from auth.refresh_tokens where token_hash = $1 and "
                                                "session_id = $2 and not revoked",
                                                {jwt::sha256_hex(successor), session_id});
            if (current.rows() == 1) {
                // Calls session_answer directly rather than issue_session: no further refresh
                // token is made, so both askers end up holding the same current one.
                const json session = session_answer(ctx, tx.conn(), user_id, session_id, successor);
                tx.commit();
                http_util::send_json(res, 200, session);
                return;
            }
        }
        // Any other reuse: someone may hold a copy, so end the whole session.
        tx.conn().exec("delete from auth.sessions where id = $1", {session_id});
        // This refusal has to commit, unlike the others here: without it the deletion of the
        // session would not last.
        tx.commit();
        http_util::auth_error(req, res, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        return;
    }
    // Setting updated_at starts the reuse interval for this token.
    tx.conn().exec("update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1",
                   {found.get(0, 0)});
    // The used token goes along so that issue_session can seal the successor for a repeated
    // request.
    const json session = issue_session(ctx, tx.conn(), user_id, session_id, token);
    tx.commit();
    http_util::send_json(res, 200, session);
}

} // namespace

void signup(Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    if (!auth_context::check_api_key(ctx, req, res))
        return;
    const auto body = parse_body(req, res);
    if (!body)
        return;
    const std::string email = http_util::lower(http_util::trim(string_field(*body, "email")));
    const std::string password = string_field(*body, "password");
    json data = json::object();
    // A missing or null data leaves the empty object in place, so the insert gets valid JSON in
    // either case.
    if (body->contains("data") && !(*body)["data"].is_null()) {
        data = (*body)["data"];
        if (!data.is_object()) {
            http_util::auth_error(req, res, 400, "validation_failed", "data must be a JSON object");
            return;
        }
    }
    if (email.empty()) {
        http_util::auth_error(req, res, 422, "validation_failed", "To signup, please provide your email");
        return;
    }
    if (!plausible_email(email)) {
        http_util::auth_error(req, res, 400, "validation_failed", "Unable to validate email address: invalid format");
        return;
    }
    if (password.empty()) {
        http_util::auth_error(req, res, 422, "validation_failed", "Signup requires a valid password");
        return;
    }
    if (!check_password(req, res, password))
        return;

    // Read once, because the insert and the choice of answer below must go by the same value.
    const bool confirm = ctx.settings.require_email_confirmation.load();
    AuthTx tx(ctx);
    // With confirmation on, the address starts unconfirmed and confirmation_sent_at is set; with
    // it off, the address is confirmed at once and the other stays null, as its case has no else.
    // The conflict clause lets the database decide between two sign-ups for the same address at
    // the same time: one gets the row, the other no row instead of an error.
    const auto inserted = tx.conn().exec(
        std::string("insert into auth.users as u (email, encrypted_password, email_confirmed_at, "
                    "confirmation_sent_at, raw_user_meta_data) values ($1, extensions.crypt($2, "
                    "extensions.gen_salt('bf', $3::int)), case when $4::boolean then null else now() end, "
                    "case when $4::boolean then now() end, $5::jsonb) "
                    "on conflict ((lower(email))) do nothing returning u.id, ") +
            USER_JSON,
        {email, password, std::to_string(ctx.bcrypt_cost), confirm ? "true" : "false", data.dump()});

    // No returned row means that the address was taken, as "do nothing" returns nothing for a
    // conflict.
    if (inserted.rows() == 0) {
        if (!confirm) {
            http_util::auth_error(req, res, 422, "user_already_exists", "User already registered");
            return;
        }
        // With confirmation on, the answer must not reveal whether the address is taken:
        // an unconfirmed account is answered as it is, a confirmed one with a stand-in.
        const auto existing = tx.conn().exec(std::string("select u.email_confirmed_at is not null, ") + USER_JSON +
                                                 " from auth.users u where lower(u.email) = $1",
                                             {email});
        // The existing row is only read: the password and the metadata of this second sign-up are
        // dropped.
        if (existing.rows() == 1 && existing.get(0, 0) == "f") {
            tx.commit();
            http_util::send_raw(res, 200, existing.get(0, 1));
            return;
        }
        // Nothing is stored for this answer, and its id is made up anew each time. The cast of $1
        // tells the database the type of the parameter, which json_build_object alone does not
        // fix.
        const auto fake =
            tx.conn().exec("select json_build_object('id', extensions.gen_random_uuid(), 'aud', 'authenticated', "
                           "'role', 'authenticated', 'email', $1::text, 'phone', '', 'confirmation_sent_at', now(), "
                           "'app_metadata', '{\"provider\":\"email\",\"providers\":[\"email\"]}'::json, "
                           "'user_metadata', '{}'::json, 'identities', '[]'::json, 'created_at', now(), "
                           "'updated_at', now(), 'is_anonymous', false)::text",
                           {email});
        tx.commit();
        http_util::send_raw(res, 200, fake.get(0, 0));
        return;
    }
    // Only the user is returned, without tokens; the password grant opens a session once the
    // address is confirmed.
    if (confirm) {
        tx.commit();
        http_util::send_raw(res, 200, inserted.get(0, 1));
        return;
    }
    const json session = issue_session(ctx, tx.conn(), inserted.get(0, 0));
    tx.commit();
    http_util::send_json(res, 200, session);
}

void token(Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    if (!auth_context::check_api_key(ctx, req, res))
        return;
    const std::string grant = rest_query::query_param(req, "grant_type").value_or("");
    // Only these two values get past this point, so the else branch below can stand for
    // refresh_token.
    if (grant != "password" && grant != "refresh_token") {
        http_util::auth_error(req, res, 400, "validation_failed", "unsupported_grant_type");
        return;
    }
    const auto body = parse_body(req, res);
    if (!body)
        return;
    if (grant == "password")
        password_grant(ctx, req, res, *body);
    else
        refresh_grant(ctx, req, res, *body);
}

void user(Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    if (!auth_context::check_api_key(ctx, req, res))
        return;
    const auto claims = bearer_claims(ctx, req, res);
    if (!claims)
        return;
    AuthTx tx(ctx);
    if (!session_alive(tx, *claims, req, res))
        return;
    const auto found = tx.conn().exec(std::string("select ") + USER_JSON + " from auth.users u where u.id = $1",
                                      {(*claims)["sub"].get<std::string>()});
    // The select wrote nothing, so the transaction can end before its result is looked at.
    tx.commit();
    // Can happen with a token that names no session, for which session_alive does not consult the
    // database.
    if (found.rows() == 0) {
        http_util::auth_error(req, res, 403, "user_not_found", "User from sub claim in JWT does not exist");
        return;
    }
    http_util::send_raw(res, 200, found.get(0, 0));
}

void logout(Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    if (!auth_context::check_api_key(ctx, req, res))
        return;
    const auto claims = bearer_claims(ctx, req, res);
    if (!claims)
        return;
    const std::string scope = rest_query::query_param(req, "scope").value_or("global");
    if (scope != "global" && scope != "local" && scope != "others") {
        http_util::auth_error(req, res, 400, "validation_failed", "Unsupported logout scope \"" + scope + "\"");
        return;
    }
    const std::string user_id = (*claims)["sub"].get<std::string>();
    const std::string session_id = claims->value("session_id", "");
    AuthTx tx(ctx);
    // Without a session id there is no telling "local" from "others", so an empty one ends all
    // sessions of the account, whatever the scope says.
    if (scope == "global" || session_id.empty())
        tx.conn().exec("delete from auth.sessions where user_id = $1", {user_id});
    else if (scope == "local")
        tx.conn().exec("delete from auth.sessions where id = $1", {session_id});
    else
        tx.conn().exec("delete from auth.sessions where user_id = $1 and id <> $2", {user_id, session_id});
    tx.commit();
    res.status = 204;
}

bool confirm_email(Context &ctx, const std::string &email)
{
    AuthTx tx(ctx);
    // coalesce keeps the time of an earlier confirmation. An address confirmed before still
    // matches, so confirming it twice returns true both times.
    auto done = tx.conn().exec(
        "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
        "where lower(email) = lower($1)",
        {email});
    // Tried only when no account has the address itself. The right-hand sides of an update read
    // the old row, so email receives the waiting address although email_change is cleared in the
    // same statement.
    if (done.affected() == 0) {
        // A change of address waiting for its confirmation.
        done = tx.conn().exec("update auth.users set email = email_change, email_change = null, updated_at = now() "
                              "where lower(email_change) = lower($1)",
                              {email});
    }
    tx.commit();
    // Counts the rows of whichever update ran last.
    return done.affected() > 0;
}

} // namespace auth_handler
