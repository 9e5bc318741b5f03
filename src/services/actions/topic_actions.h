#pragma once

#include "topic.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ActionErrors;
class SessionOutbox;
class SessionStore;

// What the user does to topics: each shows in the store at once, online or not, and goes
// to the outbox (see SessionOutbox); drafting steps needs the AI, and so the network.
class TopicActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopicActions)
public:
    TopicActions(SessionStore *store, ActionErrors *errors, SessionOutbox *outbox, QObject *parent = nullptr);
    ~TopicActions() override;

    // Adds a new topic (an empty category as none); `created` hears it on `context`,
    // while that lives, once the store holds it (at once).
    using Created = std::function<void(const Topic &topic)>;
    void create(const QString &name, const QString &description, const QString &color, const QString &category,
                QObject *context, Created created);
    // Has the AI draft the topic's steps and stores them. `finished` hears the end, stored
    // (once the store shows the steps), failed or stopped, on `context` while that lives. Setting the flag returned
    // stops it: nothing is stored and nothing reported.
    using Cancel = std::shared_ptr<std::atomic_bool>;
    Cancel draft_steps(qint64 topic_id, const QString &name, const QString &description, QObject *context,
                       std::function<void()> finished);
    void edit(qint64 topic_id, const QString &name, const QString &description, const QString &color,
              const QString &category);
    // With its items, their reading log and its budget.
    void remove(qint64 topic_id);

private:
    SessionStore *m_store;
    ActionErrors *m_errors;
    SessionOutbox *m_outbox;
};
