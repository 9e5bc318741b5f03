// Spotlight search runs on every keystroke on the UI thread over all topics and items:
// it must stay far below one frame. Run: build-*/bench/bench_search
#include "services/search_service.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QStringList>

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

// Titles and body lines in the style of real roadmaps (the starter topic's, among
// others): short varied titles; bodies of 350-600 characters with bullets, arrows, em
// dashes and complexity symbols, so the non-ASCII path is exercised as it is in use.
const QStringList &titles()
{
    static const QStringList list{
        "Complexity Analysis", "Recursion & Backtracking", "Arrays", "Linked Lists", "Stacks",
        "Queues", "Hash Tables", "Binary Trees", "Binary Search Trees", "Balanced Trees (AVL + Trie)",
        "Heaps / Priority Queues", "Graphs", "Sorting Algorithms", "Searching Algorithms",
        "Graph Traversals (BFS + DFS)", "Shortest Path Algorithms", "Minimum Spanning Trees",
        "Dynamic Programming", "Greedy Algorithms", "Limits and Continuity", "Derivatives",
        "Integration by Parts", "Eigenvalues and Eigenvectors", "Bayes' Theorem",
        "Linear Regression", "Present Tense Verbs", "The Subjunctive Mood", "Kanji Radicals",
        "Hiragana Practice", "Photosynthesis", "Cell Division", "Newton's Laws of Motion",
        "Thermodynamics Basics", "Färbung und Licht", "Öffentliches Reden", "Colour Theory",
        "Perspective Drawing", "Budgeting Basics", "Compound Interest", "Public Speaking Drills",
    };
    return list;
}

const QStringList &body_lines()
{
    static const QStringList list{
        "A data structure that stores items in order and gives Θ(1) access by index.",
        "Topics:", "- Time and space complexity — best, average and worst case",
        "- Amortised analysis of dynamic arrays → doubling gives O(1) per append",
        "- Recurrences such as T(n) = 2T(n/2) + n solve to Θ(n log n)",
        "- Lower bounds: comparison sorting needs Ω(n log n) comparisons",
        "- Space–time trade-offs and memoisation (O(n²) tables)",
        "Resources:", "- Lecture notes, chapter 3, and the exercises at the end",
        "Read the chapter and summarise the key ideas in your own words.",
        "Implement the operations from scratch and test them on small inputs.",
        "Compare the iterative and recursive versions and note their costs.",
        "Practise with flash cards for ten minutes every morning this week.",
    };
    return list;
}

struct Data
{
    QList<Topic> topics;
    QList<RoadmapItem> items;
};

// About one topic per 20 items, like a large real account.
Data make_data(int item_count)
{
    QRandomGenerator random(42);
    const auto pick = [&](const QStringList &list) { return list[random.bounded(int(list.size()))]; };
    Data data;
    const int topic_count = std::max(1, item_count / 20);
    for (int t = 0; t < topic_count; ++t) {
        Topic topic;
        topic.id = t + 1;
        topic.name = pick(titles()) + QStringLiteral(" ") + QString::number(t + 1);
        topic.description = pick(body_lines());
        topic.color = QStringLiteral("#34A853");
        data.topics.append(topic);
    }
    for (int i = 0; i < item_count; ++i) {
        RoadmapItem item;
        item.id = 1000 + i;
        item.topic_id = 1 + i % topic_count;
        item.title = pick(titles());
        const int target = 350 + random.bounded(251);
        while (item.body.size() < target)
            item.body += pick(body_lines()) + QLatin1Char('\n');
        data.items.append(item);
    }
    return data;
}

void run(benchmark::State &state, const QString &query)
{
    const Data data = make_data(int(state.range(0)));
    qsizetype hits = 0;
    const long allocations_before = g_allocations.load();
    for (auto _ : state) {
        const auto results = search_service::search(query, data.topics, data.items);
        hits = results.size();
        benchmark::DoNotOptimize(results.constData());
    }
    state.counters["results"] = double(hits);
    state.counters["allocs/search"] =
        double(g_allocations.load() - allocations_before) / double(state.iterations());
}

// A typical keystroke: a word that matches a few titles.
void BM_search_word(benchmark::State &state) { run(state, QStringLiteral("graph")); }
// Matches in bodies only: every item's body is scanned and many rows match.
void BM_search_no_title_match(benchmark::State &state) { run(state, QStringLiteral("flash")); }
// Nothing matches anywhere: the full scan of every title and body.
void BM_search_no_match(benchmark::State &state) { run(state, QStringLiteral("zebra")); }
// The first letter typed: almost everything matches and must be sorted.
void BM_search_one_letter(benchmark::State &state) { run(state, QStringLiteral("e")); }
// A non-ASCII query: every non-ASCII unit of every body is a candidate.
void BM_search_umlaut(benchmark::State &state) { run(state, QStringLiteral("\u00f6ffent")); }

} // namespace

BENCHMARK(BM_search_word)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_search_no_title_match)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_search_no_match)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_search_one_letter)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_search_umlaut)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
