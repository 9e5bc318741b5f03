#include "auth_controller.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "dialogs/login_dialog.h"
#include "dialogs/register_dialog.h"
#include "errors/failure_text.h"

#include <optional>

namespace auth_controller {

namespace {

// A refusal or failure is shown in the dialog in the user's words; the backend's own
// wording goes to the log.
void show_failure(AuthDialog *dialog, const std::exception_ptr &error)
{
    dialog->show_failure(failure_text::for_auth(error));
}

void open_register(LoginDialog *login)
{
    RegisterDialog dialog(login);
    attach(&dialog);
    std::optional<User> created;
    QObject::connect(&dialog, &RegisterDialog::register_succeeded, login,
                     [&created](const User &user) { created = user; });
    if (dialog.exec() == QDialog::Accepted && created)
        login->finish_sign_in(*created);
}

} // namespace

void attach(LoginDialog *dialog)
{
    QObject::connect(dialog, &LoginDialog::sign_in_requested, dialog,
                     [dialog](const QString &email, const QString &password) {
                         async::run(
                             dialog, [email, password] { return auth::sign_in(email, password); },
                             [dialog](const User &user) { dialog->finish_sign_in(user); },
                             [dialog](const std::exception_ptr &error) { show_failure(dialog, error); });
                     });
    QObject::connect(dialog, &LoginDialog::register_requested, dialog, [dialog] { open_register(dialog); });
}

void attach(RegisterDialog *dialog)
{
    QObject::connect(dialog, &RegisterDialog::sign_up_requested, dialog,
                     [dialog](const QString &email, const QString &password, const QString &name) {
                         async::run(
                             dialog, [email, password, name] { return auth::sign_up(email, password, name); },
                             [dialog](const std::optional<User> &user) { dialog->finish_sign_up(user); },
                             [dialog](const std::exception_ptr &error) { show_failure(dialog, error); });
                     });
}

} // namespace auth_controller
