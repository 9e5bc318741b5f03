#pragma once

#include <QString>

#include <optional>

// Writes one comprehension task or one practice exercise for a roadmap item with the AI
// service. Stateless; safe to call from a worker thread.
namespace ai_task_service {

inline constexpr char COMPREHENSION_SYSTEM_PROMPT[] =
    "You are a learning assistant. Generate a single concise comprehension task (1-3 "
    "sentences: a clear question or exercise) that tests understanding of the provided "
    "learning item. Return only the task text, no preamble.";
inline constexpr char PRACTICE_EXERCISE_SYSTEM_PROMPT[] =
    "You are a learning assistant. Generate a single short, hands-on practice exercise (1-3 "
    "sentences) that has the learner apply the provided item in a concrete, actionable way "
    "\u2014 distinct from a comprehension question, this should be something they *do*, not "
    "just answer. Return only the exercise text, no preamble.";
inline constexpr int MAX_TOKENS = 200;

// The answer text without surrounding white space. Throws ai_client::AiError; a failed
// request reads "AI task generation failed: <reason>".
QString generate_task(const QString &item_title, const QString &item_body);
QString generate_practice_exercise(const QString &item_title, const QString &item_body);
// Asks the AI for a task of `task_type` (comprehension or practice exercise). Blocking:
// run it as a job.
QString generate_of_type(const QString &item_title, const QString &item_body, const QString &task_type);

// The request both share; `system_prompt` is one of the two prompts above.
QString generate_via_claude(const QString &system_prompt, const QString &item_title, const QString &item_body);

} // namespace ai_task_service
