#include "actions/topic_actions.h"

#include "actions/action_errors.h"
#include "ai/ai_step_service.h"
#include "async/async_task.h"
#include "log.h"
#include "repository.h"
#include "session_store.h"
#include "string_keys.h"

#include <QPointer>

#include <exception>

namespace {

std::optional<QString> category_or_null(const QString &category)
{
    if (category.isEmpty())
        return std::nullopt;
    return category;
}

} // namespace

TopicActions::TopicActions(SessionStore *store, ActionErrors *errors, QObject *parent)
    : QObject(parent), m_store(store), m_errors(errors)
{}

TopicActions::~TopicActions() = default;

void TopicActions::create(const QString &name, const QString &description, const QString &color,
                          const QString &category, QObject *context, Created created)
{
    QPointer<QObject> listener(context);
    m_store->begin_write();
    async::write(
        this,
        [name, description, color, category] {
            return repository::create_topic(name, description, color, category_or_null(category));
        },
        [this, listener, created](const Topic &topic) {
            m_store->put_topic(topic);
            if (listener && created && topic.id)
                created(topic);
        },
        [this](std::exception_ptr error) {
            qCWarning(lc_db, "The new topic could not be saved: %s", logging::what(error).constData());
            m_errors->report(strings::ERR_SAVE_TOPIC);
        });
}

TopicActions::Cancel TopicActions::draft_steps(qint64 topic_id, const QString &name, const QString &description,
                                               QObject *context, std::function<void()> finished)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    QPointer<QObject> listener(context);
    const auto tell = [listener, finished] {
        if (listener && finished)
            finished();
    };
    m_store->begin_write();
    async::run(
        this,
        [topic_id, name, description, cancelled] {
            const QStringList titles = ai_step_service::generate_roadmap_steps(name, description, cancelled.get());
            if (cancelled->load())
                return QList<RoadmapItem>();
            return repository::create_roadmap_items(topic_id, titles);
        },
        [this, cancelled, tell](const QList<RoadmapItem> &items) {
            if (!cancelled->load()) {
                // A page read that began before the steps were stored must not empty the page.
                m_store->begin_write();
                m_store->put_items(items);
            }
            tell();
        },
        [this, topic_id, cancelled, tell](std::exception_ptr error) {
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
    m_store->begin_write();
    async::write(
        this,
        [topic_id, name, description, color, category] {
            return repository::update_topic(topic_id, name, description, color, category_or_null(category));
        },
        [this](const std::optional<Topic> &updated) {
            if (updated)
                m_store->put_topic(*updated);
        },
        [this, topic_id](std::exception_ptr error) {
            qCWarning(lc_db, "Topic %lld could not be saved: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            m_errors->report(strings::ERR_SAVE_TOPIC);
        });
}

void TopicActions::remove(qint64 topic_id)
{
    m_store->begin_write();
    async::write(
        this, [topic_id] { repository::delete_topic(topic_id); }, [this, topic_id] { m_store->remove_topic(topic_id); },
        [this, topic_id](std::exception_ptr error) {
            qCWarning(lc_db, "Topic %lld could not be deleted: %s", static_cast<long long>(topic_id),
                      logging::what(error).constData());
            m_errors->report(strings::ERR_DELETE_TOPIC);
        });
}
