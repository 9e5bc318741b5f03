#pragma once

#include <QString>

// Drives the test-only endpoints of the local backend (started with --test-mode by the
// ctest fixture) over plain HTTP. Independent of the app's own HTTP client, so tests
// of that client can arm faults and count its requests. The address comes from
// testsupport::localbase_url(). Every function returns false (or -1 / an empty string)
// when the backend cannot be reached or refuses the call; the reason goes to qWarning.
namespace localbase_admin {

struct Fault
{
    QString path_prefix; // e.g. "/rest/v1/roadmap_items"; "/auth/v1/token" for sign-ins
    QString method;      // "GET", "POST", ...; empty matches every method
    int status = 0;      // answer with this status; 0 = only stall, then answer normally
    int count = 1;       // how many matching requests; 0 = until clear_faults()
    int stall_ms = 0;    // hold each matching request this long first (at most 60000)
    QString body;        // answer body, sent as it stands (may be malformed on purpose);
                         // empty = {"code":"injected_fault","message":"Injected fault (HTTP n)"}
};

bool inject_fault(const Fault &fault);
// The next insert or upsert into `table` is refused as by a project whose table lacks
// `column` (not yet migrated): 400 with the data API's unknown-column error.
bool inject_unknown_column(const QString &table, const QString &column);
// The next `count` requests to a path starting with path_prefix are answered with status.
bool inject_fault(const QString &path_prefix, const QString &method, int status, int count = 1);
// The next `count` matching requests are held for stall_ms, then answered normally.
bool inject_stall(const QString &path_prefix, const QString &method, int stall_ms, int count = 1);
bool clear_faults();

// Requests received since the last reset whose path starts with path_prefix (and whose
// method matches, when given); faulted requests count too.
int request_count(const QString &path_prefix, const QString &method = {});
bool reset_request_counts();

// Whether sign-up requires the address to be confirmed first (then it returns no session).
bool set_require_email_confirmation(bool required);
// Marks an account's address as confirmed, as the link in the e-mail would.
bool confirm_email(const QString &email);
// Lifetime of newly issued access tokens, in seconds (default 3600).
bool set_access_token_ttl(int seconds);
// How long a used refresh token still answers with its successor, in seconds (default 10).
bool set_refresh_reuse_interval(int seconds);
// The most rows one read answers with, as a hosted backend caps them (0, the default: none).
bool set_max_rows(int rows);
// Cuts every realtime connection without a close frame, as a lost network does.
bool cut_realtime();
// Signs arbitrary claims (JSON object text) with the backend's secret, e.g. an expired
// access token: {"sub":"<id>","role":"authenticated","exp":1}. Empty on failure.
QString sign_token(const QString &claims_json);

} // namespace localbase_admin
