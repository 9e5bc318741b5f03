/*
 * Asks the AI to judge a learner's answer and splits the reply into feedback text and a grade. The
 * grade is expected alone on the last non-blank line; parse() cuts that line off and turns its
 * word into an fsrs::Grade. While the reply still streams in, visible_while_streaming() gives the
 * part that can be shown without the grade line flashing up. A reply without such a line is still
 * valid: it is all feedback and has no grade.
 */
#include "ai/answer_feedback.h"

#include <QRegularExpression>
#include <QStringList>

namespace answer_feedback {

namespace {

// Anchored at both ends, so "GRADE: Good" matches but "GRADE: Good work" stays part of the
// feedback.
const QRegularExpression &grade_line()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*GRADE:\\s*(Again|Hard|Good|Easy)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

std::optional<fsrs::Grade> grade_from_word(const QString &word)
{
    const QString lower = word.toLower();
    if (lower == QLatin1String("again"))
        return fsrs::Grade::Again;
    if (lower == QLatin1String("hard"))
        return fsrs::Grade::Hard;
    if (lower == QLatin1String("good"))
        return fsrs::Grade::Good;
    if (lower == QLatin1String("easy"))
        return fsrs::Grade::Easy;
    return std::nullopt;
}

// Where the last non-blank line starts, or -1 when there is none.
qsizetype last_line_start(const QString &text, qsizetype *end)
{
    // For "Well done.\nGRADE: Good\n\n" the stop moves from 24 back to 22 and the line starts at
    // 11. `end` is set only when a line is found.
    qsizetype stop = text.size();
    while (stop > 0 && text.at(stop - 1).isSpace())
        --stop;
    if (stop == 0)
        return -1;
    *end = stop;
    const qsizetype newline = text.lastIndexOf(QLatin1Char('\n'), stop - 1);
    // With no line break the search gives -1, so a single line starts at 0.
    return newline + 1;
}

} // namespace

QString user_message(const Request &request)
{
    return QStringLiteral("Feedback language: ") + request.language + QStringLiteral("\n\nStep title: ") +
           request.step_title + QStringLiteral("\n\nStep notes:\n") + request.step_notes +
           QStringLiteral("\n\nTask:\n") + request.task + QStringLiteral("\n\nLearner's answer:\n") + request.answer;
}

Parsed parse(const QString &answer)
{
    qsizetype end = 0;
    const qsizetype start = last_line_start(answer, &end);
    if (start >= 0) {
        const QRegularExpressionMatch match = grade_line().match(answer.mid(start, end - start));
        if (match.hasMatch())
            return Parsed{answer.left(start).trimmed(), grade_from_word(match.captured(1))};
    }
    return Parsed{answer.trimmed(), std::nullopt};
}

QString visible_while_streaming(const QString &so_far)
{
    // After "Nice work.\nGr" only the first line is shown, since "Gr" may grow into the marker.
    // Once the tail reads "Great" it no longer fits and the whole text appears.
    const qsizetype newline = so_far.lastIndexOf(QLatin1Char('\n'));
    const QString tail = so_far.mid(newline + 1).trimmed();
    static const QString marker = QStringLiteral("GRADE:");
    // The line being written could still become the grade line.
    const bool could_be_grade = !tail.isEmpty() && (marker.startsWith(tail, Qt::CaseInsensitive) ||
                                                    tail.startsWith(marker, Qt::CaseInsensitive));
    return could_be_grade ? so_far.left(newline + 1) : so_far;
}

Parsed request_feedback(const Request &request, const ai_stream::TextHandler &on_text,
                        const std::atomic_bool *cancelled)
{
    try {
        return parse(ai_stream::stream_message(QString::fromUtf8(SYSTEM_PROMPT), user_message(request), MAX_TOKENS,
                                               on_text, cancelled));
    } catch (const ai_stream::Cancelled &) {
        // The three stream errors derive from ApiError, so they must be caught before it. Each is
        // thrown again as its own type, which lets callers still tell a cancel, a broken stream
        // and a time-out apart; a cancel gets no prefix.
        throw;
    } catch (const ai_stream::StreamBroken &error) {
        throw ai_stream::StreamBroken(std::string("AI feedback failed: ") + error.what());
    } catch (const ai_stream::TimedOut &error) {
        throw ai_stream::TimedOut(std::string("AI feedback failed: ") + error.what());
    } catch (const ai_client::ApiError &error) {
        throw ai_client::ApiError(std::string("AI feedback failed: ") + error.what(), error.status());
    }
}

} // namespace answer_feedback
