/*
 * Gathers name, address, password and consent, checks them locally and hands acceptable input on
 * by signal. submit() asks first_broken_rule() for the first failing rule and shows its message,
 * or goes busy and emits sign_up_requested; finish_sign_up() takes the answer. The agreement
 * sentence is rich text whose link colour depends on the theme and whose words depend on the
 * language, so restyle() and retranslate() both rebuild it through set_agreement_text(). Its link
 * targets come from the environment when that holds a usable address, else from built-in defaults.
 */
#include "dialogs/register_dialog.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/buttons.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QUrl>

namespace lc = locale_service;

namespace register_dialog {

namespace {

// Accepts the variable's value only when it parses strictly, names a host and has the scheme http
// or https, in upper or lower case. An unset variable reads as empty and gives the fallback, and
// so does a value without a scheme or one with file: in front. An accepted address is returned
// percent-encoded, ready to be put into a link.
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

bool looks_like_email(const QString &email)
{
    // Only what any address has: one "@" with text before it and a dotted domain after
    // it, no blanks. The server has the final word.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    // indexOf() gives -1 without an "@" and 0 when nothing stands before it, so one comparison
    // drops both. A different last index means there is a second "@".
    if (at <= 0 || at != email.lastIndexOf(QLatin1Char('@')))
        return false;
    const QStringView domain = QStringView(email).mid(at + 1);
    const qsizetype dot = domain.lastIndexOf(QLatin1Char('.'));
    // The last dot needs text on both sides. For the domain "x.yz" dot is 1 and the size 4, so 1 <
    // 3 passes; "x." gives dot 1 against a limit of 1 and ".yz" gives dot 0, so both fail.
    return dot > 0 && dot < domain.size() - 1 && !email.contains(QRegularExpression(QStringLiteral("\\s")));
}

// The order of the checks decides which message appears: with everything left empty, only the
// missing name is reported. The result is a message key that the caller still has to translate.
std::optional<const char *> first_broken_rule(const QString &name, const QString &email, const QString &password,
                                              bool agreed)
{
    if (name.isEmpty())
        return strings::AUTH_ERR_NAME_REQUIRED;
    if (email.isEmpty())
        return strings::AUTH_ERR_EMAIL_REQUIRED;
    if (!looks_like_email(email))
        return strings::AUTH_ERR_EMAIL_INVALID;
    // Characters as a person counts them: an emoji is one, not two UTF-16 units.
    if (password.toUcs4().size() < 6)
        return strings::AUTH_ERR_PASSWORD_TOO_SHORT;
    if (!agreed)
        return strings::AUTH_ERR_MUST_AGREE;
    return std::nullopt;
}

} // namespace register_dialog

RegisterDialog::RegisterDialog(QWidget *parent)
    : AuthDialog(QStringLiteral("RegisterDialog"),
                 {strings::AUTH_CREATE_ACCOUNT_ACTION, strings::AUTH_CREATING_ACCOUNT, strings::AUTH_REGISTER_HEADING,
                  strings::AUTH_REGISTER_SUBHEADING, strings::AUTH_SIGNIN_LINK},
                 parent),
      m_name(auth_form::make_field(QStringLiteral("RegisterName"), false, this)),
      m_email(auth_form::make_field(QStringLiteral("RegisterEmail"), false, this)),
      m_password(auth_form::make_field(QStringLiteral("RegisterPassword"), true, this)), m_agree(new QCheckBox(this)),
      m_agreement(new QLabel(this))
{
    m_agree->setObjectName(QStringLiteral("AgreeCheck"));
    m_agree->setCursor(Qt::PointingHandCursor);
    m_agreement->setObjectName(QStringLiteral("AgreementLabel"));
    m_agreement->setTextFormat(Qt::RichText);
    m_agreement->setWordWrap(true);
    // Links open in the browser through us, never inside the label.
    m_agreement->setOpenExternalLinks(false);
    // With the keyboard flag a link can also be focused and opened without a mouse; both ways end
    // in linkActivated.
    m_agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_agreement, &QLabel::linkActivated, this,
            [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });

    auto *agreement_row = new QHBoxLayout;
    agreement_row->setContentsMargins(0, 0, 0, 0);
    agreement_row->setSpacing(8);
    agreement_row->addWidget(m_agree, 0, Qt::AlignTop);
    agreement_row->addWidget(m_agreement, 1);

    build_column({m_name, m_email, m_password, agreement_row}, QStringLiteral("CreateAccountButton"),
                 QStringLiteral("SignInLink"), false);
    follow_theme_and_language([this](std::optional<bool> dark) { restyle(dark); }, [this] { retranslate(); });
}

RegisterDialog::~RegisterDialog() = default;

void RegisterDialog::restyle(std::optional<bool> is_dark)
{
    // The links carry their colour inline, so they are rebuilt with the new palette.
    set_agreement_text(is_dark.value_or(theme::resolve_is_dark()));
}

void RegisterDialog::set_agreement_text(bool is_dark)
{
    const QString link_color = theme::colors_for(is_dark).primary;
    // Builds one link. The address and the translated words are escaped, so a quote or "&" in them
    // cannot break the markup around them. The single arg() call fills all three markers in one
    // pass; chained calls could take a "%20" inside the address for a marker.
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
    // If the template cannot be filled, the escaped sentence is shown as it stands, so the label
    // is not left empty.
    if (!lc::format_named(sentence, links, &html))
        html = sentence;
    m_agreement->setText(html);
    // The box beside the sentence is named by it, read without its links' markup.
    const QVariantHash plain{{QStringLiteral("terms_link"), lc::tr(strings::AUTH_TERMS_OF_SERVICE)},
                             {QStringLiteral("privacy_link"), lc::tr(strings::AUTH_PRIVACY_POLICY)}};
    QString spoken;
    // The unescaped template is fetched here, because an accessible name is plain text and would
    // otherwise contain entities such as "&amp;".
    const QString template_text = lc::tr(strings::AUTH_AGREE_TERMS_TEMPLATE);
    m_agree->setAccessibleName(lc::format_named(template_text, plain, &spoken) ? spoken : template_text);
}

void RegisterDialog::retranslate()
{
    m_name->setPlaceholderText(lc::tr(strings::AUTH_NAME_PLACEHOLDER));
    m_email->setPlaceholderText(lc::tr(strings::AUTH_EMAIL_PLACEHOLDER));
    m_password->setPlaceholderText(lc::tr(strings::AUTH_PASSWORD_PLACEHOLDER));
    // The placeholders are the fields' only labels; a screen reader reads them as names.
    for (QLineEdit *field : {m_name, m_email, m_password})
        field->setAccessibleName(field->placeholderText());
    set_agreement_text(theme::resolve_is_dark());
}

void RegisterDialog::submit()
{
    const QString name = m_name->text().trimmed();
    const QString email = m_email->text().trimmed();
    // Not trimmed, so blanks at either end belong to the password and count towards its six
    // characters.
    const QString password = m_password->text();
    // Cleared before the check, so a message from an earlier attempt does not stay up while the
    // new request runs.
    hide_message();

    if (const auto broken = register_dialog::first_broken_rule(name, email, password, m_agree->isChecked())) {
        show_message(lc::tr(*broken));
        return;
    }

    // Goes busy before the emit, because a directly connected slot may call finish_sign_up() at
    // once and its set_busy(false) must come last.
    set_busy(true);
    Q_EMIT sign_up_requested(email, password, name);
}

void RegisterDialog::follow_link()
{
    reject();
}

void RegisterDialog::finish_sign_up(const std::optional<User> &user)
{
    // Ended ahead of the branch, since without a user the dialog stays open and must take input
    // again.
    set_busy(false);
    if (!user) {
        show_message(lc::tr(strings::AUTH_REGISTER_CHECK_EMAIL));
        return;
    }
    // Emitted before accept(), so directly connected listeners have the user before the dialog
    // ends.
    Q_EMIT register_succeeded(*user);
    accept();
}
