// Spotlight search runs on every keystroke on the UI thread over all topics and items:
// it must stay far below one frame. Run: build-*/bench/bench_search
#include "sample_roadmaps.h"
#include "search_service.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// Counts heap allocations (Qt's containers use malloc directly, operator new ends there
// too) so the benchmark shows what a search allocates besides its result list.
static std::atomic<long> g_allocations{0};

#if defined(__GLIBC__)
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);

void *malloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *p, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
#endif

namespace {

// About one topic per 20 items, like a large real account.
sample_roadmaps::Roadmaps make_data(int item_count)
{
    return sample_roadmaps::make(std::max(1, item_count / 20), item_count);
}

void run(benchmark::State &state, const QString &query)
{
    const sample_roadmaps::Roadmaps data = make_data(int(state.range(0)));
    qsizetype hits = 0;
    const long allocations_before = g_allocations.load();
    for (auto _ : state) {
        const auto results = search_service::search(query, data.topics, data.items);
        hits = results.size();
        benchmark::DoNotOptimize(results.constData());
    }
    state.counters["results"] = double(hits);
    state.counters["allocs/search"] = double(g_allocations.load() - allocations_before) / double(state.iterations());
}

// A typical keystroke: a word that matches a few titles.
void BM_search_word(benchmark::State &state)
{
    run(state, QStringLiteral("graph"));
}
// Matches in bodies only: every item's body is scanned and many rows match.
void BM_search_no_title_match(benchmark::State &state)
{
    run(state, QStringLiteral("flash"));
}
// Nothing matches anywhere: the full scan of every title and body.
void BM_search_no_match(benchmark::State &state)
{
    run(state, QStringLiteral("zebra"));
}
// The first letter typed: almost everything matches and must be sorted.
void BM_search_one_letter(benchmark::State &state)
{
    run(state, QStringLiteral("e"));
}
// A non-ASCII query: every non-ASCII unit of every body is a candidate.
void BM_search_umlaut(benchmark::State &state)
{
    run(state, QStringLiteral("\u00f6ffent"));
}

} // namespace

BENCHMARK(BM_search_word)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_search_no_title_match)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_search_no_match)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_search_one_letter)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_search_umlaut)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
