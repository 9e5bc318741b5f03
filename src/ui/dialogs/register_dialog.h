#pragma once

#include "user.h"

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class Md3FilledButton;
class Md3TextButton;

namespace register_dialog {

// The product's legal pages. Each can be pointed elsewhere with an environment
// variable (TRAILWRIGHT_TERMS_URL, TRAILWRIGHT_PRIVACY_URL) holding an http(s) address;
// anything else keeps the default.
inline constexpr char DEFAULT_TERMS_URL[] = "https://trailwright.app/terms";
inline constexpr char DEFAULT_PRIVACY_URL[] = "https://trailwright.app/privacy";
QString terms_url();
QString privacy_url();

// The first input rule broken, as its message key; nothing when the input may be sent.
// `name` and `email` are taken as already trimmed.
std::optional<const char *> first_broken_rule(const QString &name, const QString &email, const QString &password,
                                              bool agreed);

} // namespace register_dialog

// Creates an account: name, e-mail, password and agreement to the terms, checked in a
// fixed order before anything is sent. Ends accepted only when the backend created the
// account and signed it in at once; when it first wants the address confirmed the
// dialog says so and stays open. The request runs in the background; meanwhile the
// dialog keeps painting and cannot be dismissed.
class RegisterDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegisterDialog)
public:
    explicit RegisterDialog(QWidget *parent = nullptr);
    ~RegisterDialog() override;

    bool is_creating() const { return m_creating; }

    // Escape, the window's close button and the sign-in link do nothing while the
    // account is being created.
    void reject() override;

Q_SIGNALS:
    void register_succeeded(const User &user);

private:
    void restyle(std::optional<bool> is_dark = std::nullopt);
    void retranslate();
    void set_agreement_text(bool is_dark);
    void create_account();
    void on_created(const std::optional<User> &user);
    void set_busy(bool busy);
    void show_create_state();
    void show_message(const QString &text);

    QLabel *m_title;
    QLabel *m_subtitle;
    QLineEdit *m_name;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QCheckBox *m_agree;
    QLabel *m_agreement;
    QLabel *m_error;
    Md3FilledButton *m_create;
    Md3TextButton *m_sign_in_link;
    bool m_creating = false;
};
