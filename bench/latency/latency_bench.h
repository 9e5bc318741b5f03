#pragma once

#include "options.h"
#include "report_table.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

class DelayProxy;
class LocalBackend;
class TlsTerminator;
struct ChildRun;

// The parent process: starts the private backend, the delay proxies and the TLS
// terminator, prepares the stored session, runs every measuring child (this program
// again, with --child) for each round trip and transport, and prints the table.
class LatencyBench final
{
public:
    LatencyBench(const Options &options, const QString &program);
    ~LatencyBench();
    LatencyBench(const LatencyBench &) = delete;
    LatencyBench &operator=(const LatencyBench &) = delete;

    // The process status: 0 when every row has figures.
    int run();

private:
    void start_chain();
    void prepare_session_home();
    DelayProxy &proxy(const QString &transport);
    QProcessEnvironment environment(const QString &home, const QString &transport, int rtt_ms) const;
    ChildRun run_child(const QStringList &arguments, const QProcessEnvironment &environment,
                       std::chrono::milliseconds limit);

    void warm_up();
    ReportRow measure_start(const QString &which, const QString &transport, int rtt_ms);
    QList<ReportRow> measure_actions(const QString &transport, int rtt_ms);

    Options m_options;
    QString m_program;
    QTemporaryDir m_work;
    std::unique_ptr<LocalBackend> m_backend;
    std::unique_ptr<TlsTerminator> m_tls;
    std::unique_ptr<DelayProxy> m_http_proxy;
    std::unique_ptr<DelayProxy> m_tls_proxy;
    QString m_session_home;
    QString m_email;
    int m_actions_runs = 0;
    bool m_failed = false;
};
