// The home page counts the steps due today and the review screen takes the next one on
// every grade, on the UI thread: over 50 000 steps in review the due queue must take well
// under 5 ms. Run: build/bench/bench_review_queue
#include "review_queue.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

// Steps in review with due times spread from a month ago to a year ahead; `due_share`
// of them due by tonight.
QHash<qint64, ReviewState> make_reviews(int count, double due_share, const QDateTime &now)
{
    QRandomGenerator random(7);
    QHash<qint64, ReviewState> reviews;
    reviews.reserve(count);
    const qint64 ahead_s = 365LL * 86400;
    for (int i = 0; i < count; ++i) {
        ReviewState review;
        review.item_id = i + 1;
        review.state = 2;
        const bool due = random.generateDouble() < due_share;
        const qint64 offset_s = due ? -qint64(random.bounded(30 * 86400)) : 86400 + qint64(random.bounded(ahead_s));
        review.due = now.addSecs(offset_s);
        reviews.insert(review.item_id, review);
    }
    return reviews;
}

void due_queue(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime until = review_queue::end_of_day(now);
    const QHash<qint64, ReviewState> reviews = make_reviews(int(state.range(0)), double(state.range(1)) / 100.0, now);
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<qint64> queue = review_queue::due(reviews, until);
        shown = queue.size();
        benchmark::DoNotOptimize(queue.constData());
    }
    state.counters["queue"] = double(shown);
}

} // namespace

// 50 000 steps, with 1%, 10% and all of them due.
BENCHMARK(due_queue)->Args({50000, 1})->Args({50000, 10})->Args({50000, 100})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
