// Importing a Markdown roadmap parses the whole file and maps its tree before the preview
// shows: a file of the largest size accepted (5 MB) must read in well under a second.
// Run: build/bench/bench_checklist_import
#include "checklist_markdown.h"
#include "text_decoding.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

// A roadmap as people write them: sections of weeks, task items under plain bullets with
// links, estimates, sub-steps and notes with code, and a table now and then.
QByteArray roadmap_of_size(qint64 bytes)
{
    QByteArray text = "# A long roadmap\n\nWhat this plan is for.\n\n";
    int week = 0;
    while (text.size() < bytes) {
        ++week;
        text += "## Week " + QByteArray::number(week) + "\n\n- Reading\n";
        for (int step = 1; step <= 20; ++step) {
            const QByteArray n = QByteArray::number(step);
            text += "  - [" + QByteArray(step % 3 == 0 ? "x" : " ") + "] Chapter " + n +
                    " of [**the book**](https://book.example/ch" + n + ") (" + n + "0 min)\n";
            text += "    - [x] read the summary `0:12:30`\n    - [ ] exercises &amp; notes\n\n";
            text += "    Work through it twice.\n\n    ```\n    # not a heading\n    - [ ] not a step\n    ```\n";
        }
        text += "\n| # | Problem | Status |\n|---|---|---|\n| 1 | Two Sum | ✅ |\n| 2 | Three Sum | ❌ |\n\n";
    }
    text.truncate(bytes);
    return text;
}

void BM_ImportFiveMegabytes(benchmark::State &state)
{
    const QByteArray file = roadmap_of_size(checklist_markdown::MAX_FILE_BYTES);
    qsizetype steps = 0;
    for (auto _ : state) {
        const checklist_markdown::Reading reading =
            checklist_markdown::read(text_decoding::decode(file), QStringLiteral("/plans/roadmap.md"));
        steps = reading.one_topic.first().items.size();
        benchmark::DoNotOptimize(reading);
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.size());
}
BENCHMARK(BM_ImportFiveMegabytes)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();
