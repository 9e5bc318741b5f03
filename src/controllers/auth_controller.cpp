/*
 * Joins the sign-in and account dialogs to the backend calls they ask for. Each request signal
 * starts a background job with the dialog as its context, and the job's end either finishes the
 * dialog or shows the failure in it. The sign-in dialog also owns the course of account creation:
 * its link runs a second, modal dialog, and a user created there finishes the first. Both dialogs
 * report how their calls went to one GateReach, so that what is known about the connection stays
 * current.
 */
#include "auth_controller.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "dialogs/login_dialog.h"
#include "dialogs/register_dialog.h"
#include "errors/failure_text.h"
#include "gate_reach.h"
#include "needs_connection.h"
#include "string_keys.h"

#include <QAbstractButton>
#include <QPointer>

#include <optional>

namespace auth_controller {

namespace {

// A refusal or failure is shown in the dialog in the user's words; the backend's own
// wording goes to the log.
void show_failure(AuthDialog *dialog, const std::exception_ptr &error)
{
    dialog->show_failure(failure_text::for_auth(error));
}

// Sign-ups go to the backend; what they hear of it goes to `reach` where there is one.
void attach_register(RegisterDialog *dialog, QPointer<GateReach> reach)
{
    // `reach` is tested at each use, since it is null for an account dialog opened without a
    // sign-in dialog behind it.
    QObject::connect(dialog, &RegisterDialog::sign_up_requested, dialog,
                     [dialog, reach](const QString &email, const QString &password, const QString &name) {
                         async::run(
                             dialog, [email, password, name] { return auth::sign_up(email, password, name); },
                             [dialog, reach](const std::optional<User> &user) {
                                 if (reach)
                                     reach->heard(true);
                                 dialog->finish_sign_up(user);
                             },
                             [dialog, reach](const std::exception_ptr &error) {
                                 // The error is handed on whole, before it is turned into the
                                 // user's words, so that `reach` can judge it for itself.
                                 if (reach)
                                     reach->failed(error);
                                 show_failure(dialog, error);
                             });
                     });
}

void open_register(LoginDialog *login, GateReach *reach)
{
    RegisterDialog dialog(login);
    attach_register(&dialog, reach);
    // Whether the backend can still be reached is asked again now: the gate may have
    // been open for a while.
    reach->check();
    needs_connection::bind(dialog.primary_button(), strings::NEEDS_CONNECTION);
    // Filled by the signal while exec() below is running, and read once it has returned; the
    // reference stays valid because both are in this function.
    std::optional<User> created;
    QObject::connect(&dialog, &RegisterDialog::register_succeeded, login,
                     [&created](const User &user) { created = user; });
    // Both are required: a dialog that was closed, or one accepted without a user, leaves the
    // sign-in dialog open as it was.
    if (dialog.exec() == QDialog::Accepted && created)
        login->finish_sign_in(*created);
}

} // namespace

void attach(LoginDialog *dialog)
{
    // The handlers below keep this as a plain pointer, so it must last as long as the dialog whose
    // signals and jobs they serve.
    auto *reach = new GateReach(dialog);
    needs_connection::bind(dialog->link_button(), strings::NEEDS_CONNECTION);
    QObject::connect(dialog, &LoginDialog::sign_in_requested, dialog,
                     [dialog, reach](const QString &email, const QString &password) {
                         async::run(
                             dialog, [email, password] { return auth::sign_in(email, password); },
                             [dialog, reach](const User &user) {
                                 reach->heard(true);
                                 dialog->finish_sign_in(user);
                             },
                             [dialog, reach](const std::exception_ptr &error) {
                                 reach->failed(error);
                                 show_failure(dialog, error);
                             });
                     });
    QObject::connect(dialog, &LoginDialog::register_requested, dialog,
                     [dialog, reach] { open_register(dialog, reach); });
}

void attach(RegisterDialog *dialog)
{
    // With no sign-in dialog there is no GateReach to inform, and the button is not tied to the
    // connection here.
    attach_register(dialog, nullptr);
}

} // namespace auth_controller
