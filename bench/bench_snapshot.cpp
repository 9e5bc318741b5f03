// The session snapshot: at start-up the window is built from it before the backend
// answers, so reading it and filling the sidebar and the home page must take well under
// 50 ms for a large account (10 000 items). Save runs as a background job after each
// load; its cost includes flushing the file to disk.
// Run: build-*/bench/bench_snapshot (uses a temporary HOME, never the real snapshot)
#include "sample_roadmaps.h"
#include "session/session_snapshot.h"
#include "views/home_view.h"
#include "views/topic_list_widget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString URL = QStringLiteral("https://abcdefghijklmnop.example.co");
const QString USER_ID = QStringLiteral("6f1c1f0e-3b0a-4c77-9a54-1d2e3f405162");
constexpr int TOPICS = 50;

// 50 topics and `item_count` items of 350-600 characters, a third of them done.
SessionData make_data(int item_count)
{
    sample_roadmaps::Roadmaps roadmaps = sample_roadmaps::make(TOPICS, item_count);
    SessionData data;
    data.user.id = USER_ID;
    data.user.email = QStringLiteral("learner@example.org");
    data.user.name = QStringLiteral("Learner");
    data.user.last_sync_at = QStringLiteral("2024-05-01T10:11:12+00:00");
    data.user.last_sync_device = QStringLiteral("Desktop");
    data.topics = std::move(roadmaps.topics);
    data.items = std::move(roadmaps.items);
    data.reminder_settings = ReminderSettings{};
    data.dismissed_tip_ids = {QStringLiteral("search-shortcut"), QStringLiteral("dark-mode")};
    return data;
}

// The window's sidebar and home page side by side, shown offscreen at a usual size.
struct Screens
{
    QWidget window;
    TopicListWidget *sidebar = new TopicListWidget(&window);
    HomeView *home = new HomeView(&window);

    Screens()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(sidebar);
        layout->addWidget(home, 1);
        window.resize(1280, 800);
        window.show();
    }

    // What the controllers do with a snapshot: rows, their counts, the home grid.
    void show(const SessionData &data)
    {
        sidebar->set_topics(data.topics);
        QHash<qint64, std::pair<int, int>> counts; // done, total
        for (const RoadmapItem &item : data.items) {
            auto &count = counts[item.topic_id];
            count.first += item.is_done ? 1 : 0;
            ++count.second;
        }
        for (const Topic &topic : data.topics) {
            const auto count = counts.value(topic.id.value_or(0));
            sidebar->update_topic_counts(topic.id.value_or(0), count.first, count.second);
        }
        home->set_data(data.topics, data.items);
    }

    // What the event loop does next: polish, layout and repaint of the shown window, and
    // the deletion of the rows and cards the previous show replaced.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void set_file_counters(benchmark::State &state)
{
    state.counters["file_MB"] = double(QFileInfo(session_snapshot::path()).size()) / (1024.0 * 1024.0);
}

void BM_save(benchmark::State &state)
{
    const SessionData data = make_data(int(state.range(0)));
    for (auto _ : state) {
        if (!session_snapshot::save(data, URL))
            state.SkipWithError("save failed");
    }
    set_file_counters(state);
}

void BM_load(benchmark::State &state)
{
    session_snapshot::save(make_data(int(state.range(0))), URL);
    for (auto _ : state) {
        const std::optional<SessionData> data = session_snapshot::load(USER_ID, URL);
        if (!data) {
            state.SkipWithError("load gave nothing");
            break;
        }
        benchmark::DoNotOptimize(data->items.constData());
    }
    set_file_counters(state);
}

// Runs `load` (when asked), the show calls and the event processing after them, timing
// only the parts asked for.
void run_start(benchmark::State &state, bool load, bool time_settle)
{
    const SessionData data = make_data(int(state.range(0)));
    session_snapshot::save(data, URL);
    Screens screens;
    for (auto _ : state) {
        std::optional<SessionData> loaded = data;
        if (load)
            loaded = session_snapshot::load(USER_ID, URL);
        if (!loaded) {
            state.SkipWithError("load gave nothing");
            break;
        }
        screens.show(*loaded);
        if (!time_settle)
            state.PauseTiming();
        Screens::settle();
        if (!time_settle)
            state.ResumeTiming();
    }
    set_file_counters(state);
}

// The show calls alone, from data in memory: the widgets' share of the start.
void BM_show(benchmark::State &state)
{
    run_start(state, false, false);
}
// Start-up with a snapshot: read the file and fill the sidebar and the home page.
void BM_load_and_show(benchmark::State &state)
{
    run_start(state, true, false);
}
// The same up to the first frame: with the polish, layout and paint that follow.
void BM_load_show_and_paint(benchmark::State &state)
{
    run_start(state, true, true);
}

} // namespace

BENCHMARK(BM_save)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_show)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_and_show)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_show_and_paint)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char *argv[])
{
    // A private HOME before anything reads it, and real widgets without a display.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
