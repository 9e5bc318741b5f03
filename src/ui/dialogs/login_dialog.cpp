/*
 * Collects an e-mail address and a password and hands them on by signal; the signing in happens
 * elsewhere. submit() stops at an empty field, otherwise it sets the busy state and emits
 * sign_in_requested. The answer comes back through finish_sign_in(), which ends the busy state,
 * announces the user and accepts the dialog.
 */
#include "dialogs/login_dialog.h"

#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QLabel>
#include <QLineEdit>

namespace lc = locale_service;

LoginDialog::LoginDialog(QWidget *parent)
    : AuthDialog(QStringLiteral("LoginDialog"),
                 {strings::AUTH_SIGNIN_ACTION, strings::AUTH_SIGNING_IN, strings::AUTH_SIGNIN_HEADING,
                  strings::AUTH_SIGNIN_SUBHEADING, strings::AUTH_CREATE_ACCOUNT_LINK},
                 parent),
      m_email(auth_form::make_field(QStringLiteral("LoginEmail"), false, this)),
      m_password(auth_form::make_field(QStringLiteral("LoginPassword"), true, this))
{
    build_column({m_email, m_password}, QStringLiteral("SignInButton"), QStringLiteral("CreateAccountLink"), true);
    follow_theme_and_language({}, [this] { retranslate(); });
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::submit()
{
    hide_message();
    const QString email = m_email->text().trimmed();
    // Nothing to ask the server about: say what is missing here.
    if (email.isEmpty() || m_password->text().isEmpty()) {
        // The address is tested first, so with both fields empty the message and the focus go to
        // it. The password is not trimmed: one made of blanks counts as filled in.
        show_message(lc::tr(email.isEmpty() ? strings::AUTH_ERR_EMAIL_REQUIRED : strings::AUTH_ERR_PASSWORD_REQUIRED));
        (email.isEmpty() ? m_email : m_password)->setFocus();
        return;
    }
    // Set before the emit, because a directly connected slot may answer at once and its
    // set_busy(false) must come last.
    set_busy(true);
    Q_EMIT sign_in_requested(email, m_password->text());
}

void LoginDialog::follow_link()
{
    Q_EMIT register_requested();
}

void LoginDialog::finish_sign_in(const User &user)
{
    set_busy(false);
    Q_EMIT login_succeeded(user);
    accept();
}

void LoginDialog::retranslate()
{
    m_email->setPlaceholderText(lc::tr(strings::AUTH_EMAIL_PLACEHOLDER));
    m_password->setPlaceholderText(lc::tr(strings::AUTH_PASSWORD_PLACEHOLDER));
    // The placeholder is the fields' only label; a screen reader reads it as their name.
    m_email->setAccessibleName(m_email->placeholderText());
    m_password->setAccessibleName(m_password->placeholderText());
}
