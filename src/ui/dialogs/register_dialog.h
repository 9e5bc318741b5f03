#pragma once

#include "dialogs/auth_dialog.h"
#include "user.h"

#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace register_dialog {

// The product's legal pages. Each can be pointed elsewhere with an environment
// variable (TRAILWRIGHT_TERMS_URL, TRAILWRIGHT_PRIVACY_URL) holding an http(s) address;
// anything else keeps the default.
inline constexpr char DEFAULT_TERMS_URL[] = "https://trailwright.app/terms";
inline constexpr char DEFAULT_PRIVACY_URL[] = "https://trailwright.app/privacy";
QString terms_url();
QString privacy_url();

// Whether `email` has the shape of an address (name@domain.tld).
bool looks_like_email(const QString &email);

// The first input rule broken, as its message key; nothing when the input may be sent.
// `name` and `email` are taken as already trimmed.
std::optional<const char *> first_broken_rule(const QString &name, const QString &email, const QString &password,
                                              bool agreed);

} // namespace register_dialog

// Creates an account: name, e-mail, password and agreement to the terms, checked in a
// fixed order before anything is sent. It asks for the account with sign_up_requested
// and is told the outcome (finish_sign_up, show_failure). Ends accepted only when the
// backend created the account and signed it in at once; when it first wants the address
// confirmed the dialog says so and stays open. The sign-in link ends it rejected.
class RegisterDialog final : public AuthDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegisterDialog)
public:
    explicit RegisterDialog(QWidget *parent = nullptr);
    ~RegisterDialog() override;

    // The backend's answer: the account signed in, or nothing while it wants the address
    // confirmed first.
    void finish_sign_up(const std::optional<User> &user);

Q_SIGNALS:
    // The name and address without their stray blanks, the password as typed; the input
    // rules hold.
    void sign_up_requested(const QString &email, const QString &password, const QString &name);
    void register_succeeded(const User &user);

private:
    void submit() override;
    void follow_link() override;
    void restyle(std::optional<bool> is_dark = std::nullopt);
    void retranslate();
    void set_agreement_text(bool is_dark);

    QLineEdit *m_name;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QCheckBox *m_agree;
    QLabel *m_agreement;
};
