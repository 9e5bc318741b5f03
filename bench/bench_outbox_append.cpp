// One change kept on this device: applied to the replica's rows and queued in its
// outbox in one transaction, committed to disk (WAL, synchronous=FULL: an fsync per
// commit) before the engine may send it. An action's change waits for this on the
// replica's lane, never on the UI thread; the outbox target is 100 ms from action to
// commit. The replica is under TMPDIR's folder: on a tmpfs the fsync costs nothing, so
// run it with TMPDIR on the disk in question.
// Run: build-*/bench/bench_outbox_append (uses a temporary HOME, never the real replica)
#include "sample_roadmaps.h"
#include "sync/change.h"
#include "sync/replica.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace {

const QString URL = QStringLiteral("https://abcdefghijklmnop.example.co");
const QString USER_ID = QStringLiteral("6f1c1f0e-3b0a-4c77-9a54-1d2e3f405162");
constexpr int TOPICS = 5;
constexpr int ITEMS = 500;

// A replica of 5 topics and 500 items as a load of the backend leaves it, nothing queued.
std::unique_ptr<offline::Replica> filled_replica()
{
    offline::Replica::discard(USER_ID, URL);
    std::unique_ptr<offline::Replica> replica = offline::Replica::open(USER_ID, URL);
    const sample_roadmaps::Roadmaps roadmaps = sample_roadmaps::make(TOPICS, ITEMS);
    SessionData data;
    data.user.id = USER_ID;
    data.topics = roadmaps.topics;
    data.items = roadmaps.items;
    replica->rebase(data);
    return replica;
}

offline::Change new_item(qint64 id)
{
    return offline::insert_row(
        QStringLiteral("roadmap_items"), id, QUuid::createUuid().toString(QUuid::WithoutBraces),
        {{QStringLiteral("topic_id"), 1.0},
         {QStringLiteral("title"), QStringLiteral("Extra practice %1").arg(-id)},
         {QStringLiteral("body"), QStringLiteral("Redo the two hardest examples — without notes.")},
         {QStringLiteral("item_order"), static_cast<double>(ITEMS - id)},
         {QStringLiteral("estimated_minutes"), 20}});
}

// A tick: the item's flag and its reading-log entry, two changes in one transaction.
QList<offline::Change> tick(qint64 item_id, qint64 log_id)
{
    return {offline::update_row(QStringLiteral("roadmap_items"), item_id, {{QStringLiteral("is_done"), true}}),
            offline::insert_row(QStringLiteral("progress"), log_id, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                {{QStringLiteral("item_id"), static_cast<double>(item_id)},
                                 {QStringLiteral("date_read"), QStringLiteral("2027-01-04")}})};
}

// Appends what `make(i)` gives, `range(0)` changes (new items) already waiting; each one
// appended is marked sent outside the timing, so the backlog stays as it was and
// nothing folds into an earlier change: every append is a plain one.
template <typename Make>
void append(benchmark::State &state, Make make)
{
    std::unique_ptr<offline::Replica> replica = filled_replica();
    QList<offline::Change> backlog;
    qint64 id = -1;
    for (int i = 0; i < state.range(0); ++i)
        backlog.append(new_item(id--));
    replica->record(backlog);
    int i = 0;
    for (auto _ : state) {
        replica->record(make(i++, id));
        id -= 2;
        state.PauseTiming();
        const QList<offline::Change> waiting = replica->waiting();
        QList<qint64> appended;
        for (qsizetype c = backlog.size(); c < waiting.size(); ++c)
            appended.append(waiting.at(c).seq);
        replica->mark_sent(appended);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_append_new_item(benchmark::State &state)
{
    append(state, [](int, qint64 id) { return QList<offline::Change>{new_item(id)}; });
}

void BM_append_tick(benchmark::State &state)
{
    const sample_roadmaps::Roadmaps roadmaps = sample_roadmaps::make(TOPICS, ITEMS);
    append(state, [&roadmaps](int i, qint64 id) { return tick(*roadmaps.items.at(i % ITEMS).id, id); });
}

} // namespace

// The argument: changes already waiting (none, an offline afternoon's, an offline week's).
BENCHMARK(BM_append_new_item)->Arg(0)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_append_tick)->Arg(0)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char *argv[])
{
    // A private HOME before anything reads it, on TMPDIR's disk.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/trailwright-outbox.XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QCoreApplication application(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("replica folder", home.path().toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
