#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A generated or seeded task for one item (table `comprehension_tasks`).
struct ComprehensionTask
{
    static constexpr char COMPREHENSION[] = "comprehension";
    static constexpr char PRACTICE_EXERCISE[] = "practice_exercise";

    qint64 item_id = 0;
    QString body;
    QString task_type = QString::fromLatin1(COMPREHENSION);
    QString created_at;
    std::optional<qint64> id;

    // Requires "id", "item_id" and "body"; throws row_mapping::RecordError.
    static ComprehensionTask from_row(const QJsonObject &row);

    friend bool operator==(const ComprehensionTask &, const ComprehensionTask &) = default;
};
