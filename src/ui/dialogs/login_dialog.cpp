#include "dialogs/login_dialog.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "dialogs/auth_form.h"
#include "dialogs/register_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/busy_button.h"
#include "widgets/buttons.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lc = locale_service;

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent), m_title(auth_form::make_title(this)), m_subtitle(auth_form::make_subtitle(this)),
      m_email(auth_form::make_field(QStringLiteral("LoginEmail"), false, this)),
      m_password(auth_form::make_field(QStringLiteral("LoginPassword"), true, this)),
      m_error(auth_form::make_error_label(this)), m_sign_in(new Md3FilledButton(QString(), this)),
      m_create_account(new Md3TextButton(QString(), this))
{
    setObjectName(QStringLiteral("LoginDialog"));
    setModal(true);
    setFixedWidth(auth_form::DIALOG_WIDTH);

    m_sign_in->setObjectName(QStringLiteral("SignInButton"));
    m_sign_in->setCursor(Qt::PointingHandCursor);
    m_sign_in->setDefault(true);
    m_create_account->setObjectName(QStringLiteral("CreateAccountLink"));
    m_create_account->setCursor(Qt::PointingHandCursor);
    // Only the sign-in button answers Return, wherever the focus is.
    m_create_account->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addLayout(auth_form::make_brand_row());
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addSpacing(24);
    layout->addWidget(m_email);
    layout->addSpacing(12);
    layout->addWidget(m_password);
    layout->addSpacing(8);
    layout->addWidget(m_error);
    layout->addSpacing(8);
    layout->addWidget(auth_form::make_divider(this));
    layout->addSpacing(8);
    layout->addWidget(m_sign_in);
    layout->addSpacing(4);
    layout->addWidget(m_create_account);

    connect(m_sign_in, &QPushButton::clicked, this, &LoginDialog::start_sign_in);
    connect(m_create_account, &QPushButton::clicked, this, &LoginDialog::open_register);

    restyle();
    retranslate();
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) { restyle(dark); });
    connect(lc::locale_changed(), &lc::LocaleChanged::changed, this, &LoginDialog::retranslate);
    m_email->setFocus();
}

// A sign-in still running when the dialog goes finishes on its own; its answer has
// nobody left to tell and is dropped.
LoginDialog::~LoginDialog() = default;

void LoginDialog::reject()
{
    if (m_signing_in)
        return;
    QDialog::reject();
}

void LoginDialog::restyle(std::optional<bool> is_dark)
{
    const theme::Palette &c = theme::colors_for(is_dark.value_or(theme::resolve_is_dark()));
    setStyleSheet(auth_form::dialog_qss(objectName(), c));
}

void LoginDialog::retranslate()
{
    setWindowTitle(lc::tr(strings::AUTH_SIGNIN_ACTION));
    m_title->setText(lc::tr(strings::AUTH_SIGNIN_HEADING));
    m_subtitle->setText(lc::tr(strings::AUTH_SIGNIN_SUBHEADING));
    m_email->setPlaceholderText(lc::tr(strings::AUTH_EMAIL_PLACEHOLDER));
    m_password->setPlaceholderText(lc::tr(strings::AUTH_PASSWORD_PLACEHOLDER));
    show_sign_in_state();
    m_create_account->setText(lc::tr(strings::AUTH_CREATE_ACCOUNT_LINK));
}

void LoginDialog::start_sign_in()
{
    if (m_signing_in)
        return;
    // The address loses stray blanks; the password is sent exactly as typed. Neither
    // is checked here: the backend's answer decides.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    m_error->hide();
    set_busy(true);
    async::run(
        this, [email, password] { return auth::sign_in(email, password); },
        [this](const User &user) { on_sign_in_succeeded(user); },
        [this](const std::exception_ptr &error) { on_sign_in_failed(async::message(error)); });
}

void LoginDialog::set_busy(bool busy)
{
    m_signing_in = busy;
    // An account created meanwhile would race the sign-in for the stored session.
    m_create_account->setEnabled(!busy);
    show_sign_in_state();
}

void LoginDialog::show_sign_in_state()
{
    busy_button::show(m_sign_in, m_signing_in, lc::tr(strings::AUTH_SIGNING_IN), lc::tr(strings::AUTH_SIGNIN_ACTION));
}

void LoginDialog::on_sign_in_succeeded(const User &user)
{
    set_busy(false);
    Q_EMIT login_succeeded(user);
    accept();
}

void LoginDialog::on_sign_in_failed(const QString &message)
{
    set_busy(false);
    m_error->setText(message);
    m_error->show();
}

void LoginDialog::open_register()
{
    RegisterDialog dialog(this);
    std::optional<User> created;
    connect(&dialog, &RegisterDialog::register_succeeded, this, [&created](const User &user) { created = user; });
    if (dialog.exec() == QDialog::Accepted && created) {
        Q_EMIT login_succeeded(*created);
        accept();
    }
}
