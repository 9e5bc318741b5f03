/*
 * Carries settings from the parent's environment into the child and results back on standard
 * output. Both report functions go through write_line(), which puts the prefix the parent looks
 * for before each JSON object.
 */
#include "child_common.h"

#include "http.h"

#include <QJsonDocument>

#include <cstdio>

namespace child_common {

namespace {

// The steady clock's raw count, which the parent can turn back into a time point and compare with
// its own: on Linux both processes read the same monotonic clock.
qint64 nanoseconds(ActionResult::Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

void write_line(const QJsonObject &object)
{
    // Compact JSON holds no line breaks, so one object stays one line.
    const QByteArray line = RESULT_PREFIX + QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

Settings from_environment()
{
    Settings settings;
    settings.admin_url = qEnvironmentVariable(ENV_ADMIN_URL);
    const int rtt = qEnvironmentVariableIntValue(ENV_RTT_MS);
    // A round trip of 50 ms gives 120 ms; an unset variable reads as 0 and gives 20 ms.
    settings.quiet = std::chrono::milliseconds(2 * rtt + 20);
    settings.ca_file = qEnvironmentVariable(ENV_CA_FILE);
    settings.email = qEnvironmentVariable(ENV_EMAIL);
    settings.password = qEnvironmentVariable(ENV_PASSWORD);
    return settings;
}

void trust_test_certificate(const Settings &settings)
{
    if (!settings.ca_file.isEmpty())
        http::set_ca_file(settings.ca_file);
}

void report(const ActionResult &result, const QJsonObject &extra)
{
    QJsonObject paths;
    for (auto it = result.requests.per_path.cbegin(); it != result.requests.per_path.cend(); ++it)
        paths.insert(it.key(), it.value());
    // The result's own fields go in after `extra` and replace any key of the same name.
    QJsonObject object = extra;
    object.insert(QStringLiteral("name"), result.name);
    object.insert(QStringLiteral("ready_ms"), result.ready_ms);
    object.insert(QStringLiteral("settled_ms"), result.settled_ms);
    object.insert(QStringLiteral("stall_ms"), result.stall_ms);
    object.insert(QStringLiteral("requests"), result.requests.total);
    object.insert(QStringLiteral("paths"), paths);
    object.insert(QStringLiteral("begin_ns"), nanoseconds(result.begin));
    object.insert(QStringLiteral("end_ns"), nanoseconds(result.end));
    object.insert(QStringLiteral("timed_out"), result.timed_out);
    write_line(object);
}

void report_error(const QString &what)
{
    write_line(QJsonObject{{QStringLiteral("error"), what}});
}

} // namespace child_common
