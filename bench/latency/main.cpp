// bench_latency: how the application feels across the internet. See latency_bench.h
// for the parent's part, start_child.h and action_script.h for what is measured, and
// README.md (Benchmarks) for how to run it: bench/latency/run.sh.
#include "actions_child.h"
#include "interrupt.h"
#include "latency_bench.h"
#include "options.h"
#include "start_child.h"

#include <QCoreApplication>

#include <chrono>
#include <cstring>

int main(int argc, char *argv[])
{
    // A start is measured from here.
    const auto started = std::chrono::steady_clock::now();
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const QString which = QString::fromLatin1(argv[2]);
        if (which == QLatin1String("actions"))
            return run_actions_child(argc, argv);
        return run_start_child(argc, argv, which, started);
    }

    QCoreApplication application(argc, argv);
    int exit_code = 0;
    const std::optional<Options> parsed = options::parse(QCoreApplication::arguments(), exit_code);
    if (!parsed)
        return exit_code;
    Options options = *parsed;
    if (options.server.isEmpty())
        options.server = QStringLiteral(TW_BENCH_LOCALBASE);
    if (options.session_helper.isEmpty())
        options.session_helper = QStringLiteral(TW_BENCH_SESSION_HELPER);
    interrupt::install();
    LatencyBench bench(options, QCoreApplication::applicationFilePath());
    return bench.run();
}
