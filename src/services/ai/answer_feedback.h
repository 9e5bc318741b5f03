#pragma once

#include "ai/ai_stream.h"
#include "fsrs.h"

#include <QString>

#include <atomic>
#include <optional>

// Feedback on a learner's answer to a comprehension task or practice exercise, with a
// grade on the review scale. The AI is asked to end with one line "GRADE: <word>"; that
// line is read strictly, so anything else means "no grade" and the feedback still shows.
namespace answer_feedback {

inline constexpr char SYSTEM_PROMPT[] =
    "You are a patient tutor. You are given a learning step (its title and notes), a task "
    "set on it and the learner's answer. Reply with short feedback in at most 120 words: "
    "what is right, what is missing or wrong, and one hint for going further. Write the "
    "feedback in the language you are told. Then, on a final line of its own, grade how "
    "well the answer shows understanding, written exactly as GRADE: followed by one of the "
    "English words Again, Hard, Good or Easy (Again: not understood; Hard: partly; Good: "
    "understood; Easy: understood thoroughly). Nothing may follow that line.";
inline constexpr int MAX_TOKENS = 600;

struct Request
{
    QString step_title;
    QString step_notes;
    QString task;
    QString answer;
    QString language; // the UI language's English name, "German"
};

struct Parsed
{
    QString feedback;                 // the text without the grade line, trimmed
    std::optional<fsrs::Grade> grade; // none when the grade line is missing or malformed
};

// The user message sent with SYSTEM_PROMPT.
QString user_message(const Request &request);

// Splits an answer into feedback and grade. The grade is the last non-blank line when it
// reads "GRADE: Again|Hard|Good|Easy" (any letter case, blanks around allowed, nothing
// else on the line); otherwise the whole text is feedback and there is no grade.
Parsed parse(const QString &answer);

// While the answer streams in: the text with a trailing grade line (finished or still
// being written) held back, so the learner never sees "GRADE: Go".
QString visible_while_streaming(const QString &so_far);

// Streams the feedback; `on_text` gets each piece as it arrives (worker thread). Blocking:
// run it as a job. Throws like ai_stream::stream_message; a failed request reads
// "AI feedback failed: <reason>".
Parsed request_feedback(const Request &request, const ai_stream::TextHandler &on_text,
                        const std::atomic_bool *cancelled = nullptr);

} // namespace answer_feedback
