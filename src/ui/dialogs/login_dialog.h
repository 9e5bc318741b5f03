#pragma once

#include "user.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class Md3FilledButton;
class Md3TextButton;

// The sign-in gate: e-mail and password, the backend's refusal shown in place, and the
// way to account creation. Ends accepted exactly when a user is signed in (and the
// session stored); every other end means nobody signed in. The sign-in itself runs in
// the background; meanwhile the dialog keeps painting and cannot be dismissed.
class LoginDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginDialog)
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    bool is_signing_in() const { return m_signing_in; }

    // Escape and the window's close button do nothing while a sign-in runs.
    void reject() override;

Q_SIGNALS:
    void login_succeeded(const User &user);

private:
    void restyle(std::optional<bool> is_dark = std::nullopt);
    void retranslate();
    void start_sign_in();
    void on_sign_in_succeeded(const User &user);
    void on_sign_in_failed(const QString &message);
    void set_busy(bool busy);
    void show_sign_in_state();
    void open_register();

    QLabel *m_title;
    QLabel *m_subtitle;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLabel *m_error;
    Md3FilledButton *m_sign_in;
    Md3TextButton *m_create_account;
    bool m_signing_in = false;
};
