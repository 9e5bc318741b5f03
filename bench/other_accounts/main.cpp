// What an account's start-up reads cost beside other accounts' rows: signs an account up
// with the starter topic and a short reading log on a local backend of its own, times the
// session's reads (what the window waits for before it shows the backend's rows), then adds
// other accounts of about 10 000 rows each (a topic of 1 000 steps, 8 500 reading-log days,
// 500 tasks and a budget) and times them again beside 1, 10 and 100 of them. The target:
// beside 100 others within 10 % of alone. Prints one table of medians.
// Usage: bench_other_accounts [--runs N] [--others 1,10,100] [--server PATH]
#include "auth/auth.h"
#include "client.h"
#include "local_backend.h"
#include "repository.h"
#include "seed.h"
#include "seeds/dsa.h"
#include "session/session_loader.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

namespace {

constexpr int OTHER_ITEMS = 1000;
constexpr int OTHER_LOG_DAYS = 8500;
constexpr int OTHER_TASKS = 500;
const QString PASSWORD = QStringLiteral("other-accounts-bench");

QString address(const QString &who)
{
    return QStringLiteral("%1-%2@example.com").arg(who).arg(QDateTime::currentMSecsSinceEpoch());
}

// Stores `rows` in requests of at most a thousand rows; the stored rows when asked for.
QJsonArray store(const QString &table, const QJsonArray &rows, bool answer = false)
{
    QJsonArray stored;
    for (qsizetype start = 0; start < rows.size(); start += 1000) {
        QJsonArray batch;
        for (qsizetype i = start; i < std::min(rows.size(), start + 1000); ++i)
            batch.append(rows.at(i));
        Query query = client::get_client().from(table).insert(batch);
        if (!answer) {
            query.minimal().execute();
            continue;
        }
        for (const QJsonValue &row : query.execute())
            stored.append(row);
    }
    return stored;
}

// One other learner's account: about 10 000 rows of tables whose rows belong to the user
// through a topic or a step.
void add_other_account(int number)
{
    const std::optional<User> user = auth::sign_up(address(QStringLiteral("other%1").arg(number)), PASSWORD);
    if (!user)
        throw std::runtime_error("the backend wants e-mail addresses confirmed");
    const Topic topic = repository::create_topic(QStringLiteral("Syllabus %1").arg(number), {},
                                                 QStringLiteral("#1A73E8"), std::nullopt);
    QJsonArray steps;
    for (int position = 0; position < OTHER_ITEMS; ++position)
        steps.append(QJsonObject{{QStringLiteral("topic_id"), static_cast<double>(*topic.id)},
                                 {QStringLiteral("title"), QStringLiteral("Lecture %1").arg(position + 1)},
                                 {QStringLiteral("item_order"), position}});
    QList<double> item_ids;
    for (const QJsonValue &row : store(QStringLiteral("roadmap_items"), steps, true))
        item_ids.append(row.toObject().value(QLatin1String("id")).toDouble());
    if (item_ids.size() != OTHER_ITEMS)
        throw std::runtime_error("the other account's steps were not all stored");
    QJsonArray log;
    const QDate first(2024, 1, 1);
    for (int day = 0; day < OTHER_LOG_DAYS; ++day)
        log.append(QJsonObject{{QStringLiteral("item_id"), item_ids.at(day % OTHER_ITEMS)},
                               {QStringLiteral("date_read"), first.addDays(day / OTHER_ITEMS).toString(Qt::ISODate)}});
    store(QStringLiteral("progress"), log);
    QJsonArray tasks;
    for (int i = 0; i < OTHER_TASKS; ++i)
        tasks.append(
            QJsonObject{{QStringLiteral("item_id"), item_ids.at(i)},
                        {QStringLiteral("body"), QStringLiteral("Explain lecture %1 in your own words.").arg(i + 1)}});
    store(QStringLiteral("comprehension_tasks"), tasks);
    repository::upsert_schedule(*topic.id, 45, QStringLiteral("08:00"), std::nullopt);
}

double median_load_ms(const QString &email, int runs)
{
    auth::sign_in(email, PASSWORD);
    session_loader::load(false); // warm-up: connections and the database's caches
    QList<double> samples;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const SessionData data = session_loader::load(false);
        samples.append(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (data.topics.isEmpty() || data.progress.isEmpty())
            throw std::runtime_error("the account's own rows did not come back");
    }
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit()); // the session files stay the benchmark's
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QCoreApplication application(argc, argv);
    int runs = 9;
    QList<int> steps{1, 10, 100};
    QString server = QStringLiteral(TW_BENCH_LOCALBASE);
    const QStringList arguments = application.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--runs"))
            runs = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--server"))
            server = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--others")) {
            steps.clear();
            for (const QString &count : arguments.at(i + 1).split(QLatin1Char(',')))
                steps.append(count.toInt());
        }
    }
    try {
        QTemporaryDir folder;
        LocalBackend backend(QStringLiteral(TW_BENCH_SCRIPT), server, folder.path() + QStringLiteral("/localbase"));
        qputenv("SUPABASE_URL", backend.url().toUtf8());
        qputenv("SUPABASE_KEY", backend.key().toUtf8());

        const QString learner = address(QStringLiteral("learner"));
        const std::optional<User> user = auth::sign_up(learner, PASSWORD);
        if (!user)
            throw std::runtime_error("the backend wants e-mail addresses confirmed");
        seed::seed_topic(client::get_client(), user->id, seeds::dsa::DSA_SEED);
        const QList<RoadmapItem> own = repository::get_all_items();
        for (int i = 0; i < std::min<qsizetype>(own.size(), 30); ++i)
            repository::record_progress(*own.at(i).id, QDate(2025, 3, 1).addDays(i).toString(Qt::ISODate));

        std::printf("%-34s %6s %14s\n", "case", "runs", "reads (ms)");
        const double alone = median_load_ms(learner, runs);
        std::printf("%-34s %6d %14.1f\n", "alone", runs, alone);
        std::fflush(stdout);
        int others = 0;
        for (const int wanted : std::as_const(steps)) {
            std::fprintf(stderr, "other_accounts: adding accounts up to %d\n", wanted);
            while (others < wanted)
                add_other_account(++others);
            const double beside = median_load_ms(learner, runs);
            std::printf("%-34s %6d %14.1f  (%+.0f %%)\n",
                        qPrintable(QStringLiteral("beside %1 other accounts").arg(others)), runs, beside,
                        (beside / alone - 1.0) * 100.0);
            std::fflush(stdout);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "other_accounts: %s\n", error.what());
        return 1;
    }
    return 0;
}
