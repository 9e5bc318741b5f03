/*
 * Plays a fixed sequence of user actions against a session and returns one sample for each. The
 * helper take runs every step: session.measure performs and times the action, its outbox entries
 * add to `queued`, and a pause follows. The topic creation comes first because its callback
 * supplies the id that the next items need; the closing loop then takes ticks, edits and additions
 * in turn, with `queued` measured against `changes`.
 */
#include "change_script.h"

#include "offline_session.h"

#include "actions/item_actions.h"
#include "actions/topic_actions.h"

#include <stdexcept>

namespace change_script {

namespace {

const QString BODY = QStringLiteral(
    "Work through the chapter's examples — then redo the two hardest without notes.\n- Θ(n log n) bound → why\n");

} // namespace

QList<ActionSample> run(OfflineSession &session, int changes, int new_topic_items, std::chrono::milliseconds pause)
{
    SessionStore &store = session.store();
    ItemActions *items = session.actions().items();
    QList<ActionSample> samples;
    int queued = 0;
    const auto take = [&](const QString &kind, const std::function<void()> &action) {
        samples.append(session.measure(kind, action));
        queued += samples.last().changes;
        // The condition never holds, so the wait lasts the whole pause.
        session.wait_until([] { return false; }, pause);
    };

    // Rows the account held before going offline, in a fixed order.
    const QList<Topic> topics = store.topics();
    QList<RoadmapItem> held;
    for (const RoadmapItem &item : store.items()) {
        if (!item.is_done)
            held.append(item);
    }
    // Each turn of the last loop uses up one held item, so a small account is turned away at the
    // start: 200 changes need at least 100 open items.
    if (topics.isEmpty() || held.size() < changes / 2)
        throw std::runtime_error("the account holds too few items for the script");

    qint64 new_topic = 0;
    take(QStringLiteral("create topic"), [&] {
        session.actions().topics()->create(QStringLiteral("Offline: Graph Algorithms"),
                                           QStringLiteral("Planned on the train"), QStringLiteral("#34A853"), {},
                                           &session, [&new_topic](const Topic &topic) { new_topic = *topic.id; });
    });
    for (int i = 0; i < new_topic_items; ++i) {
        take(QStringLiteral("add item (new topic)"),
             [&] { items->add(new_topic, QStringLiteral("Step %1: traversal").arg(i + 1), BODY, 30, i + 1); });
    }
    // The first topic's third item goes to the top: the items above it move down.
    const QList<RoadmapItem> first = store.items_of(*topics.first().id);
    if (first.size() >= 3)
        take(QStringLiteral("reorder"), [&] { items->move(*first.at(2).id, *first.at(0).id); });

    int next = 0;
    int round = 0;
    // `queued` counts outbox entries, not actions, so an action that adds three moves it by three.
    // The loop also ends when the open items run out.
    while (queued < changes && next < held.size()) {
        const RoadmapItem item = held.at(next++);
        switch (round++ % 3) {
        case 0:
            take(QStringLiteral("tick"), [&] { items->set_done(*item.id, true); });
            break;
        case 1:
            take(QStringLiteral("edit"), [&] {
                items->edit(*item.id, item.title + QStringLiteral(" (revised)"),
                            item.body + QStringLiteral("\nRevised offline."), item.estimated_minutes + 15);
            });
            break;
        default: {
            const qint64 topic_id = *topics.at(round % topics.size()).id;
            // One past the current number of items, so the new one goes to the end: with 120 items
            // it gets 121.
            const int order = static_cast<int>(store.items_of(topic_id).size()) + 1;
            take(QStringLiteral("add item"),
                 [&] { items->add(topic_id, QStringLiteral("Extra practice %1").arg(round), BODY, 20, order); });
            break;
        }
        }
    }
    return samples;
}

} // namespace change_script
