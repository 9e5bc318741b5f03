/*
 * Gathers a user's session data in two rounds of concurrent calls. The first fetches the user,
 * topics, reminder settings and dismissed tips; the second needs its topic ids and user id, so the
 * rounds cannot be joined.
 */
#include "services/session_loader.h"

#include "db/client.h"
#include "db/repository.h"
#include "db/seed.h"
#include "db/seeds/dsa.h"
#include "services/async_task.h"
#include "services/auth.h"

namespace session_loader {

SessionData load()
{
    SessionData data;
    std::optional<User> user;
    async::together({
        [&user] { user = auth::current_user_or_throw(); },
        [&data] { data.topics = repository::get_all_topics(); },
        [&data] { data.reminder_settings = repository::get_reminder_settings(); },
        [&data] { data.dismissed_tip_ids = repository::get_dismissed_tip_ids(); },
    });
    if (!user)
        throw BackendError(QStringLiteral("Not signed in."));
    data.user = *user;

    QList<qint64> topic_ids;
    for (const Topic &topic : std::as_const(data.topics)) {
        // A topic without an id has no key to look its items up by.
        if (topic.id)
            topic_ids.append(*topic.id);
    }
    std::optional<seed::SeededTopic> seeded;
    std::vector<std::function<void()>> reads{
        [&data, &topic_ids] { data.items = repository::get_items_by_topic_ids(topic_ids); }};
    if (!seed::is_seeded(data.topics, seeds::dsa::DSA_SEED)) {
        const QString user_id = data.user.id;
        reads.push_back([&seeded, user_id] {
            try {
                seeded = seed::insert_seed_topic(client::get_client(), user_id, seeds::dsa::DSA_SEED);
            } catch (const std::exception &) {
                // The session goes on without the starter topic; the next sign-in tries again.
            }
        });
    }
    async::together(reads);
    // Added only after the round ends: the item read assigns data.items as a whole, so appending
    // inside the seeding task would race with it or be overwritten. If seeding threw, seeded is
    // still empty.
    if (seeded) {
        data.topics.append(seeded->topic);
        data.items.append(seeded->items);
    }
    return data;
}

} // namespace session_loader
