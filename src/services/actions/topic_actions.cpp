/*
 * Applies topic changes to the store first and then records the same change in the outbox, so what
 * is shown does not wait for the network. Ids passed in to edit or remove are first turned into
 * the live ones, since a topic can get the backend's id after the caller took its own. Drafting
 * steps runs in two halves: a job asks the AI, then a handler checks that the topic still exists
 * and stores the titles as items.
 */
#include "actions/topic_actions.h"

#include "actions/action_errors.h"
#include "ai/ai_step_service.h"
#include "async/async_task.h"
#include "log.h"
#include "session_store.h"
#include "string_keys.h"
#include "sync/session_outbox.h"

#include <QPointer>

#include <exception>

namespace {

const QString TOPICS = QStringLiteral("topics");

// Gives "no category" a single form, so that edit() sees an empty field and a topic without a
// category as equal and sends no change.
std::optional<QString> category_or_null(const QString &category)
{
    if (category.isEmpty())
        return std::nullopt;
    return category;
}

// Writes a missing value as an explicit JSON null: clearing a category has to reach the row as a
// value, not as an absent field.
QJsonValue or_null(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

TopicActions::TopicActions(SessionStore *store, ActionErrors *errors, SessionOutbox *outbox, QObject *parent)
    : QObject(parent), m_store(store), m_errors(errors), m_outbox(outbox)
{}

TopicActions::~TopicActions() = default;

void TopicActions::create(const QString &name, const QString &description, const QString &color,
                          const QString &category, QObject *context, Created created)
{
    Topic topic;
    topic.id = m_outbox->new_id();
    topic.client_key = SessionOutbox::new_key();
    topic.name = name;
    topic.description = description;
    topic.color = color;
    topic.category = category_or_null(category);
    m_store->put_topic(topic);
    // The backend fills in the owner.
    m_outbox->record({offline::insert_row(TOPICS, *topic.id, *topic.client_key,
                                          {{QStringLiteral("name"), name},
                                           {QStringLiteral("description"), description},
                                           {QStringLiteral("color"), color},
                                           {QStringLiteral("category"), or_null(topic.category)}})});
    // Runs before create() returns, so the caller must be ready for it by then. Without a context
    // it is not called.
    if (context && created)
        created(topic);
}

TopicActions::Cancel TopicActions::draft_steps(qint64 topic_id, const QString &name, const QString &description,
                                               QObject *context, std::function<void()> finished)
{
    // Shared by the caller, the job and both handlers, so the flag lives as long as one of them
    // can still read it.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // Turns null when the context is destroyed, which makes tell() do nothing from then on. Both
    // handlers report the end through it.
    QPointer<QObject> listener(context);
    const auto tell = [listener, finished] {
        if (listener && finished)
            finished();
    };
    async::run(
        this,
        [name, description, cancelled] {
            // The job works on its own copies of the texts and on the flag, and leaves the store
            // to the handlers.
            return ai_step_service::generate_roadmap_steps(name, description, cancelled.get());
        },
        [this, drafted_for = topic_id, cancelled, tell](const QStringList &titles) {
            // The topic may have got the backend's id while the AI drafted.
            const qint64 topic_id = m_store->live_topic_id(drafted_for);
            // A stop can arrive after the answer did, and the topic can be removed while the AI
            // drafts. In both cases the titles are dropped, but the listener still hears the end.
            if (!cancelled->load() && m_store->topic(topic_id)) {
                // Steps at positions 0, 1, 2, ..., with empty notes and the default time.
                QList<RoadmapItem> items;
                QList<offline::Change> changes;
                for (qsizetype position = 0; position < titles.size(); ++position) {
                    RoadmapItem item;
                    item.id = m_outbox->new_id();
                    item.client_key = SessionOutbox::new_key();
                    item.topic_id = topic_id;
                    item.title = titles.at(position);
                    item.item_order = static_cast<int>(position);
                    items.append(item);
                    changes.append(
                        offline::insert_row(QStringLiteral("roadmap_items"), *item.id, *item.client_key,
                                            {{QStringLiteral("topic_id"), static_cast<double>(topic_id)},
                                             {QStringLiteral("title"), item.title},
                                             {QStringLiteral("body"), QString()},
                                             {QStringLiteral("item_order"), item.item_order},
                                             {QStringLiteral("estimated_minutes"), item.estimated_minutes}}));
                }
                // All steps go in as one batch, to the store and to the outbox, and before tell(),
                // so that the listener finds them in place.
                m_store->put_items(items);
                m_outbox->record(changes);
            }
            tell();
        },
        [this, topic_id, cancelled, tell](std::exception_ptr error) {
            // The listener hears the end for a stop and a failure alike. The flag tells the two
            // apart, because a stopped request also arrives here as an error: a stop is only
            // logged, a failure is also reported to the user.
            tell();
            if (cancelled->load()) {
                qCInfo(lc_ai, "Drafting the steps of topic %lld was stopped: %s", static_cast<long long>(topic_id),
                       logging::what(error).constData());
                return;
            }
            qCWarning(lc_ai, "The steps of topic %lld could not be drafted: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            m_errors->report(strings::ERR_GENERATE_STEPS);
        });
    return cancelled;
}

void TopicActions::edit(qint64 topic_id, const QString &name, const QString &description, const QString &color,
                        const QString &category)
{
    topic_id = m_store->live_topic_id(topic_id);
    std::optional<Topic> topic = m_store->topic(topic_id);
    if (!topic)
        return;
    const std::optional<QString> new_category = category_or_null(category);
    // Collects just the fields that differ: renaming a topic sends its name alone, so the update
    // does not write the other columns again.
    QJsonObject changed;
    if (topic->name != name)
        changed.insert(QStringLiteral("name"), name);
    if (topic->description != description)
        changed.insert(QStringLiteral("description"), description);
    if (topic->color != color)
        changed.insert(QStringLiteral("color"), color);
    if (topic->category != new_category)
        changed.insert(QStringLiteral("category"), or_null(new_category));
    // Saving a form without changes ends here, with nothing put in the store or the outbox.
    if (changed.isEmpty())
        return;
    topic->name = name;
    topic->description = description;
    topic->color = color;
    topic->category = new_category;
    m_store->put_topic(*topic);
    m_outbox->record({offline::update_row(TOPICS, topic_id, changed)});
}

void TopicActions::remove(qint64 topic_id)
{
    // Resolved before the lookup, so that the store and the deletion recorded below use the same
    // id.
    topic_id = m_store->live_topic_id(topic_id);
    if (!m_store->topic(topic_id))
        return;
    m_store->remove_topic(topic_id);
    m_outbox->record({offline::delete_row(TOPICS, topic_id)});
}
