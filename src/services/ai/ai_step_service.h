#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// Drafts the roadmap steps of a new topic with the AI service.
namespace ai_step_service {

inline constexpr char SYSTEM_PROMPT[] =
    "You are a learning assistant. Given a topic name and description, generate a concise "
    "ordered list of 5-8 roadmap steps for someone learning it. Return only the step titles, "
    "one per line, no numbering or preamble.";
inline constexpr int MAX_TOKENS = 400;

// The step titles in the answer's order. Throws ai_client::AiError; a failed request
// reads "AI step generation failed: <reason>".
QStringList generate_roadmap_steps(const QString &topic_name, const QString &description,
                                   const std::atomic_bool *cancelled = nullptr);

// One title per non-blank line, with hyphens, bullets (U+2022) and blanks stripped from
// both ends; lines left empty are dropped. Numbers and asterisks stay.
QStringList step_titles_from_answer(const QString &answer);

} // namespace ai_step_service
