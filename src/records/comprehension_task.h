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
    std::optional<qint64> id; // negative until the backend confirms it
    // The key the device made for a row it added (stored with the row, so sending the
    // insert again finds it); nothing for rows added elsewhere or before keys existed.
    std::optional<QString> client_key;

    // Requires "id", "item_id" and "body"; throws row_mapping::RecordError.
    static ComprehensionTask from_row(const QJsonObject &row);

    friend bool operator==(const ComprehensionTask &, const ComprehensionTask &) = default;
};
