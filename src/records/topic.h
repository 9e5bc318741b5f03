#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A learning topic (table `topics`).
struct Topic
{
    static constexpr char DEFAULT_COLOR[] = "#1A73E8";

    QString name;
    QString description;
    QString color = QString::fromLatin1(DEFAULT_COLOR);
    std::optional<QString> category; // a key of the topic categories
    QString created_at;              // the backend's timestamp text
    std::optional<qint64> id;        // nothing until stored; negative until the backend confirms it
    // The key the device made for a row it added (stored with the row, so sending the
    // insert again finds it); nothing for rows added elsewhere or before keys existed.
    std::optional<QString> client_key;

    // Requires "id" and "name"; throws row_mapping::RecordError.
    static Topic from_row(const QJsonObject &row);

    friend bool operator==(const Topic &, const Topic &) = default;
};
