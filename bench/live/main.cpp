// bench_live: how soon a change made on the account's other device shows on this one, and
// what staying subscribed costs while nothing happens. On a private local backend behind
// the delay proxy, this device is the window's own session (store, actions, outbox, live
// updates) with a topic's roadmap page on screen; the other device is a second client of
// the same account on a thread of its own, through the same proxy, which ticks an item
// with one request, as the sync engine sends a tick. Each tick is timed from just before
// that request until the card's check circle on this device painted the new state.
// README.md (Benchmarks) shows how to run it: bench/live/run.sh.
#include "delay_proxy.h"
#include "interrupt.h"
#include "local_backend.h"
#include "private_home.h"
#include "sample_roadmaps.h"

#include "actions/session_actions.h"
#include "auth/auth.h"
#include "client.h"
#include "item_controller.h"
#include "realtime_channel.h"
#include "session/session_loader.h"
#include "session_store.h"
#include "sync/live_updates.h"
#include "sync/server_clock.h"
#include "sync/session_outbox.h"
#include "views/item_card.h"
#include "views/items_panel.h"
#include "widgets/toggles.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void progress(const QString &what)
{
    std::fprintf(stderr, "live: %s\n", qUtf8Printable(what));
}

bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        if (interrupt::requested())
            throw std::runtime_error("interrupted");
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The first paint of the watched item's check circle showing the awaited state.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(ItemsPanel *panel) : m_panel(panel) { qApp->installEventFilter(this); }

    void expect(qint64 item_id, bool done)
    {
        m_item = item_id;
        m_done = done;
        m_painted.reset();
    }
    std::optional<Clock::time_point> painted() const { return m_painted; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painted)
            return false;
        ItemCard *card = m_panel->card(m_item);
        auto *circle = card ? card->findChild<AppleCheckCircle *>() : nullptr;
        if (circle && watched == circle && circle->isChecked() == m_done)
            m_painted = Clock::now();
        return false;
    }

private:
    ItemsPanel *m_panel;
    qint64 m_item = 0;
    bool m_done = false;
    std::optional<Clock::time_point> m_painted;
};

struct Options
{
    int rtt = 50;
    int ticks = 50;
    int idle_seconds = 60;
    int catch_up = 1000;
    QString server = QStringLiteral(TW_BENCH_LOCALBASE);
};

std::optional<Options> parse(QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A tick on another device until its paint on this one."));
    parser.addHelpOption();
    const QCommandLineOption rtt(QStringLiteral("rtt"), QStringLiteral("Round trip (ms)."), QStringLiteral("ms"),
                                 QStringLiteral("50"));
    const QCommandLineOption ticks(QStringLiteral("ticks"), QStringLiteral("Ticks per round trip."),
                                   QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption idle(QStringLiteral("idle-seconds"), QStringLiteral("Idle time measured (s)."),
                                  QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("The localbase program."),
                                    QStringLiteral("path"));
    const QCommandLineOption catch_up(QStringLiteral("catch-up"),
                                      QStringLiteral("Rows the other device changes while this one is away."),
                                      QStringLiteral("n"), QStringLiteral("1000"));
    parser.addOptions({rtt, ticks, idle, catch_up, server});
    parser.process(application);
    Options options;
    bool ok_rtt = false, ok_ticks = false, ok_idle = false, ok_catch_up = false;
    options.catch_up = parser.value(catch_up).toInt(&ok_catch_up);
    options.rtt = parser.value(rtt).toInt(&ok_rtt);
    options.ticks = parser.value(ticks).toInt(&ok_ticks);
    options.idle_seconds = parser.value(idle).toInt(&ok_idle);
    if (parser.isSet(server))
        options.server = parser.value(server);
    if (!ok_rtt || options.rtt < 0 || !ok_ticks || options.ticks < 1 || !ok_idle || options.idle_seconds < 0 ||
        !ok_catch_up || options.catch_up < 10)
        return std::nullopt;
    return options;
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min<qsizetype>(values.size() - 1, static_cast<qsizetype>(share * values.size()));
    return values.at(index);
}

struct ThreadCost
{
    double cpu_ms = 0;
    long switches = 0; // voluntary and involuntary: each a wake-up of the UI thread
};

ThreadCost ui_thread_cost()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    ThreadCost cost;
    cost.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    cost.switches = usage.ru_nvcsw + usage.ru_nivcsw;
    return cost;
}

// Ticks the item on the other device `count` times, back and forth, each timed until
// its paint here; milliseconds per tick.
QList<double> tick_and_time(SupabaseClient &other, PaintWatch &watch, const SessionStore &store, qint64 item_id,
                            int count, QList<double> &requests)
{
    QList<double> times;
    bool done = store.item(item_id)->is_done;
    for (int i = 0; i < count; ++i) {
        done = !done;
        watch.expect(item_id, done);
        const Clock::time_point start = Clock::now();
        std::atomic<bool> sent{false};
        std::atomic<long long> request_us{0};
        std::thread sender([&other, item_id, done, &sent, &request_us, start] {
            other.from(QStringLiteral("roadmap_items"))
                .update({{QStringLiteral("is_done"), done}})
                .eq(QStringLiteral("id"), item_id)
                .execute();
            sent = true;
            request_us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        });
        const bool shown = wait_until([&watch] { return watch.painted().has_value(); }, std::chrono::seconds(10));
        sender.join();
        if (!shown)
            throw std::runtime_error("a tick made on the other device did not show here within ten seconds");
        times.append(std::chrono::duration<double, std::milli>(*watch.painted() - start).count());
        requests.append(request_us.load() / 1000.0);
        // The next tick starts from rest, as a person's would.
        wait_until([] { return false; }, std::chrono::milliseconds(50));
    }
    return times;
}

struct CatchUp
{
    double ms = 0;        // from the channel's join until the window shows the gap's changes
    quint64 requests = 0; // this device's requests meanwhile
};

// While this device is away, the other adds `count` items to a new topic, changes every
// one of them and deletes a tenth: then this device joins again and catches up.
CatchUp catch_up_after_gap(SupabaseClient &other, SessionOutbox *outbox, const SessionStore &store, int count)
{
    outbox->live()->stop();
    const qint64 topic = other.from(QStringLiteral("topics"))
                             .insert(QJsonObject{{QStringLiteral("name"), QStringLiteral("Made while away")}})
                             .execute()
                             .first()
                             .toObject()
                             .value(QStringLiteral("id"))
                             .toInteger();
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{QStringLiteral("topic_id"), topic},
                                {QStringLiteral("title"), QStringLiteral("Step %1").arg(i)},
                                {QStringLiteral("item_order"), i}});
    const QJsonArray added = other.from(QStringLiteral("roadmap_items")).insert(rows).execute();
    other.from(QStringLiteral("roadmap_items"))
        .update({{QStringLiteral("is_done"), true}})
        .eq(QStringLiteral("topic_id"), topic)
        .execute();
    QJsonArray gone;
    for (int i = 0; i < count / 10; ++i)
        gone.append(added.at(i).toObject().value(QStringLiteral("id")));
    other.from(QStringLiteral("roadmap_items")).delete_().in(QStringLiteral("id"), gone).execute();
    const int expected = count - count / 10;

    bool joined = false;
    Clock::time_point joined_at;
    quint64 requests_at_join = 0;
    outbox->live()->start();
    const RealtimeChannel *channel = outbox->live()->channel();
    QObject::connect(channel, &RealtimeChannel::subscribed, outbox, [&] {
        joined = true;
        joined_at = Clock::now();
        requests_at_join = client::get_client().request_count();
    });
    const auto caught_up = [&] {
        const QList<RoadmapItem> items = store.items_of(topic);
        return joined && items.size() == expected &&
               std::all_of(items.cbegin(), items.cend(), [](const RoadmapItem &item) { return item.is_done; });
    };
    if (!wait_until(caught_up, std::chrono::seconds(60)))
        throw std::runtime_error("the changes made while away did not show after joining again");
    return {std::chrono::duration<double, std::milli>(Clock::now() - joined_at).count(),
            client::get_client().request_count() - requests_at_join};
}

int run(const Options &options, const QString &work)
{
    progress(QStringLiteral("starting the local backend"));
    LocalBackend backend(QStringLiteral(TRAILWRIGHT_SOURCE_DIR "/scripts/localbase.sh"), options.server,
                         work + QStringLiteral("/localbase"));
    DelayProxy proxy(backend.port());
    // Every connection has this round trip (the proxy fixes it when it accepts one, and
    // the process's clients share their kept-alive connections).
    proxy.set_round_trip(std::chrono::milliseconds(options.rtt));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    qputenv("SUPABASE_URL", url.toUtf8());
    qputenv("SUPABASE_KEY", backend.key().toUtf8());

    const QString email = QStringLiteral("live-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
    const QString password = QStringLiteral("live-bench-password");
    const std::optional<User> user = auth::sign_up(email, password);
    if (!user)
        throw std::runtime_error("the backend wants the e-mail address confirmed first");
    sample_roadmaps::store(client::get_client(), user->id, 1, 40);
    auth::take_new_account();

    SessionStore store;
    SessionActions actions(&store);
    SessionOutbox *outbox = actions.outbox();
    outbox->replica().open(user->id, client::get_client().url());
    bool shown = false;
    outbox->take_backend_rows(session_loader::load(false), [&shown] { shown = true; });
    if (!wait_until([&shown] { return shown; }, std::chrono::seconds(30)))
        throw std::runtime_error("the account's rows did not reach the store");

    // The roadmap page of the topic with the most items, on screen.
    qint64 topic_id = *store.topics().first().id;
    for (const Topic &topic : store.topics()) {
        if (store.items_of(*topic.id).size() > store.items_of(topic_id).size())
            topic_id = *topic.id;
    }
    ItemsPanel panel;
    panel.resize(900, 700);
    ItemController page(&store, actions.items(), &panel, &panel);
    page.load_topic(topic_id);
    panel.show();
    PaintWatch watch(&panel);
    const qint64 item_id = *store.items_of(topic_id).first().id;

    progress(QStringLiteral("round trip %1 ms: %2 ticks").arg(options.rtt).arg(options.ticks));
    bool live = false;
    QObject::connect(outbox->live(), &LiveUpdates::live, &store, [&live] { live = true; });
    outbox->live()->start(server_clock::now_iso());
    if (!wait_until([&live] { return live; }, std::chrono::seconds(30)))
        throw std::runtime_error("the realtime channel was not joined");
    SupabaseClient other(url, backend.key());
    other.sign_in_with_password(email, password);
    QList<double> requests;
    const QList<double> times = tick_and_time(other, watch, store, item_id, options.ticks, requests);
    const double p95 = percentile(times, 0.95);
    const double target = 2.0 * options.rtt + 100.0;
    // One row of the table run.sh prints.
    const CatchUp caught = catch_up_after_gap(other, outbox, store, options.catch_up);
    std::printf("| %d ms | %.1f ms | %.1f ms | %.1f ms | %s (%.0f ms) | %.1f ms, %llu requests |\n", options.rtt,
                percentile(times, 0.5), p95, percentile(requests, 0.5), p95 < target ? "met" : "MISSED", target,
                caught.ms, static_cast<unsigned long long>(caught.requests));
    std::fflush(stdout);
    const bool met = p95 < target;

    if (options.idle_seconds > 0) {
        progress(QStringLiteral("idle for %1 s").arg(options.idle_seconds));
        // The last tick's card and progress animations end first: they are not the channel's.
        wait_until([] { return false; }, std::chrono::seconds(2));
        const RealtimeChannel *channel = outbox->live()->channel();
        const quint64 in = channel->bytes_received();
        const quint64 out = channel->bytes_sent();
        const ThreadCost before = ui_thread_cost();
        QEventLoop idle;
        QTimer::singleShot(std::chrono::seconds(options.idle_seconds), &idle, &QEventLoop::quit);
        idle.exec();
        const ThreadCost after = ui_thread_cost();
        const long heartbeats =
            options.idle_seconds * 1000 / static_cast<long>(RealtimeChannel::HEARTBEAT_INTERVAL.count());
        // One row of the idle table run.sh prints after the ticks'.
        std::printf("IDLE %d s | %.1f ms | %ld | %ld | %llu / %llu |\n", options.idle_seconds,
                    after.cpu_ms - before.cpu_ms, after.switches - before.switches, heartbeats,
                    static_cast<unsigned long long>(channel->bytes_received() - in),
                    static_cast<unsigned long long>(channel->bytes_sent() - out));
    }
    outbox->live()->stop();
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/trailwright-live.XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "live: no temporary folder\n");
        return 1;
    }
    private_home::use(work.filePath(QStringLiteral("home")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    const std::optional<Options> options = parse(application);
    if (!options) {
        std::fprintf(stderr, "live: --rtt, --ticks and --idle-seconds take numbers\n");
        return 2;
    }
    interrupt::install();
    try {
        return run(*options, work.path());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "live: %s\n", error.what());
        return 1;
    }
}
