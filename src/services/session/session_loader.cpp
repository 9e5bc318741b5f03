#include "session/session_loader.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "client.h"
#include "log.h"
#include "repository.h"
#include "seed.h"
#include "seeds/dsa.h"

#include <algorithm>

namespace session_loader {

namespace {

std::optional<seed::SeededTopic> add_starter_topic(const QString &user_id)
{
    try {
        return seed::insert_seed_topic(client::get_client(), user_id, seeds::dsa::DSA_SEED);
    } catch (const std::exception &error) {
        // The session goes on without the starter topic; the next sign-in tries again.
        qCWarning(lc_db, "The starter topic could not be added: %s", error.what());
        return std::nullopt;
    }
}

// Adds what is not there yet: a read that ran beside the seed may have seen some of it.
template <typename Record>
void merge(QList<Record> &into, const QList<Record> &more)
{
    for (const Record &record : more) {
        const bool known =
            std::any_of(into.cbegin(), into.cend(), [&record](const Record &r) { return r.id == record.id; });
        if (!known)
            into.append(record);
    }
}

} // namespace

SessionData load(bool with_starter_topic)
{
    SessionData data;
    std::optional<User> user;
    std::optional<seed::SeededTopic> seeded;
    // An account just signed up holds nothing: its starter topic is stored beside the
    // first reads instead of after them, and it has no other items to read.
    const bool fresh = with_starter_topic && auth::take_new_account();
    std::vector<std::function<void()>> reads{
        [&user] { user = auth::current_user_or_throw(); },
        [&data] { data.topics = repository::get_all_topics(); },
        [&data] { data.reminder_settings = repository::get_reminder_settings(); },
        [&data] { data.dismissed_tip_ids = repository::get_dismissed_tip_ids(); },
    };
    if (!fresh) { // a new account has neither budgets nor a reading log yet
        reads.push_back([&data] { data.schedules = repository::get_all_schedules(); });
        reads.push_back([&data] { data.progress = repository::get_all_progress(); });
        reads.push_back([&data] { data.sessions = repository::get_all_study_sessions(); });
        reads.push_back([&data] { data.reviews = repository::get_all_review_states(); });
        reads.push_back([&data] { data.review_logs = repository::get_all_review_logs(); });
    }
    if (fresh) {
        const QString user_id = repository::current_user_id();
        reads.push_back([&seeded, user_id] { seeded = add_starter_topic(user_id); });
    }
    async::together(reads);
    if (!user)
        throw BackendError(QStringLiteral("Not signed in."));
    data.user = *user;

    if (!fresh) {
        QList<qint64> topic_ids;
        for (const Topic &topic : std::as_const(data.topics)) {
            if (topic.id)
                topic_ids.append(*topic.id);
        }
        reads = {[&data, &topic_ids] { data.items = repository::get_items_by_topic_ids(topic_ids); }};
        if (with_starter_topic && !seed::is_seeded(data.topics, seeds::dsa::DSA_SEED)) {
            const QString user_id = data.user.id;
            reads.push_back([&seeded, user_id] { seeded = add_starter_topic(user_id); });
        }
        async::together(reads);
    }
    if (seeded) {
        merge(data.topics, {seeded->topic});
        merge(data.items, seeded->items);
    }
    return data;
}

QList<RoadmapItem> load_items()
{
    return repository::get_all_items();
}

} // namespace session_loader
