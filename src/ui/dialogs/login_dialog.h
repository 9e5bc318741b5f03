#pragma once

#include "dialogs/auth_dialog.h"
#include "user.h"

#include <optional>

class QLineEdit;

// The sign-in gate: e-mail and password, the backend's refusal shown in place, and the
// way to account creation. It asks for the sign-in with sign_in_requested and is told
// the outcome (finish_sign_in, show_failure); "Create one" asks for the account dialog
// with register_requested. Ends accepted exactly when a user is signed in (and the
// session stored); every other end means nobody signed in.
class LoginDialog final : public AuthDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginDialog)
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // `user` is signed in (by this dialog's request or by an account created meanwhile):
    // tells login_succeeded and ends accepted.
    void finish_sign_in(const User &user);

Q_SIGNALS:
    // The address without its stray blanks, the password exactly as typed; neither is
    // checked here, the backend's answer decides.
    void sign_in_requested(const QString &email, const QString &password);
    void register_requested();
    void login_succeeded(const User &user);

private:
    void submit() override;
    void follow_link() override;
    void retranslate();

    QLineEdit *m_email;
    QLineEdit *m_password;
};
