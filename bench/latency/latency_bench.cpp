/*
 * Runs the whole benchmark: it starts the backend and the relays, prepares a home folder with a
 * stored session, then measures each wanted start case and the actions for every pair of round
 * trip and transport. Each measurement is a child process that learns its addresses and settings
 * from environment() and reports its own times and request counts, while the number of connections
 * comes from the relay in this process. Every measurement becomes a ReportRow; run() sorts and
 * prints them at the end. A failed measurement marks its row and sets m_failed, while an exception
 * ends the run without a report.
 */
#include "latency_bench.h"

#include "backend_counter.h"
#include "child_common.h"
#include "child_runner.h"
#include "delay_proxy.h"
#include "local_backend.h"
#include "tls_terminator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace {

// Limits for one child process, not for one figure: the actions child goes through its whole
// session within its limit.
constexpr std::chrono::minutes START_LIMIT{3};
constexpr std::chrono::minutes ACTIONS_LIMIT{15};
const QString PASSWORD = QStringLiteral("latency-bench-password");

// Goes to standard error, because standard output carries the report and must stay parseable with
// the JSON option.
void progress(const QString &text)
{
    std::fprintf(stderr, "latency: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Takes its list by value because it sorts it. 3, 1, 2 gives 2; 1, 2, 3, 10 gives 2.5, the mean of
// the middle two; an empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// The label is also the sort key: run() builds its order from this function and looks each row's
// label up in it, so both must get the same text.
QString start_label(const QString &which)
{
    if (which == QLatin1String("session"))
        return QStringLiteral("start: window, stored session");
    if (which == QLatin1String("snapshot"))
        return QStringLiteral("start: window, session + snapshot");
    return QStringLiteral("start: sign-in dialog");
}

// The window each start case must come up with; another one means it measured the wrong thing.
QString expected_window(const QString &which)
{
    return which == QLatin1String("signin") ? QStringLiteral("LoginDialog") : QStringLiteral("MainWindow");
}

// Turns a child's nanosecond count into a time point of this process. That works because
// steady_clock on Linux reads one monotonic clock shared by all processes, so a child's times can
// be held against the relay's accept times.
ChildRun::Clock::time_point steady_at(const QJsonObject &result, const char *key)
{
    return ChildRun::Clock::time_point(std::chrono::nanoseconds(result.value(QLatin1String(key)).toInteger()));
}

QMap<QString, long long> paths_of(const QJsonObject &result)
{
    QMap<QString, long long> paths;
    const QJsonObject object = result.value(QLatin1String("paths")).toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        paths.insert(it.key(), it.value().toInteger());
    return paths;
}

// Joins the errors and adds the end of the child's standard error, if there is any; a child that
// ended well and wrote nothing there gives an empty text.
QString failure_text(const ChildRun &run)
{
    QString text = run.errors.join(QStringLiteral("; "));
    if (!run.log_tail.trimmed().isEmpty())
        text += QStringLiteral("\n  child's last output:\n") + run.log_tail.trimmed();
    return text;
}

// "2 cores, <model>; load average 0.52 0.40 0.31": the figures move with a busy machine.
QString machine_line()
{
    QString model;
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : cpuinfo.readAll().split('\n')) {
            // The entry is repeated for each processor; the first one is enough.
            if (line.startsWith("model name")) {
                model = QString::fromLatin1(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
        }
    }
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    // The file holds more fields after the three averages, as in "0.52 0.40 0.31 1/234 5678"; only
    // the first three are kept.
    const QStringList load = loadavg.open(QIODevice::ReadOnly)
                                 ? QString::fromLatin1(loadavg.readAll()).split(QLatin1Char(' ')).mid(0, 3)
                                 : QStringList();
    return QStringLiteral("%1 cores%2; load average %3")
        .arg(QThread::idealThreadCount())
        .arg(model.isEmpty() ? QString() : QStringLiteral(", ") + model, load.join(QLatin1Char(' ')));
}

} // namespace

LatencyBench::LatencyBench(const Options &options, const QString &program)
    : m_options(options), m_program(program), m_work(QDir::tempPath() + QStringLiteral("/trailwright-latency.XXXXXX"))
{}

LatencyBench::~LatencyBench()
{
    // The relays go before what they relay to.
    m_http_proxy.reset();
    m_tls_proxy.reset();
    m_tls.reset();
    m_backend.reset();
}

// Builds the chain from the far end, since each part needs the port of the one behind it. Over
// http a child talks to a relay and that to the backend; over tls it talks to a relay, then
// stunnel, then the backend. The delay thus lies in front of stunnel, so the round trips of the
// TLS handshake are paid for too.
void LatencyBench::start_chain()
{
    if (!m_work.isValid())
        throw std::runtime_error("no temporary folder");
    progress(QStringLiteral("starting the local backend"));
    m_backend = std::make_unique<LocalBackend>(QStringLiteral(TRAILWRIGHT_SOURCE_DIR "/scripts/localbase.sh"),
                                               m_options.server, m_work.filePath(QStringLiteral("localbase")));
    if (m_options.transports.contains(QLatin1String("http")))
        m_http_proxy = std::make_unique<DelayProxy>(m_backend->port());
    if (m_options.transports.contains(QLatin1String("tls"))) {
        progress(QStringLiteral("starting stunnel with a fresh test certificate"));
        m_tls = std::make_unique<TlsTerminator>(m_work.filePath(QStringLiteral("tls")), m_backend->port());
        m_tls_proxy = std::make_unique<DelayProxy>(m_tls->port());
    }
    // A transport that was not asked for has no relay, and its pointer is null.
    for (DelayProxy *relay : {m_http_proxy.get(), m_tls_proxy.get()}) {
        if (relay)
            relay->set_handshake_emulation(m_options.handshake);
    }
}

// The transport must be one of m_options.transports: start_chain() makes no relay for another, and
// this would dereference null.
DelayProxy &LatencyBench::proxy(const QString &transport)
{
    return transport == QLatin1String("tls") ? *m_tls_proxy : *m_http_proxy;
}

// Builds a child's environment from the caller's. An empty transport points the child straight at
// the backend, with no relay and no delay, which prepare_session_home() uses.
QProcessEnvironment LatencyBench::environment(const QString &home, const QString &transport, int rtt_ms) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Everything the application keeps goes under the child's own HOME.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL", "TRAILWRIGHT_QUIT_AFTER_FIRST_WINDOW"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    // Each child gets its own runtime folder (child_runner); the desktop's session bus stays
    // reachable where its address came from the caller's.
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // The bus is commonly found as "bus" in the runtime folder, which child_runner replaces. Its
    // address is therefore fixed here while the caller's folder is still known: /run/user/1000
    // gives unix:path=/run/user/1000/bus.
    if (!env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")) && !runtime.isEmpty() &&
        QFileInfo(runtime + QStringLiteral("/bus")).exists())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/bus").arg(runtime));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The update check goes to a closed local port, as in the tests: it is not our backend.
    env.insert(QStringLiteral("TRAILWRIGHT_UPDATE_ENDPOINT"), QStringLiteral("http://127.0.0.1:9/api/version"));
    env.insert(QStringLiteral("SUPABASE_KEY"), m_backend->key());
    const bool tls = transport == QLatin1String("tls");
    if (!transport.isEmpty()) {
        const quint16 port = tls ? m_tls_proxy->port() : m_http_proxy->port();
        env.insert(
            QStringLiteral("SUPABASE_URL"),
            QStringLiteral("%1://127.0.0.1:%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port));
    } else {
        env.insert(QStringLiteral("SUPABASE_URL"), m_backend->url());
    }
    env.insert(QLatin1String(child_common::ENV_ADMIN_URL), m_backend->url());
    // This only tells the child the round trip, from which its quiet time follows (100 ms gives
    // 220 ms). The delay itself is set on the relay, so callers must pass the value they gave to
    // set_round_trip().
    env.insert(QLatin1String(child_common::ENV_RTT_MS), QString::number(rtt_ms));
    if (tls)
        env.insert(QLatin1String(child_common::ENV_CA_FILE), m_tls->certificate_path());
    return env;
}

ChildRun LatencyBench::run_child(const QStringList &arguments, const QProcessEnvironment &environment,
                                 std::chrono::milliseconds limit)
{
    return child_runner::run(m_program, QStringList{QStringLiteral("--child")} + arguments, environment, m_work.path(),
                             limit);
}

// Runs the session helper, a program of its own, without the --child argument, to sign an account
// up and leave its session in a home folder. The session and snapshot cases start from that
// folder, so this must come before them.
void LatencyBench::prepare_session_home()
{
    m_session_home = m_work.filePath(QStringLiteral("home-session"));
    QDir().mkpath(m_session_home);
    m_email = QStringLiteral("latency-session-%1@example.com").arg(getpid());
    progress(QStringLiteral("signing up the account of the stored session"));
    QProcessEnvironment env = environment(m_session_home, QString(), 0);
    const ChildRun run =
        child_runner::run(m_options.session_helper, {m_email, PASSWORD}, env, m_work.path(), std::chrono::minutes(2));
    // The file is looked for as well, since a normal end alone does not prove that a session was
    // stored.
    if (!run.ok() || !QFile::exists(m_session_home + QStringLiteral("/.config/trailwright/session.json")))
        throw std::runtime_error("could not prepare the stored session: " + failure_text(run).toStdString());
}

// Needs the home made by prepare_session_home(). What these children report is dropped, and a
// failure here stops nothing: the counted starts will show it.
void LatencyBench::warm_up()
{
    // The first start of a program reads its libraries from disk; no counted start should.
    const QString transport = m_options.transports.first();
    // No delay is wanted here; run() sets the real round trip before each counted group.
    proxy(transport).set_round_trip(std::chrono::milliseconds(0));
    progress(QStringLiteral("warm-up starts (not counted)"));
    for (const QString &which : {QStringLiteral("signin"), QStringLiteral("session")}) {
        const QString home =
            which == QLatin1String("session") ? m_session_home : m_work.filePath(QStringLiteral("home-empty"));
        QDir().mkpath(home);
        run_child({which}, environment(home, transport, 0), START_LIMIT);
    }
}

// Runs one start case m_options.runs times and gives the medians as one row. The first bad run
// ends the case: the row is marked as failed and the figures gathered so far are dropped, so a
// median never covers fewer runs than asked for.
ReportRow LatencyBench::measure_start(const QString &which, const QString &transport, int rtt_ms)
{
    ReportRow row;
    row.label = start_label(which);
    row.transport = transport;
    row.rtt_ms = rtt_ms;
    // The sign-in case needs a home without a session; the other cases share the one that has it.
    const QString home =
        which == QLatin1String("signin") ? m_work.filePath(QStringLiteral("home-empty")) : m_session_home;
    QDir().mkpath(home);
    const QProcessEnvironment env = environment(home, transport, rtt_ms);
    BackendCounter counter(m_backend->url());
    if (which == QLatin1String("snapshot")) {
        // A start that ends normally leaves the snapshot the counted starts begin from.
        run_child({QStringLiteral("warm")}, env, START_LIMIT);
    }

    QList<double> times, settled, requests, connections, stalls;
    for (int i = 1; i <= m_options.runs; ++i) {
        // Each run starts with the backend's counts at zero, so neither the warm start nor the run
        // before shows up in them.
        counter.reset();
        const ChildRun run = run_child({which}, env, START_LIMIT);
        QString problem = run.ok() && run.results.size() == 1 ? QString() : failure_text(run);
        // Without a result line this is an empty object. Its window name is then empty too, so the
        // check below fails the run even if the child ended normally and left no text.
        const QJsonObject result = run.results.value(0);
        const QString window = result.value(QLatin1String("window")).toString();
        if (problem.isEmpty() && window != expected_window(which))
            problem = QStringLiteral("the first window was %1, not %2").arg(window, expected_window(which));
        if (problem.isEmpty() && result.value(QLatin1String("timed_out")).toBool())
            problem = QStringLiteral("the start did not settle");
        if (!problem.isEmpty()) {
            progress(QStringLiteral("%1 over %2 at %3 ms failed: %4").arg(which, transport).arg(rtt_ms).arg(problem));
            row.missing = QStringLiteral("failed");
            m_failed = true;
            return row;
        }
        times << result.value(QLatin1String("ready_ms")).toDouble();
        settled << result.value(QLatin1String("settled_ms")).toDouble();
        stalls << result.value(QLatin1String("stall_ms")).toDouble();
        requests << result.value(QLatin1String("requests")).toDouble();
        // The relay sees only accepted connections, so they are matched by time: whatever arrived
        // between the child's start and its end belongs to this run.
        connections << proxy(transport).accepted_between(run.started, run.ended);
        // Paths have no median; the row keeps those of the last run.
        row.paths = paths_of(result);
        progress(QStringLiteral("%1 over %2 at %3 ms, run %4: %5 ms to the window")
                     .arg(which, transport)
                     .arg(rtt_ms)
                     .arg(i)
                     .arg(times.last(), 0, 'f', 1));
    }
    row.runs = m_options.runs;
    row.time_ms = median(times);
    row.settled_ms = median(settled);
    row.requests = median(requests);
    row.connections = median(connections);
    row.stall_ms = median(stalls);
    return row;
}

// Runs all wanted actions in one child and gives one row for each, in the order of
// m_options.actions, whether or not the child reported it.
QList<ReportRow> LatencyBench::measure_actions(const QString &transport, int rtt_ms)
{
    // The number is raised once here and used again for the address below, so each call has an
    // unused home and an account not signed up before: home-actions-1 goes with an address ending
    // in -1 before the @.
    const QString home = m_work.filePath(QStringLiteral("home-actions-%1").arg(++m_actions_runs));
    QDir().mkpath(home);
    QProcessEnvironment env = environment(home, transport, rtt_ms);
    env.insert(QLatin1String(child_common::ENV_EMAIL),
               QStringLiteral("latency-actions-%1-%2@example.com").arg(getpid()).arg(m_actions_runs));
    env.insert(QLatin1String(child_common::ENV_PASSWORD), PASSWORD);
    env.insert(QLatin1String(child_common::ENV_ACTIONS), m_options.actions.join(QLatin1Char(',')));
    progress(QStringLiteral("actions over %1 at %2 ms").arg(transport).arg(rtt_ms));
    const ChildRun run = run_child({QStringLiteral("actions")}, env, ACTIONS_LIMIT);
    // No return here: actions reported before the child failed still give their figures, and those
    // without a result are marked below.
    if (!run.ok()) {
        progress(
            QStringLiteral("actions over %1 at %2 ms failed: %3").arg(transport).arg(rtt_ms).arg(failure_text(run)));
        m_failed = true;
    }

    QList<ReportRow> rows;
    for (const QString &name : std::as_const(m_options.actions)) {
        ReportRow row;
        row.label = name;
        row.transport = transport;
        row.rtt_ms = rtt_ms;
        // Actions are measured once per round trip and transport, so these figures are single
        // readings and not medians.
        row.runs = 1;
        const auto found = std::find_if(run.results.cbegin(), run.results.cend(), [&name](const QJsonObject &result) {
            return result.value(QLatin1String("name")).toString() == name;
        });
        if (found == run.results.cend() || found->value(QLatin1String("timed_out")).toBool()) {
            row.missing = QStringLiteral("failed");
            m_failed = true;
        } else {
            row.time_ms = found->value(QLatin1String("ready_ms")).toDouble();
            row.settled_ms = found->value(QLatin1String("settled_ms")).toDouble();
            row.stall_ms = found->value(QLatin1String("stall_ms")).toDouble();
            row.requests = found->value(QLatin1String("requests")).toDouble();
            // All actions share one process, so its start and end would count too much. The
            // child's own begin and end of this action bound the count instead.
            row.connections =
                proxy(transport).accepted_between(steady_at(*found, "begin_ns"), steady_at(*found, "end_ns"));
            row.paths = paths_of(*found);
        }
        rows << row;
    }
    return rows;
}

// Gives the process status: 0 when every measurement succeeded, 1 when one failed or the run had
// to stop.
int LatencyBench::run()
{
    // Read before anything starts, since the benchmark itself raises the load average.
    const QString machine_before = machine_line();
    QList<ReportRow> rows;
    try {
        start_chain();
        // Only the start cases need the stored session and the warm-up; a run of actions alone
        // skips both.
        if (!m_options.start_cases.isEmpty()) {
            prepare_session_home();
            warm_up();
        }
        for (const int rtt : std::as_const(m_options.round_trips)) {
            for (const QString &transport : std::as_const(m_options.transports)) {
                // Must come before the children connect, because a relay fixes a connection's
                // delay when it accepts it.
                proxy(transport).set_round_trip(std::chrono::milliseconds(rtt));
                for (const QString &which : std::as_const(m_options.start_cases))
                    rows << measure_start(which, transport, rtt);
                if (!m_options.actions.isEmpty())
                    rows << measure_actions(transport, rtt);
            }
        }
    } catch (const std::exception &error) {
        // Reached by an interrupt as well, which child_runner throws. The rows measured so far are
        // not printed.
        std::fprintf(stderr, "bench_latency: %s\n", error.what());
        return 1;
    }

    // Grouped by case, then transport and round trip, so before/after figures line up.
    QStringList order;
    // All known start cases are listed, not just the wanted ones, so the order does not depend on
    // how the options were given.
    for (const QString &which : options::start_case_names())
        order << start_label(which);
    order << m_options.actions;
    std::stable_sort(rows.begin(), rows.end(), [&](const ReportRow &a, const ReportRow &b) {
        const auto rank = [&](const ReportRow &row) {
            // Tuples compare from the left: for one label, the first transport at 200 ms comes
            // before the second at 0 ms, and the round trip decides only within a transport.
            return std::make_tuple(order.indexOf(row.label), m_options.transports.indexOf(row.transport), row.rtt_ms);
        };
        return rank(a) < rank(b);
    });
    if (m_options.json) {
        std::fputs(qPrintable(report_table::json(rows)), stdout);
    } else {
        std::printf("Latency benchmark: start-ups (median of %d) and actions, through a delay proxy%s\n"
                    "machine: %s (before the run)\n\n",
                    m_options.runs, m_options.handshake ? " (a new connection pays one more round trip)" : "",
                    qPrintable(machine_before));
        std::fputs(qPrintable(report_table::text(rows, m_options.paths)), stdout);
    }
    std::fflush(stdout);
    // The backend's own messages are shown only after a failure, where they may help to explain
    // it.
    if (m_failed && !m_backend->complaints().isEmpty())
        progress(QStringLiteral("the backend's last complaints:\n") + m_backend->complaints());
    return m_failed ? 1 : 0;
}
