#include "dialogs/register_dialog.h"

#include "async/async_task.h"
#include "auth/auth.h"
#include "dialogs/auth_form.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/busy_button.h"
#include "widgets/buttons.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace lc = locale_service;

namespace register_dialog {

namespace {

QString web_address_from_env(const char *variable, const char *fallback)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!value.isEmpty() && url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        return url.toString(QUrl::FullyEncoded);
    return QLatin1String(fallback);
}

} // namespace

QString terms_url()
{
    return web_address_from_env("TRAILWRIGHT_TERMS_URL", DEFAULT_TERMS_URL);
}

QString privacy_url()
{
    return web_address_from_env("TRAILWRIGHT_PRIVACY_URL", DEFAULT_PRIVACY_URL);
}

std::optional<const char *> first_broken_rule(const QString &name, const QString &email, const QString &password,
                                              bool agreed)
{
    if (name.isEmpty())
        return strings::AUTH_ERR_NAME_REQUIRED;
    if (email.isEmpty())
        return strings::AUTH_ERR_EMAIL_REQUIRED;
    // Characters as a person counts them: an emoji is one, not two UTF-16 units.
    if (password.toUcs4().size() < 6)
        return strings::AUTH_ERR_PASSWORD_TOO_SHORT;
    if (!agreed)
        return strings::AUTH_ERR_MUST_AGREE;
    return std::nullopt;
}

} // namespace register_dialog

RegisterDialog::RegisterDialog(QWidget *parent)
    : QDialog(parent), m_title(auth_form::make_title(this)), m_subtitle(auth_form::make_subtitle(this)),
      m_name(auth_form::make_field(QStringLiteral("RegisterName"), false, this)),
      m_email(auth_form::make_field(QStringLiteral("RegisterEmail"), false, this)),
      m_password(auth_form::make_field(QStringLiteral("RegisterPassword"), true, this)), m_agree(new QCheckBox(this)),
      m_agreement(new QLabel(this)), m_error(auth_form::make_error_label(this)),
      m_create(new Md3FilledButton(QString(), this)), m_sign_in_link(new Md3TextButton(QString(), this))
{
    setObjectName(QStringLiteral("RegisterDialog"));
    setModal(true);
    setFixedWidth(auth_form::DIALOG_WIDTH);

    m_agree->setObjectName(QStringLiteral("AgreeCheck"));
    m_agree->setCursor(Qt::PointingHandCursor);
    m_agreement->setObjectName(QStringLiteral("AgreementLabel"));
    m_agreement->setTextFormat(Qt::RichText);
    m_agreement->setWordWrap(true);
    // Links open in the browser through us, never inside the label.
    m_agreement->setOpenExternalLinks(false);
    m_agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_agreement, &QLabel::linkActivated, this,
            [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });

    m_create->setObjectName(QStringLiteral("CreateAccountButton"));
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setDefault(true);
    m_sign_in_link->setObjectName(QStringLiteral("SignInLink"));
    m_sign_in_link->setCursor(Qt::PointingHandCursor);
    m_sign_in_link->setAutoDefault(false);

    auto *agreement_row = new QHBoxLayout;
    agreement_row->setContentsMargins(0, 0, 0, 0);
    agreement_row->setSpacing(8);
    agreement_row->addWidget(m_agree, 0, Qt::AlignTop);
    agreement_row->addWidget(m_agreement, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addLayout(auth_form::make_brand_row());
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addSpacing(24);
    layout->addWidget(m_name);
    layout->addSpacing(12);
    layout->addWidget(m_email);
    layout->addSpacing(12);
    layout->addWidget(m_password);
    layout->addSpacing(12);
    layout->addLayout(agreement_row);
    layout->addSpacing(8);
    layout->addWidget(m_error);
    layout->addSpacing(8);
    layout->addWidget(m_create);
    layout->addSpacing(4);
    layout->addWidget(m_sign_in_link);

    connect(m_create, &QPushButton::clicked, this, &RegisterDialog::create_account);
    connect(m_sign_in_link, &QPushButton::clicked, this, &QDialog::reject);

    restyle();
    retranslate();
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) { restyle(dark); });
    connect(lc::locale_changed(), &lc::LocaleChanged::changed, this, &RegisterDialog::retranslate);
    m_name->setFocus();
}

// An account creation still running when the dialog goes finishes on its own; its
// answer is dropped.
RegisterDialog::~RegisterDialog() = default;

void RegisterDialog::reject()
{
    if (m_creating)
        return;
    QDialog::reject();
}

void RegisterDialog::restyle(std::optional<bool> is_dark)
{
    const bool dark = is_dark.value_or(theme::resolve_is_dark());
    const theme::Palette &c = theme::colors_for(dark);
    setStyleSheet(auth_form::dialog_qss(objectName(), c) +
                  QStringLiteral("QLabel#AgreementLabel { color: %1; background: transparent; "
                                 "font-size: %2px; }\n")
                      .arg(c.on_surface_variant)
                      .arg(theme::TS_BODY_SMALL));
    // The links carry their colour inline, so they are rebuilt with the new palette.
    set_agreement_text(dark);
}

void RegisterDialog::set_agreement_text(bool is_dark)
{
    const QString link_color = theme::colors_for(is_dark).primary;
    const auto anchor = [&link_color](const QString &url, const char *key) {
        return QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
            .arg(url.toHtmlEscaped(), link_color, lc::tr(key).toHtmlEscaped());
    };
    const QVariantHash links{
        {QStringLiteral("terms_link"), anchor(register_dialog::terms_url(), strings::AUTH_TERMS_OF_SERVICE)},
        {QStringLiteral("privacy_link"), anchor(register_dialog::privacy_url(), strings::AUTH_PRIVACY_POLICY)}};
    // The sentence around the links is text, not markup: escape it before the anchors go in.
    const QString sentence = lc::tr(strings::AUTH_AGREE_TERMS_TEMPLATE).toHtmlEscaped();
    QString html;
    if (!lc::format_named(sentence, links, &html))
        html = sentence;
    m_agreement->setText(html);
}

void RegisterDialog::retranslate()
{
    setWindowTitle(lc::tr(strings::AUTH_CREATE_ACCOUNT_ACTION));
    m_title->setText(lc::tr(strings::AUTH_REGISTER_HEADING));
    m_subtitle->setText(lc::tr(strings::AUTH_REGISTER_SUBHEADING));
    m_name->setPlaceholderText(lc::tr(strings::AUTH_NAME_PLACEHOLDER));
    m_email->setPlaceholderText(lc::tr(strings::AUTH_EMAIL_PLACEHOLDER));
    m_password->setPlaceholderText(lc::tr(strings::AUTH_PASSWORD_PLACEHOLDER));
    show_create_state();
    m_sign_in_link->setText(lc::tr(strings::AUTH_SIGNIN_LINK));
    set_agreement_text(theme::resolve_is_dark());
}

void RegisterDialog::show_message(const QString &text)
{
    m_error->setText(text);
    m_error->show();
}

void RegisterDialog::create_account()
{
    if (m_creating)
        return;
    const QString name = m_name->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    m_error->hide();

    if (const auto broken = register_dialog::first_broken_rule(name, email, password, m_agree->isChecked())) {
        show_message(lc::tr(*broken));
        return;
    }

    set_busy(true);
    async::run(
        this, [email, password, name] { return auth::sign_up(email, password, name); },
        [this](const std::optional<User> &user) { on_created(user); },
        [this](const std::exception_ptr &error) {
            set_busy(false);
            show_message(async::message(error));
        });
}

void RegisterDialog::on_created(const std::optional<User> &user)
{
    set_busy(false);
    if (!user) {
        show_message(lc::tr(strings::AUTH_REGISTER_CHECK_EMAIL));
        return;
    }
    Q_EMIT register_succeeded(*user);
    accept();
}

void RegisterDialog::set_busy(bool busy)
{
    m_creating = busy;
    m_sign_in_link->setEnabled(!busy);
    show_create_state();
}

void RegisterDialog::show_create_state()
{
    busy_button::show(m_create, m_creating, lc::tr(strings::AUTH_CREATING_ACCOUNT),
                      lc::tr(strings::AUTH_CREATE_ACCOUNT_ACTION));
}
