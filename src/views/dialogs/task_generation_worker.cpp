/*
 * Generates the task text on the worker's own thread, stores it when an item id was given, and
 * then emits either succeeded or failed.
 */
#include "views/dialogs/task_generation_worker.h"

#include "db/repository.h"
#include "models/comprehension_task.h"
#include "services/ai_task_service.h"

#include <exception>

TaskGenerationWorker::TaskGenerationWorker(std::optional<qint64> item_id, const QString &item_title,
                                           const QString &item_body, const QString &task_type, QObject *parent)
    : QThread(parent), m_item_id(item_id), m_title(item_title), m_body(item_body), m_task_type(task_type)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TaskGenerationWorker::~TaskGenerationWorker()
{
    // Waits before the members are destroyed, so run() cannot still be reading them.
    wait();
}

void TaskGenerationWorker::run()
{
    QString text;
    try {
        text = m_task_type == QLatin1String(ComprehensionTask::PRACTICE_EXERCISE)
                   ? ai_task_service::generate_practice_exercise(m_title, m_body)
                   : ai_task_service::generate_task(m_title, m_body);
        // Saving sits inside the try: a failed insert ends in failed() and the text is not
        // delivered.
        if (m_item_id)
            repository::create_task(*m_item_id, text, m_task_type);
    } catch (const std::exception &e) {
        Q_EMIT failed(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        Q_EMIT failed(QStringLiteral("Unknown error"));
        return;
    }
    Q_EMIT succeeded(text);
}
