/*
 * Turns a roadmap item into one user message and asks the AI for a task about it. The two kinds of
 * task differ only in their system prompt and share the request and its error prefix.
 */
#include "ai/ai_task_service.h"

#include "ai/ai_client.h"
#include "comprehension_task.h"

namespace ai_task_service {

QString generate_via_claude(const QString &system_prompt, const QString &item_title, const QString &item_body)
{
    const QString message =
        QStringLiteral("Item title: ") + item_title + QStringLiteral("\n\nItem content:\n") + item_body;
    try {
        return ai_client::create_message(system_prompt, message, MAX_TOKENS).trimmed();
    } catch (const ai_client::ApiError &error) {
        // Only failed requests get the prefix, and they keep their status. A missing key or an
        // answer without text passes through as thrown.
        throw ai_client::ApiError(std::string("AI task generation failed: ") + error.what(), error.status());
    }
}

QString generate_task(const QString &item_title, const QString &item_body)
{
    return generate_via_claude(QString::fromUtf8(COMPREHENSION_SYSTEM_PROMPT), item_title, item_body);
}

QString generate_practice_exercise(const QString &item_title, const QString &item_body)
{
    return generate_via_claude(QString::fromUtf8(PRACTICE_EXERCISE_SYSTEM_PROMPT), item_title, item_body);
}

QString generate_of_type(const QString &item_title, const QString &item_body, const QString &task_type)
{
    // Every type other than the practice exercise, an unknown one included, gets a comprehension
    // task.
    return task_type == QLatin1String(ComprehensionTask::PRACTICE_EXERCISE)
               ? generate_practice_exercise(item_title, item_body)
               : generate_task(item_title, item_body);
}

} // namespace ai_task_service
