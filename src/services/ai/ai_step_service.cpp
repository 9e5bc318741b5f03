/*
 * Asks ai_client for roadmap steps in one message made of the topic's name and description, then
 * splits the answer into a list of titles. The splitting needs no network and keeps no results
 * between calls, so it works on any text.
 */
#include "ai/ai_step_service.h"

#include "ai/ai_client.h"

#include <QRegularExpression>

namespace ai_step_service {

namespace {

bool is_list_marker(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2022) || c == QLatin1Char(' ');
}

} // namespace

QStringList step_titles_from_answer(const QString &answer)
{
    // Every line boundary Unicode knows, not only "\n".
    static const QRegularExpression line_break(QStringLiteral("\r\n|[\n\r\v\f\x1c\x1d\x1e\u0085\u2028\u2029]"));
    QStringList titles;
    for (const QString &line : answer.split(line_break)) {
        QStringView title(line);
        if (title.trimmed().isEmpty())
            continue;
        // For example "- Read docs -" becomes "Read docs", while "1. Read docs" is unchanged.
        while (!title.isEmpty() && is_list_marker(title.front()))
            title = title.sliced(1);
        while (!title.isEmpty() && is_list_marker(title.back()))
            title.chop(1);
        // Takes off white space that is not a marker, such as a tab after the hyphen. A line of
        // markers alone is empty by now and is dropped.
        title = title.trimmed();
        if (!title.isEmpty())
            titles.append(title.toString());
    }
    return titles;
}

QStringList generate_roadmap_steps(const QString &topic_name, const QString &description,
                                   const std::atomic_bool *cancelled)
{
    const QString message = QStringLiteral("Topic: ") + topic_name + QStringLiteral("\n\nDescription:\n") + description;
    QString answer;
    try {
        answer = ai_client::create_message(QString::fromUtf8(SYSTEM_PROMPT), message, MAX_TOKENS, cancelled);
    } catch (const ai_client::ApiError &error) {
        // The status is carried over so callers can still read it; KeyMissing and a plain AiError
        // pass through without the prefix.
        throw ai_client::ApiError(std::string("AI step generation failed: ") + error.what(), error.status());
    }
    return step_titles_from_answer(answer.trimmed());
}

} // namespace ai_step_service
