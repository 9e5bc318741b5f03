/*
 * Deletes tips and topics by lists of ids, one request per chunk.
 */
#include "bulk_repository.h"

#include "repository_rows.h"

#include <QJsonArray>

namespace repository {

using namespace rows;

void delete_dismissed_tips(const QStringList &tip_ids)
{
    // Read once, so that every chunk deletes for the same user.
    const QString user_id = current_user_id();
    for (const QStringList &chunk : chunks(tip_ids)) {
        db().from(QStringLiteral("dismissed_tips"))
            .delete_()
            .eq(QStringLiteral("user_id"), user_id)
            .in(QStringLiteral("tip_id"), QJsonArray::fromStringList(chunk))
            .execute();
    }
}

void delete_topics(const QList<qint64> &topic_ids)
{
    // Each chunk is a request of its own: if a later one throws, the topics of earlier chunks stay
    // deleted.
    for (const QList<qint64> &chunk : chunks(topic_ids))
        db().from(QStringLiteral("topics")).delete_().in(QStringLiteral("id"), id_list(chunk)).execute();
}

} // namespace repository
