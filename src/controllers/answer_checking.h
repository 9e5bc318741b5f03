#pragma once

#include <QString>

#include <functional>
#include <optional>

class AnswerPanel;

// Serves one answer panel: its draft kept as typed (and put back when it opens again), and
// "Check my answer" asking the AI for feedback, shown as it streams in. The job is cancelled
// by Cancel and when the panel goes away; its result is dropped then.
namespace answer_checking {

struct Step
{
    QString account; // the signed-in user's id; drafts are kept per account
    qint64 item_id = 0;
    QString title;
    QString notes;
};

// One answer the AI gave feedback on.
struct Checked
{
    QString task;
    QString answer;
    QString feedback;
    std::optional<int> grade; // 1 Again .. 4 Easy; none when the feedback carried none
};

// `task_text` reads the task as it is now (it may be written after the panel opened).
// `on_checked` gets each finished check, on the UI thread.
void serve(AnswerPanel *panel, const Step &step, const QString &task_type, std::function<QString()> task_text,
           std::function<void(const Checked &)> on_checked);

} // namespace answer_checking
