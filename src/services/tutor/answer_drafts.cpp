/*
 * Stores drafts as strings in one JSON object per account, where load and save share a key builder
 * so each finds the other's entry.
 */
#include "tutor/answer_drafts.h"

#include "prefs.h"

#include <QJsonObject>

namespace answer_drafts {

namespace {

QString entry_name(qint64 item_id, const QString &task_type)
{
    // Item 12 with task type "quiz" gives "12/quiz", so one item keeps separate drafts per task
    // type.
    return QString::number(item_id) + QLatin1Char('/') + task_type;
}

} // namespace

QString load(const QString &account, qint64 item_id, const QString &task_type)
{
    // A missing or non-string entry reads as an empty string.
    return prefs::get(prefs::ANSWER_DRAFTS, account).value(entry_name(item_id, task_type)).toString();
}

void save(const QString &account, qint64 item_id, const QString &task_type, const QString &text)
{
    prefs::update(prefs::ANSWER_DRAFTS, account, [&](QJsonObject &drafts) {
        if (text.isEmpty())
            drafts.remove(entry_name(item_id, task_type));
        else
            drafts.insert(entry_name(item_id, task_type), text);
    });
}

} // namespace answer_drafts
