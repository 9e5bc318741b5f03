/*
 * Lets a signed-in caller change their own account, and takes requests for a new password.
 * update_user checks key, token and body before it opens a transaction, then locks the user row
 * and applies password, address and metadata in turn on that one AuthTx. The helpers answer a
 * refusal themselves and return false, so the caller only has to return. The commit comes after
 * the last step, so a refusal halfway never commits the steps before it.
 */
#include "auth_account.h"

#include "auth_common.h"
#include "auth_context.h"
#include "http_util.h"

#include <iostream>

namespace auth_account {

using nlohmann::json;
using namespace auth_common;

namespace {

// Sets a new password: false after answering why it may not be used.
bool change_password(Context &ctx, AuthTx &tx, const httplib::Request &req, httplib::Response &res, const json &claims,
                     const std::string &password)
{
    if (!check_password(req, res, password))
        return false;
    const std::string user_id = claims["sub"].get<std::string>();
    // crypt takes salt and cost from the stored hash, so the result equals that hash exactly when
    // the password is the same one.
    const auto same = tx.conn().exec(
        "select encrypted_password = extensions.crypt($2, encrypted_password) from auth.users where id = $1",
        {user_id, password});
    if (same.rows() == 1 && same.get(0, 0) == "t") {
        http_util::auth_error(req, res, 422, "same_password",
                              "New password should be different from the old password.");
        return false;
    }
    // A fresh salt goes with each new hash. Parameters travel as text, hence the cast of the cost
    // to int.
    tx.conn().exec(
        "update auth.users set encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', $3::int)), "
        "updated_at = now() where id = $1",
        {user_id, password, std::to_string(ctx.bcrypt_cost)});
    // Whoever else holds a session of the account signed in with the old password.
    tx.conn().exec("delete from auth.sessions where user_id = $1 and id::text <> $2",
                   {user_id, claims.value("session_id", std::string())});
    return true;
}

// Expects the address already trimmed and in lower case, because it is compared with lower(email)
// as it stands. True means the update may go on, also when nothing had to be written.
bool change_email(Context &ctx, AuthTx &tx, const httplib::Request &req, httplib::Response &res,
                  const std::string &user_id, const std::string &email)
{
    if (!plausible_email(email)) {
        http_util::auth_error(req, res, 400, "validation_failed", "Unable to validate email address: invalid format");
        return false;
    }
    const auto current = tx.conn().exec("select lower(email) from auth.users where id = $1", {user_id});
    if (current.rows() == 1 && current.get(0, 0) == email)
        return true;
    // The caller's own row is left out, so only another account can make the address count as
    // taken.
    const auto taken =
        tx.conn().exec("select 1 from auth.users where lower(email) = $1 and id <> $2", {email, user_id});
    if (taken.rows() > 0) {
        http_util::auth_error(req, res, 422, "email_exists",
                              "A user with this email address has already been registered");
        return false;
    }
    // With confirmation on, the old address stays in force and the new one waits in email_change
    // until auth_handler::confirm_email moves it over.
    if (ctx.settings.require_email_confirmation.load()) {
        tx.conn().exec("update auth.users set email_change = $2, updated_at = now() where id = $1", {user_id, email});
        std::cerr << "localbase: a change of address of account " << user_id
                  << " waits for its confirmation (no mail is sent locally)\n";
    } else {
        // Clearing email_change drops an older waiting address, which could otherwise still be
        // confirmed later and replace this one.
        tx.conn().exec("update auth.users set email = $2, email_change = null, updated_at = now() where id = $1",
                       {user_id, email});
    }
    return true;
}

} // namespace

void update_user(Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    if (!auth_context::check_api_key(ctx, req, res))
        return;
    const auto claims = bearer_claims(ctx, req, res);
    if (!claims)
        return;
    const auto body = parse_body(req, res);
    if (!body)
        return;
    const std::string user_id = (*claims)["sub"].get<std::string>();
    // Checked before any write. A null passes and is then treated like a missing field, since the
    // merge below asks for an object.
    if (body->contains("data") && !(*body)["data"].is_null() && !(*body)["data"].is_object()) {
        http_util::auth_error(req, res, 400, "validation_failed", "data must be a JSON object");
        return;
    }
    AuthTx tx(ctx);
    if (!session_alive(tx, *claims, req, res))
        return;
    // The row lock makes two updates of the same account run one after the other, and the row
    // found here is the one the final select reads.
    if (tx.conn().exec("select 1 from auth.users where id = $1 for update", {user_id}).rows() == 0) {
        http_util::auth_error(req, res, 403, "user_not_found", "User from sub claim in JWT does not exist");
        return;
    }
    const std::string password = string_field(*body, "password");
    if (!password.empty() && !change_password(ctx, tx, req, res, *claims, password))
        return;
    const std::string email = http_util::lower(http_util::trim(string_field(*body, "email")));
    if (!email.empty() && !change_email(ctx, tx, req, res, user_id, email))
        return;
    // The merge works on top-level keys only: {"a":1,"b":2} with {"b":null,"c":3} first becomes
    // {"a":1,"b":null,"c":3}, then loses b and ends as {"a":1,"c":3}.
    if (body->contains("data") && (*body)["data"].is_object()) {
        tx.conn().exec("update auth.users set raw_user_meta_data = (raw_user_meta_data || $2::jsonb) - "
                       "array(select key from jsonb_each($2::jsonb) where value = 'null'::jsonb), "
                       "updated_at = now() where id = $1",
                       {user_id, (*body)["data"].dump()});
    }
    // Read before the commit: the role set by AuthTx lasts only as long as the transaction, and
    // the select already sees the changes made in it.
    const auto user =
        tx.conn().exec(std::string("select ") + USER_JSON + " from auth.users u where u.id = $1", {user_id});
    tx.commit();
    http_util::send_raw(res, 200, user.get(0, 0));
}

void recover(Context &ctx, const httplib::Request &req, httplib::Response &res)
{
    if (!auth_context::check_api_key(ctx, req, res))
        return;
    const auto body = parse_body(req, res);
    if (!body)
        return;
    const std::string email = http_util::lower(http_util::trim(string_field(*body, "email")));
    if (email.empty()) {
        http_util::auth_error(req, res, 422, "validation_failed", "Password recovery requires an email");
        return;
    }
    if (!plausible_email(email)) {
        http_util::auth_error(req, res, 400, "validation_failed", "Unable to validate email address: invalid format");
        return;
    }
    AuthTx tx(ctx);
    const auto found = tx.conn().exec("select id from auth.users where lower(email) = $1", {email});
    // Nothing was written; the commit just ends the transaction before the logging.
    tx.commit();
    if (found.rows() == 1)
        std::cerr << "localbase: a new password was asked for account " << found.get(0, 0)
                  << " (no mail is sent locally)\n";
    else
        std::cerr << "localbase: a new password was asked for an address without an account (no mail is sent)\n";
    http_util::send_json(res, 200, json::object());
}

} // namespace auth_account
