#pragma once

#include <QString>
#include <QThread>

#include <optional>

// Writes one comprehension task or practice exercise for an item with the AI service on
// its own thread and, when the item is stored, saves the text as a new task row. Reports
// through queued signals and deletes itself when finished.
class TaskGenerationWorker final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskGenerationWorker)
public:
    TaskGenerationWorker(std::optional<qint64> item_id, const QString &item_title, const QString &item_body,
                         const QString &task_type, QObject *parent = nullptr);
    ~TaskGenerationWorker() override;

    QString task_type() const { return m_task_type; }

Q_SIGNALS:
    void succeeded(const QString &text);
    void failed(const QString &text);

protected:
    void run() override;

private:
    std::optional<qint64> m_item_id;
    QString m_title;
    QString m_body;
    QString m_task_type;
};
