#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class SupabaseClient;

// One request against a table of the data API, built by chaining and run by execute()
// or maybe_single():
//
//   client.from("roadmap_items").select("*").in("topic_id", ids)
//         .order("item_order").order("id").execute();
//   client.from("topics").select("id").eq("id", 5).maybe_single();
//   client.from("dismissed_tips").upsert(row, "user_id,tip_id").execute();
//
// Values are percent-encoded; failures throw BackendError.
class Query
{
public:
    Query(SupabaseClient *client, QString table);

    Query &select(const QString &columns);
    Query &eq(const QString &column, const QJsonValue &value);
    Query &gt(const QString &column, const QJsonValue &value);
    Query &gte(const QString &column, const QJsonValue &value);
    Query &in(const QString &column, const QJsonArray &values);
    // Each call adds one ordering column, in call order.
    Query &order(const QString &column, bool ascending = true);
    Query &limit(int rows);

    // Writes. Inserts and upserts return the written rows; updates and deletes return
    // nothing unless representation() asks for the changed rows, and refuse to run
    // without a filter.
    Query &insert(const QJsonValue &rows); // one object, or an array for a bulk insert
    Query &upsert(const QJsonValue &rows, const QString &on_conflict);
    Query &update(const QJsonObject &values);
    Query &delete_();
    // Inserts and upserts answer without the written rows (for tables whose rows the
    // program never reads back).
    Query &minimal();
    // Updates and deletes answer with the rows they changed (none when the filter, or
    // the backend's row rules, matched nothing), saving a read afterwards.
    Query &representation();

    // Runs the request; the rows of the answer (empty for updates and deletes).
    QJsonArray execute();
    // Runs the request as "at most one row": no row gives nothing, several rows fail.
    std::optional<QJsonObject> maybe_single();

    // The query string this request would send (for diagnostics and tests).
    QByteArray query_string() const;

private:
    enum class Kind { Select, Insert, Upsert, Update, Delete };

    QJsonArray run(bool single, std::optional<QJsonObject> *single_row);

    SupabaseClient *m_client;
    QString m_table;
    Kind m_kind = Kind::Select;
    QString m_select;
    QList<QPair<QByteArray, QByteArray>> m_filters; // encoded name and value
    QStringList m_order;
    std::optional<int> m_limit;
    QString m_on_conflict;
    QJsonValue m_body;
    bool m_minimal = false;
    bool m_representation = false;
};
