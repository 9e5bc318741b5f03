#pragma once

#include "action_meter.h"

#include <QJsonObject>
#include <QString>

#include <chrono>

// What a measuring child process (bench_latency --child ...) gets from its parent through
// the environment, and how it reports back: one line per result on standard output,
// "BENCH " and a JSON object, which the parent reads after the child has ended.
namespace child_common {

inline constexpr char RESULT_PREFIX[] = "BENCH ";

struct Settings
{
    QString admin_url;               // the backend itself, for its request counters
    std::chrono::milliseconds quiet; // 2 x round trip + 20 ms
    QString ca_file;                 // the TLS terminator's certificate; empty over HTTP
    QString email;                   // the account of the actions child
    QString password;
};

// The environment variables the parent sets.
inline constexpr char ENV_ADMIN_URL[] = "TW_BENCH_ADMIN_URL";
inline constexpr char ENV_RTT_MS[] = "TW_BENCH_RTT_MS";
inline constexpr char ENV_CA_FILE[] = "TW_BENCH_CA_FILE";
inline constexpr char ENV_EMAIL[] = "TW_BENCH_EMAIL";
inline constexpr char ENV_PASSWORD[] = "TW_BENCH_PASSWORD";
inline constexpr char ENV_ACTIONS[] = "TW_BENCH_ACTIONS";

Settings from_environment();

// Gives the application's HTTP layer the test certificate, where there is one.
void trust_test_certificate(const Settings &settings);

// Writes one result line (flushed at once: the child may end with _Exit).
void report(const ActionResult &result, const QJsonObject &extra = {});
// A failure the parent shows; the child goes on or ends as it sees fit.
void report_error(const QString &what);

} // namespace child_common
