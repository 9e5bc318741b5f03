#pragma once

#include "models/user.h"

#include <QDialog>
#include <QPointer>
#include <QThread>

#include <optional>

class QLabel;
class QLineEdit;
class Md3FilledButton;
class Md3TextButton;

// Signs in on its own thread so the dialog keeps painting while the backend answers.
// It deletes itself once finished; its owner waits for it before going away, so it is
// never destroyed while running.
class SignInWorker final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInWorker)
public:
    SignInWorker(const QString &email, const QString &password, QObject *parent);
    ~SignInWorker() override;

Q_SIGNALS:
    void succeeded(const User &user);
    void failed(const QString &message);

protected:
    void run() override;

private:
    const QString m_email;
    const QString m_password;
};

// The sign-in gate: e-mail and password, the backend's refusal shown in place, and the
// way to account creation. Ends accepted exactly when a user is signed in (and the
// session stored); every other end means nobody signed in.
class LoginDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginDialog)
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // The running sign-in, if any (tests wait on it).
    SignInWorker *worker() const { return m_worker; }

Q_SIGNALS:
    void login_succeeded(const User &user);

private:
    void restyle(std::optional<bool> is_dark = std::nullopt);
    void retranslate();
    void start_sign_in();
    void on_sign_in_succeeded(const User &user);
    void on_sign_in_failed(const QString &message);
    void end_loading();
    void open_register();

    QLabel *m_title;
    QLabel *m_subtitle;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLabel *m_error;
    Md3FilledButton *m_sign_in;
    Md3TextButton *m_create_account;
    QPointer<SignInWorker> m_worker;
};
