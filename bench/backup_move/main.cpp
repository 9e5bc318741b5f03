// Backs up and restores an account of N topics × M items through a relay that delays
// every chunk by half a round trip, and prints the requests each sent and the time each
// took. A restore goes as the app sends it: one unit of the outbox, pushed by the sync
// engine, timed until the backend confirmed all of it. Run by hand; see CMakeLists.txt.
#include "delay_proxy.h"
#include "local_backend.h"
#include "offline_session.h"

#include "auth/auth.h"
#include "backup/backup_service.h"
#include "client.h"
#include "repository.h"
#include "sync/session_outbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Gives the number after name, or fallback when name is absent or is the last argument. Text that
// is not a number becomes 0, not the fallback.
int argument(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

// A new account, signed in as the app signs in (the session's loads need that).
void sign_up()
{
    const QString email = QStringLiteral("bench-%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128));
    if (!auth::sign_up(email, QStringLiteral("bench-password-1")))
        throw std::runtime_error("the local backend wants e-mail addresses confirmed");
}

// N topics of M items, every third done, each with a budget and a log entry per done item.
backup::Backup sample(int topics, int items)
{
    // Everything derives from the two indexes, so runs with equal arguments move equal data and
    // can be compared.
    backup::Backup data;
    for (int t = 0; t < topics; ++t) {
        backup::TopicBackup topic;
        topic.topic.name = QStringLiteral("Topic %1").arg(t);
        topic.topic.description = QStringLiteral("A description of topic %1").arg(t);
        DailySchedule budget;
        // Runs from 30 to 89 minutes and starts again at 30 for topic 60.
        budget.minutes_per_day = 30 + t % 60;
        topic.budget = budget;
        for (int i = 0; i < items; ++i) {
            backup::ItemBackup item;
            item.item.title = QStringLiteral("Step %1 of topic %2").arg(i).arg(t);
            item.item.body = QStringLiteral("Some notes for this step.");
            item.item.item_order = i;
            item.item.estimated_minutes = 15 + i % 45;
            item.item.is_done = i % 3 == 0;
            if (item.item.is_done)
                item.reading_log.append(QStringLiteral("2026-03-01"));
            topic.items.append(item);
        }
        data.topics.append(topic);
    }
    return data;
}

// The signed-in user's session, loaded as after a sign-in.
std::unique_ptr<OfflineSession> open_session(SupabaseClient &client)
{
    auto session = std::make_unique<OfflineSession>();
    session->load(repository::current_user_id(), client.url());
    return session;
}

// Records the restore of `data` into the session's outbox and waits until the backend
// confirmed every change of it.
void restore(OfflineSession &session, const backup::Backup &data)
{
    backup::Present present;
    present.user_id = repository::current_user_id();
    present.has_reminder_settings = session.store().reminder_settings().has_value();
    present.dismissed_tip_ids = session.store().dismissed_tip_ids();
    SessionOutbox *outbox = session.actions().outbox();
    outbox->record(backup::restore_changes(data, present, [outbox] { return outbox->new_id(); }).changes);
    const bool saved = session.wait_until(
        [&] { return outbox->engine()->state() == offline::SyncEngine::State::Saved && session.waiting() == 0; },
        std::chrono::minutes(30));
    if (!saved)
        throw std::runtime_error("the restore did not reach the backend");
}

// What one measured step cost, not the client's running total.
struct Run
{
    quint64 requests = 0;
    qint64 ms = 0;
};

// Takes the difference of the client's request counter around work, so earlier requests do not
// count. Work has to finish before it returns, or its later requests and time are missed.
template <typename Work>
Run measure(SupabaseClient &client, Work work)
{
    const quint64 before = client.request_count();
    QElapsedTimer timer;
    timer.start();
    work();
    return {client.request_count() - before, timer.elapsed()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int rtt = argument(arguments, QStringLiteral("--rtt"), 50);
    const int topics = argument(arguments, QStringLiteral("--topics"), 100);
    const int items = argument(arguments, QStringLiteral("--items"), 100);

    QTemporaryDir work;
    try {
        std::fprintf(stderr, "starting the local backend\n");
        LocalBackend backend(QStringLiteral(TRAILWRIGHT_SOURCE_DIR "/scripts/localbase.sh"),
                             QStringLiteral(TW_BENCH_LOCALBASE), work.filePath(QStringLiteral("localbase")));
        DelayProxy relay(backend.port());
        relay.set_round_trip(std::chrono::milliseconds(rtt));
        qputenv("SUPABASE_URL", QStringLiteral("http://127.0.0.1:%1").arg(relay.port()).toUtf8());
        qputenv("SUPABASE_KEY", backend.key().toUtf8());
        SupabaseClient &client = client::get_client();

        sign_up();
        restore(*open_session(client), sample(topics, items)); // the account to back up
        const QString path = work.filePath(QStringLiteral("backup.json"));
        backup::Backup data;
        const Run back_up = measure(client, [&] {
            data = backup::read_account();
            backup::write_file(data, path);
        });
        const backup::Counts counts = backup::count(data);

        sign_up();
        const std::unique_ptr<OfflineSession> session = open_session(client);
        const Run restored = measure(client, [&] { restore(*session, backup::read_file(path)); });

        std::printf("%d topics x %d items (%d items, %d budgets, %d log entries), round trip %d ms\n", counts.topics,
                    items, counts.items, counts.budgets, counts.log_entries, rtt);
        std::printf("  backup : %3llu requests, %6lld ms\n", static_cast<unsigned long long>(back_up.requests),
                    static_cast<long long>(back_up.ms));
        std::printf("  restore: %3llu requests, %6lld ms\n", static_cast<unsigned long long>(restored.requests),
                    static_cast<long long>(restored.ms));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_backup_move: %s\n", error.what());
        return 1;
    }
    return 0;
}
