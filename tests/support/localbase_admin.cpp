/*
 * Turns each helper call into one blocking HTTP request to the local backend's /__test endpoints
 * and reduces the answer to a bool, a number or a string. The public functions build a path and,
 * where needed, a JSON body, call() sends them with the admin token, and ok() judges the status. A
 * curl handle is made and freed for each request, so nothing is remembered here between calls:
 * what a call changes is held by the backend.
 */
#include "localbase_admin.h"

#include "testsupport.h"

#include <QDebug>
#include <QUrl>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <string>

namespace localbase_admin {

namespace {

struct Reply
{
    long status = 0;
    std::string body;
};

// libcurl hands over the body in pieces, so each one is appended to the string given as
// CURLOPT_WRITEDATA. Returning anything but the full byte count would make libcurl abort the
// transfer.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

// One call to a /__test endpoint; status 0 when the backend could not be reached.
Reply call(const char *method, const std::string &path, const std::string &body = {})
{
    Reply reply;
    const std::string base = testsupport::localbase_url().toStdString();
    if (base.empty()) {
        qWarning("localbase_admin: no local backend (TW_LOCALBASE_ENV not set or empty)");
        return reply;
    }
    CURL *curl = curl_easy_init();
    if (!curl)
        return reply;
    const std::string url = base + path;
    const std::string authorization = "Authorization: Bearer " + testsupport::localbase_admin_token().toStdString();
    // The list copies its strings, but must itself stay alive until the transfer is over, so it is
    // freed only after curl_easy_perform().
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, authorization.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // CURLOPT_POSTFIELDS keeps only the pointer, which is enough because `body` outlives the
    // transfer. The option alone would make the request a POST; CURLOPT_CUSTOMREQUEST keeps the
    // method's own word, so a DELETE goes out as DELETE with a body of length 0.
    if (std::string(method) != "GET") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    // Goes straight to the backend even when the environment names an HTTP proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
    const CURLcode rc = curl_easy_perform(curl);
    // After a transport failure, a time-out included, the status stays 0, so ok() is false even if
    // part of a body had arrived.
    if (rc == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    else
        qWarning("localbase_admin: %s %s failed: %s", method, path.c_str(), curl_easy_strerror(rc));
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (reply.status >= 300)
        qWarning("localbase_admin: %s %s answered %ld: %s", method, path.c_str(), reply.status, reply.body.c_str());
    return reply;
}

bool ok(const Reply &r)
{
    return r.status >= 200 && r.status < 300;
}

// Keeps characters such as & and = in a value from splitting the query: /rest/v1/a becomes
// %2Frest%2Fv1%2Fa.
std::string escape_query(const QString &value)
{
    return QUrl::toPercentEncoding(value).toStdString();
}

} // namespace

bool inject_fault(const Fault &fault)
{
    nlohmann::json body = {{"path_prefix", fault.path_prefix.toStdString()},
                           {"method", fault.method.toStdString()},
                           {"status", fault.status},
                           {"count", fault.count},
                           {"stall_ms", fault.stall_ms}};
    if (!fault.body.isEmpty())
        body["body"] = fault.body.toStdString();
    return ok(call("POST", "/__test/faults", body.dump()));
}

bool inject_unknown_column(const QString &table, const QString &column)
{
    Fault unknown;
    unknown.path_prefix = QStringLiteral("/rest/v1/") + table;
    unknown.method = QStringLiteral("POST");
    unknown.status = 400;
    // arg() with both values fills the places in one pass, so a %2 inside the column name would
    // stay as it is. The count keeps its default of 1.
    unknown.body = QStringLiteral(R"({"code":"PGRST204","details":null,"hint":null,)"
                                  R"("message":"Could not find the '%1' column of '%2' in the schema cache"})")
                       .arg(column, table);
    return inject_fault(unknown);
}

bool inject_fault(const QString &path_prefix, const QString &method, int status, int count)
{
    Fault f;
    f.path_prefix = path_prefix;
    f.method = method;
    f.status = status;
    f.count = count;
    return inject_fault(f);
}

bool inject_stall(const QString &path_prefix, const QString &method, int stall_ms, int count)
{
    Fault f;
    f.path_prefix = path_prefix;
    f.method = method;
    f.stall_ms = stall_ms;
    f.count = count;
    return inject_fault(f);
}

bool clear_faults()
{
    return ok(call("DELETE", "/__test/faults"));
}

int request_count(const QString &path_prefix, const QString &method)
{
    const Reply r =
        call("GET", "/__test/requests?path_prefix=" + escape_query(path_prefix) + "&method=" + escape_query(method));
    if (!ok(r))
        return -1;
    // With exceptions off, broken JSON gives a discarded value, which is no object, so it ends as
    // -1 just like a missing or non-integer count.
    const auto json = nlohmann::json::parse(r.body, nullptr, false);
    if (!json.is_object() || !json.contains("count") || !json["count"].is_number_integer())
        return -1;
    return json["count"].get<int>();
}

bool reset_request_counts()
{
    return ok(call("DELETE", "/__test/requests"));
}

bool set_require_email_confirmation(bool required)
{
    return ok(call("POST", "/__test/config", nlohmann::json({{"require_email_confirmation", required}}).dump()));
}

bool confirm_email(const QString &email)
{
    return ok(call("POST", "/__test/confirm", nlohmann::json({{"email", email.toStdString()}}).dump()));
}

bool set_access_token_ttl(int seconds)
{
    return ok(call("POST", "/__test/config", nlohmann::json({{"access_token_ttl", seconds}}).dump()));
}

bool set_refresh_reuse_interval(int seconds)
{
    return ok(call("POST", "/__test/config", nlohmann::json({{"refresh_reuse_interval", seconds}}).dump()));
}

bool set_max_rows(int rows)
{
    return ok(call("POST", "/__test/config", nlohmann::json({{"max_rows", rows}}).dump()));
}

bool cut_realtime()
{
    return ok(call("POST", "/__test/realtime/cut", "{}"));
}

QString sign_token(const QString &claims_json)
{
    // Checked before sending: text that is no JSON object returns an empty string without a
    // request.
    const auto claims = nlohmann::json::parse(claims_json.toStdString(), nullptr, false);
    if (!claims.is_object())
        return {};
    const Reply r = call("POST", "/__test/jwt", nlohmann::json({{"claims", claims}}).dump());
    if (!ok(r))
        return {};
    const auto json = nlohmann::json::parse(r.body, nullptr, false);
    if (!json.is_object() || !json.contains("token") || !json["token"].is_string())
        return {};
    return QString::fromStdString(json["token"].get<std::string>());
}

} // namespace localbase_admin
