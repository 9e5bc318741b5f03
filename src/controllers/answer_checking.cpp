/*
 * Connects one answer panel to draft storage and to the AI feedback job, through handlers that
 * live as long as the panel. serve() only sets this up: it starts loading the stored draft, then
 * leaves the rest to the panel's signals. An edit goes to a shared record that a timer, or the
 * panel's end, hands to a background save. A check runs in a job that sends its text back piece by
 * piece through a relay, and its final result through the job's own callbacks. Each check has its
 * own cancel flag, read by the job and again before anything is shown.
 */
#include "answer_checking.h"

#include "ai/answer_feedback.h"
#include "async/async_task.h"
#include "errors/failure_text.h"
#include "locale_service.h"
#include "log.h"
#include "string_keys.h"
#include "tutor/answer_drafts.h"
#include "widgets/answer_panel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace answer_checking {

namespace {

// Typing is written to disk once it pauses this long, so a keystroke never waits for it.
constexpr int DRAFT_SAVE_DELAY_MS = 400;

// Carries the feedback written so far from the job's thread to the panel's. It lives on
// the UI thread; a closed panel simply stops listening.
class FeedbackRelay final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void written_so_far(const QString &text);
};

// The last argument of both the load and the save: a draft that fails to load or save is logged,
// and the panel shows nothing about it.
void log_draft_failure(const std::exception_ptr &error)
{
    qCWarning(lc_ai, "An answer draft could not be kept: %s", logging::what(error).constData());
}

// What went wrong, in the UI language: a stream cut short or too slow is told as such.
QString failure_message(const std::exception_ptr &error)
{
    // Rethrowing is how the type inside an exception_ptr is found. The two stream errors get their
    // own wording and keep their technical text for the log; every other error goes on whole to
    // the general AI wording.
    try {
        std::rethrow_exception(error);
    } catch (const ai_stream::StreamBroken &broken) {
        qCWarning(lc_ai, "Feedback on an answer broke off: %s", broken.what());
        return locale_service::tr(strings::ANSWER_ERR_CUT);
    } catch (const ai_stream::TimedOut &late) {
        qCWarning(lc_ai, "Feedback on an answer timed out: %s", late.what());
        return locale_service::tr(strings::ANSWER_ERR_TIMED_OUT);
    } catch (...) {
        return failure_text::for_ai(error);
    }
}

} // namespace

void serve(AnswerPanel *panel, const Step &step, const QString &task_type, std::function<QString()> task_text,
           std::function<void(const Checked &)> on_checked)
{
    // Results arrive later, when the panel may be gone; this pointer turns null then, and the
    // callbacks test it first.
    QPointer<AnswerPanel> shown(panel);
    const qint64 item_id = step.item_id;
    const QString account = step.account;

    async::run(
        panel, [account, item_id, task_type] { return answer_drafts::load(account, item_id, task_type); },
        [shown](const QString &draft) {
            // Text typed before the draft arrived wins over it.
            if (shown && shown->answer().isEmpty() && !draft.isEmpty())
                shown->set_draft(draft);
        },
        log_draft_failure);

    auto *save_timer = new QTimer(panel);
    save_timer->setSingleShot(true);
    save_timer->setInterval(DRAFT_SAVE_DELAY_MS);
    struct Typed
    {
        QString text;
        bool unsaved = false;
    };
    // Shared by the edit handler and both triggers of save_now, so the text can still be read when
    // the panel is being destroyed.
    auto typed = std::make_shared<Typed>();
    const auto save_now = [account, item_id, task_type, typed] {
        if (!typed->unsaved)
            return;
        // Cleared before the save starts, so closing the panel after the timer has fired does not
        // save the same text twice, while a later edit sets it again. The job runs on qApp rather
        // than the panel, because save_now is also called while the panel is being destroyed.
        typed->unsaved = false;
        async::run(
            qApp, [=, text = typed->text] { answer_drafts::save(account, item_id, task_type, text); }, [] {},
            log_draft_failure);
    };
    QObject::connect(panel, &AnswerPanel::draft_edited, save_timer, [save_timer, typed](const QString &text) {
        typed->text = text;
        typed->unsaved = true;
        // Starting a running timer restarts it: edits at 0, 300 and 600 ms lead to one save at
        // about 1000 ms.
        save_timer->start();
    });
    QObject::connect(save_timer, &QTimer::timeout, save_now);
    // Closing right after typing still keeps what was typed.
    QObject::connect(panel, &QObject::destroyed, save_now);

    // The outer pointer is shared by the handlers below, the inner one is the flag of the latest
    // check and is null until the first. Replacing the inner flag leaves an older job holding its
    // own, so cancelling one check cannot stop the next.
    auto cancelled = std::make_shared<std::shared_ptr<std::atomic_bool>>();
    QObject::connect(panel, &AnswerPanel::cancel_requested, panel, [cancelled] {
        if (*cancelled)
            (*cancelled)->store(true);
    });
    QObject::connect(panel, &QObject::destroyed, [cancelled] {
        if (*cancelled)
            (*cancelled)->store(true);
    });

    QObject::connect(
        panel, &AnswerPanel::check_requested, panel,
        [shown, step, task_type, task_text, on_checked, cancelled](const QString &answer) {
            if (*cancelled)
                (*cancelled)->store(true); // a check still running is replaced
            auto flag = std::make_shared<std::atomic_bool>(false);
            *cancelled = flag;
            // The job holds a reference and may drop the last one on its own thread, so the relay
            // is deleted through its own thread's event loop.
            std::shared_ptr<FeedbackRelay> relay(new FeedbackRelay, [](FeedbackRelay *r) { r->deleteLater(); });
            QObject::connect(relay.get(), &FeedbackRelay::written_so_far, shown.data(),
                             &AnswerPanel::show_feedback_so_far);
            // Built when the button is pressed, on the UI thread, so the task text is the current
            // one and the job works on its own copy.
            answer_feedback::Request request{step.title, step.notes, task_text(), answer,
                                             QLocale::languageToString(locale_service::current_qlocale().language())};
            async::run(
                shown.data(),
                [request, relay, flag] {
                    // The whole text so far is filtered anew for each piece, so the panel is
                    // handed a full replacement and not a fragment to append.
                    QString so_far;
                    return answer_feedback::request_feedback(
                        request,
                        [&so_far, &relay](const QString &piece) {
                            so_far += piece;
                            Q_EMIT relay->written_so_far(answer_feedback::visible_while_streaming(so_far));
                        },
                        flag.get());
                },
                [shown, flag, on_checked, request](const answer_feedback::Parsed &parsed) {
                    // A check can be cancelled or replaced after its job has finished but before
                    // this runs; without the flag an old result would overwrite the newer check.
                    if (!shown || flag->load())
                        return;
                    const std::optional<int> grade =
                        parsed.grade ? std::optional<int>(int(*parsed.grade)) : std::nullopt;
                    shown->show_result(parsed.feedback, grade);
                    if (on_checked)
                        on_checked(Checked{request.task, request.answer, parsed.feedback, grade});
                },
                [shown, flag](const std::exception_ptr &error) {
                    // A cancelled check has already been put back by the panel.
                    if (!shown || flag->load())
                        return;
                    shown->show_error(failure_message(error));
                });
        });
}

} // namespace answer_checking

#include "answer_checking.moc"
