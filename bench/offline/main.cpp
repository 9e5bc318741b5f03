// bench_offline: changes made with no network, and what it costs to send them once the
// network is back. Signs a fresh user up on a private local backend behind the delay
// proxy, takes the network away, makes the changes through the application's actions
// (store, outbox, sync engine: the window's own objects), brings the backend back at a
// round trip and counts what it takes until the backend confirmed every change.
// README.md (Benchmarks) shows how to run it: bench/offline/run.sh.
#include "arrival_log.h"
#include "backend_counter.h"
#include "change_script.h"
#include "delay_proxy.h"
#include "interrupt.h"
#include "local_backend.h"
#include "offline_report.h"
#include "offline_session.h"
#include "private_home.h"
#include "sample_roadmaps.h"
#include "stall_meter.h"

#include "auth/auth.h"
#include "client.h"
#include "session/session_loader.h"
#include "sync/session_outbox.h"
#include "sync/sync_engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>
#include <sys/vfs.h>

namespace {

using Clock = std::chrono::steady_clock;

// The account before the trip: the starter topic and two more of this many items each.
constexpr int SAMPLE_TOPICS = 2;
constexpr int SAMPLE_ITEMS = 120;

// Progress goes to stderr, so stdout holds the report alone.
void progress(const QString &what)
{
    std::fprintf(stderr, "offline: %s\n", qUtf8Printable(what));
}

// The file system the replica is on, as its name where it is a common one: fsync costs
// nothing on a tmpfs, and the figures say so.
QString file_system_of(const QString &folder)
{
    struct statfs info
    {};
    // A failure here only costs the name in the report, so it gives a text and does not throw.
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("an unknown file system");
    // The type field is signed on some platforms; as unsigned long it matches the constants and
    // prints as plain hexadecimal in the default case.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:
        return QStringLiteral("ext4");
    case 0x01021994:
        return QStringLiteral("tmpfs (fsync costs nothing here)");
    case 0x58465342:
        return QStringLiteral("xfs");
    case 0x9123683E:
        return QStringLiteral("btrfs");
    case 0x794C7630:
        return QStringLiteral("overlayfs");
    default:
        return QStringLiteral("file system 0x%1").arg(static_cast<unsigned long>(info.f_type), 0, 16);
    }
}

// Where the backend's rows and the store's differ, item by item; empty when they agree.
QString compare(const SessionData &backend, const SessionStore &store)
{
    // Rows are compared as lines of text, and only the fields put into the line take part. The id
    // is one of them, so a row with the same name under another id counts as different.
    const auto topic_line = [](const Topic &topic) { return QStringLiteral("%1 %2").arg(*topic.id).arg(topic.name); };
    const auto item_line = [](const RoadmapItem &item) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(*item.id)
            .arg(item.topic_id)
            .arg(item.item_order)
            .arg(item.is_done)
            .arg(item.estimated_minutes)
            .arg(item.title);
    };
    QStringList differences;
    // Takes copies of both lists and sorts them, so the order in which either side returns its
    // rows makes no difference. The counts in the message may be equal: 260 rows on each side with
    // one title changed still differ.
    const auto differ = [&differences](const QString &what, QStringList ours, QStringList theirs) {
        ours.sort();
        theirs.sort();
        if (ours != theirs)
            differences << QStringLiteral("%1 (%2 on the backend, %3 in the store)")
                               .arg(what)
                               .arg(theirs.size())
                               .arg(ours.size());
    };
    // `ours` holds the store's rows and `theirs` the backend's; both are reused, so they are
    // cleared before the next kind of row.
    QStringList ours, theirs;
    for (const Topic &topic : store.topics())
        ours << topic_line(topic);
    for (const Topic &topic : backend.topics)
        theirs << topic_line(topic);
    differ(QStringLiteral("topics"), ours, theirs);
    ours.clear();
    theirs.clear();
    for (const RoadmapItem &item : store.items())
        ours << item_line(item);
    for (const RoadmapItem &item : backend.items)
        theirs << item_line(item);
    differ(QStringLiteral("items"), ours, theirs);
    ours.clear();
    theirs.clear();
    for (const Progress &entry : store.progress())
        ours << QStringLiteral("%1 %2").arg(entry.item_id).arg(entry.date_read);
    for (const Progress &entry : backend.progress)
        theirs << QStringLiteral("%1 %2").arg(entry.item_id).arg(entry.date_read);
    differ(QStringLiteral("reading log"), ours, theirs);
    return differences.join(QStringLiteral("; "));
}

// The parser's own defaults overwrite the numbers here, so a new default must be set in parse as
// well. Only `server` keeps this value when its option is not given.
struct Options
{
    int rtt_ms = 50;
    int changes = 200;
    int new_topic_items = 20;
    int pause_ms = 50;
    QString server = QStringLiteral(TW_BENCH_LOCALBASE);
};

// Gives nothing, after printing a message, when a number is bad; main turns that into exit code 2.
// process() ends the program by itself for --help and for unknown options.
std::optional<Options> parse(QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Changes made offline, and their way to the backend after."));
    parser.addHelpOption();
    const QCommandLineOption rtt(QStringLiteral("rtt"), QStringLiteral("Round trip once back online (ms)."),
                                 QStringLiteral("ms"), QStringLiteral("50"));
    const QCommandLineOption changes(QStringLiteral("changes"), QStringLiteral("Changes made offline."),
                                     QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption items(QStringLiteral("new-topic-items"),
                                   QStringLiteral("Items of the topic made offline."), QStringLiteral("n"),
                                   QStringLiteral("20"));
    const QCommandLineOption pause(QStringLiteral("pause-ms"),
                                   QStringLiteral("Pause between two offline actions (ms)."), QStringLiteral("ms"),
                                   QStringLiteral("50"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("The localbase program."),
                                    QStringLiteral("path"));
    parser.addOptions({rtt, changes, items, pause, server});
    parser.process(application);
    Options options;
    bool ok_rtt = false, ok_changes = false, ok_items = false, ok_pause = false;
    options.pause_ms = parser.value(pause).toInt(&ok_pause);
    options.rtt_ms = parser.value(rtt).toInt(&ok_rtt);
    options.changes = parser.value(changes).toInt(&ok_changes);
    options.new_topic_items = parser.value(items).toInt(&ok_items);
    if (parser.isSet(server))
        options.server = parser.value(server);
    // The new topic is a change of its own besides its items: 20 items need at least 21 changes.
    // Zero items, zero pause and zero round trip are allowed.
    if (!ok_rtt || options.rtt_ms < 0 || !ok_changes || options.changes < options.new_topic_items + 1 || !ok_items ||
        options.new_topic_items < 0 || !ok_pause || options.pause_ms < 0) {
        std::fprintf(stderr, "offline: --rtt, --changes, --new-topic-items and --pause-ms take numbers, "
                             "and the changes must hold the new topic\n");
        return std::nullopt;
    }
    return options;
}

// Opens the network and measures until the engine has nothing left to send. The counter is reset
// and the listeners are in place before the proxy lets requests through, and the figures are taken
// before compare gets a fresh load of the account, whose requests would otherwise count too.
// Throws when the reset fails or the changes are not confirmed in time.
DrainResult drain(OfflineSession &session, DelayProxy &proxy, const LocalBackend &backend, int rtt_ms)
{
    offline::SyncEngine *engine = session.actions().outbox()->engine();
    DrainResult result;
    result.changes = session.waiting();
    BackendCounter counter(backend.url());
    if (!counter.reset())
        throw std::runtime_error("the backend's request counter did not answer");
    bool saved = false;
    // Connected before push_now, so the signal cannot be missed. The slot writes to a local
    // variable, so the connection must be cut before the function returns.
    const QMetaObject::Connection connection =
        QObject::connect(engine, &offline::SyncEngine::all_saved, &session, [&saved] { saved = true; });
    ArrivalLog arrivals(backend.url());
    // Taken before the network opens, so that the difference below leaves out the connections of
    // the sign-up and the first load.
    const std::uint64_t connections_before = proxy.accepted();

    proxy.set_reachable(true);
    session.stall().restart();
    const Clock::time_point start = Clock::now();
    engine->push_now();
    // The signal and an empty queue must both hold, so a signal that comes while changes still
    // wait does not end the measurement.
    if (!session.wait_until([&] { return saved && engine->waiting() == 0; }, std::chrono::minutes(5)))
        throw std::runtime_error("the waiting changes were not all confirmed within five minutes");
    result.time_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result.stall_ms = session.stall().longest_ms();
    QObject::disconnect(connection);
    arrivals.stop();

    result.connections = static_cast<long long>(proxy.accepted() - connections_before);
    // Half a round trip separates waves, 25 ms at 50 ms. The floor of 5 ms keeps a very short
    // round trip from splitting one wave, as the log reads only about once a millisecond: at 4 ms
    // the gap is 5, not 2.
    result.waves = arrivals.waves(std::chrono::milliseconds(std::max(5, rtt_ms / 2)));
    if (const std::optional<RequestCounts> counts = counter.read()) {
        result.requests = counts->total;
        result.paths = counts->per_path;
    }
    result.disagreement = compare(session_loader::load(false), session.store());
    return result;
}

// The backend comes first because the proxy needs its port, and the environment is set before the
// sign-up, so that the client's requests go through the proxy. The account is filled and loaded
// while the proxy still lets requests through.
int run(const Options &options, const QString &work)
{
    progress(QStringLiteral("starting the local backend"));
    LocalBackend backend(QStringLiteral(TRAILWRIGHT_SOURCE_DIR "/scripts/localbase.sh"), options.server,
                         work + QStringLiteral("/localbase"));
    DelayProxy proxy(backend.port());
    proxy.set_round_trip(std::chrono::milliseconds(options.rtt_ms));
    qputenv("SUPABASE_URL", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toUtf8());
    qputenv("SUPABASE_KEY", backend.key().toUtf8());

    progress(QStringLiteral("signing a user up, with %1 topics of %2 items besides the starter topic")
                 .arg(SAMPLE_TOPICS)
                 .arg(SAMPLE_ITEMS));
    const QString email = QStringLiteral("offline-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
    const std::optional<User> user = auth::sign_up(email, QStringLiteral("offline-bench-password"));
    if (!user)
        throw std::runtime_error("the backend wants the e-mail address confirmed first");
    sample_roadmaps::store(client::get_client(), user->id, SAMPLE_TOPICS, SAMPLE_ITEMS);
    // The account holds more than a sign-up's: the first load reads it whole.
    auth::take_new_account();
    OfflineSession session;
    session.load(user->id, client::get_client().url());

    progress(QStringLiteral("the backend out of reach: making %1 changes").arg(options.changes));
    // Cut only after the load, as the script works on rows the store already holds.
    proxy.set_reachable(false);
    // Covers the whole phase, pauses included, so it also sees blocks that fall between the
    // measured actions.
    StallMeter whole;
    const Clock::time_point offline_at = Clock::now();
    const QList<ActionSample> samples = change_script::run(session, options.changes, options.new_topic_items,
                                                           std::chrono::milliseconds(options.pause_ms));
    const OfflinePhase phase{std::chrono::duration<double>(Clock::now() - offline_at).count(), whole.longest_ms(),
                             static_cast<long long>(proxy.refused())};

    progress(QStringLiteral("back online at %1 ms: sending them").arg(options.rtt_ms));
    const DrainResult drained = drain(session, proxy, backend, options.rtt_ms);

    const QString disk = file_system_of(work);
    std::fputs(qUtf8Printable(offline_report::text(samples, phase, drained, options.rtt_ms, disk)), stdout);
    // A difference between backend and store makes the run fail even though the report was
    // printed, so a calling script can tell.
    return drained.disagreement.isEmpty() ? 0 : 1;
}

} // namespace

// Exit codes: 0 when the changes were sent and both sides agree, 1 for a failure or a difference,
// 2 for bad options. The temporary folder is declared first, so it is removed last, after the
// session and backend that use it are gone.
int main(int argc, char *argv[])
{
    // Everything the session keeps goes to a folder of the run's own, on the disk the
    // temporary folder is on (TMPDIR chooses it).
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/trailwright-offline.XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "offline: no temporary folder\n");
        return 1;
    }
    // Set before the application object and the session exist, so that they start out with the
    // private folder.
    private_home::use(work.filePath(QStringLiteral("home")));

    QCoreApplication application(argc, argv);
    const std::optional<Options> options = parse(application);
    if (!options)
        return 2;
    interrupt::install();
    try {
        return run(*options, work.path());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "offline: %s\n", error.what());
        return 1;
    }
}
