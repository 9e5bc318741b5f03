/*
 * Provides the widgets and the shared behaviour of the sign-in and account dialogs. A derived
 * dialog calls build_column first and follow_theme_and_language after it, because translating
 * writes to the labels and buttons that build_column creates. A click on the primary button
 * reaches the derived submit unless m_busy is set. That flag also blocks reject and picks the
 * primary button's text, and set_busy or show_failure changes it as the request starts and ends.
 */
#include "dialogs/auth_dialog.h"

#include "locale_service.h"
#include "widgets/busy_button.h"
#include "widgets/buttons.h"
#include "widgets/logo_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace auth_form {

namespace {

QLabel *make_centred_label(const char *object_name, int pixel_size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Works on a copy of the label's font and changes only its size, so family and weight stay as
    // they were.
    QFont f = label->font();
    f.setPixelSize(pixel_size);
    label->setFont(f);
    return label;
}

} // namespace

QHBoxLayout *make_brand_row()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // Created without a parent: the dialog takes ownership once the row is added to its installed
    // column layout.
    row->addWidget(new LogoWidget(LOGO_SIZE));
    row->addStretch(1);
    return row;
}

QLabel *make_title(QWidget *parent)
{
    return make_centred_label("AuthTitle", theme::TS_HEADLINE_SMALL, parent);
}

QLabel *make_subtitle(QWidget *parent)
{
    return make_centred_label("AuthSubtitle", theme::TS_BODY_SMALL, parent);
}

QLineEdit *make_field(const QString &object_name, bool masked, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(object_name);
    // A dynamic property lets one style sheet rule match every such field, whatever its object
    // name.
    field->setProperty("authField", true);
    field->setFixedHeight(FIELD_HEIGHT);
    if (masked)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

QLabel *make_error_label(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("AuthError"));
    // Refusals come from the server: never let them render as HTML.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A hidden widget takes no room in a layout, so the label adds no height until show_message
    // reveals it.
    label->hide();
    return label;
}

QFrame *make_divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("AuthDivider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    return line;
}

} // namespace auth_form

// Copying the texts copies only the key pointers. The keys must outlive the dialog, because they
// are read again on each language change.
AuthDialog::AuthDialog(const QString &object_name, const auth_form::Texts &texts, QWidget *parent)
    : QDialog(parent), m_texts(texts)
{
    setObjectName(object_name);
    setModal(true);
    setFixedWidth(auth_form::DIALOG_WIDTH);
}

// A request still running when the dialog goes finishes on its own; its answer has
// nobody left to tell and is dropped.
AuthDialog::~AuthDialog() = default;

QAbstractButton *AuthDialog::primary_button() const
{
    return m_primary;
}

QAbstractButton *AuthDialog::link_button() const
{
    return m_link;
}

void AuthDialog::reject()
{
    // QDialog routes both Escape and the window's close button through reject, so returning early
    // keeps the dialog open for either.
    if (m_busy)
        return;
    QDialog::reject();
}

void AuthDialog::show_failure(const QString &message)
{
    // Leaves the busy state first, so the buttons are usable again by the time the message
    // appears.
    set_busy(false);
    show_message(message);
}

void AuthDialog::build_column(std::initializer_list<QObject *> fields, const QString &primary_name,
                              const QString &link_name, bool divider)
{
    m_title = auth_form::make_title(this);
    m_subtitle = auth_form::make_subtitle(this);
    m_error = auth_form::make_error_label(this);
    m_primary = new Md3FilledButton(QString(), this);
    m_primary->setObjectName(primary_name);
    m_primary->setCursor(Qt::PointingHandCursor);
    m_primary->setDefault(true);
    m_link = new Md3TextButton(QString(), this);
    m_link->setObjectName(link_name);
    m_link->setCursor(Qt::PointingHandCursor);
    // Only the primary button answers Return, wherever the focus is.
    m_link->setAutoDefault(false);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->setContentsMargins(32, 32, 32, 32);
    column->addLayout(auth_form::make_brand_row());
    column->addSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addSpacing(24);
    bool first = true;
    // The list is typed as QObject because widgets and layouts share no nearer base, and the casts
    // below tell them apart. The gap goes before each entry except the first: three fields get 24
    // px above the first, then 12 px between neighbours.
    for (QObject *field : fields) {
        if (!first)
            column->addSpacing(12);
        if (auto *widget = qobject_cast<QWidget *>(field)) {
            column->addWidget(widget);
            if (first)
                widget->setFocus();
        } else if (auto *layout = qobject_cast<QLayout *>(field)) {
            column->addLayout(layout);
        }
        first = false;
    }
    column->addSpacing(8);
    column->addWidget(m_error);
    column->addSpacing(8);
    if (divider) {
        column->addWidget(auth_form::make_divider(this));
        column->addSpacing(8);
    }
    column->addWidget(m_primary);
    column->addSpacing(4);
    column->addWidget(m_link);

    // set_busy itself disables only the link, so this check is what keeps a second click from
    // starting another request.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_link, &QPushButton::clicked, this, &AuthDialog::follow_link);
}

void AuthDialog::follow_theme_and_language(const std::function<void(std::optional<bool>)> &restyle,
                                           const std::function<void()> &retranslate)
{
    // Calling an empty std::function throws, hence the test. The first call passes nullopt because
    // no theme change has reported dark or light yet; later calls carry the reported value.
    if (restyle) {
        restyle(std::nullopt);
        connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [restyle](bool dark) { restyle(dark); });
    }
    retranslate_shared();
    retranslate();
    // The function is captured by value, since the reference parameter may be gone when the
    // language changes. With the dialog as context, the connection ends when the dialog is
    // destroyed.
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this, retranslate] {
        retranslate_shared();
        retranslate();
    });
}

void AuthDialog::retranslate_shared()
{
    setWindowTitle(locale_service::tr(m_texts.action));
    m_title->setText(locale_service::tr(m_texts.heading));
    m_subtitle->setText(locale_service::tr(m_texts.subheading));
    // The primary button's text goes through the busy state rather than a plain setText, so a
    // language change during a request keeps the progress text, now translated.
    show_busy_state();
    m_link->setText(locale_service::tr(m_texts.link));
}

void AuthDialog::set_busy(bool busy)
{
    // Stored before show_busy_state runs, which reads the flag to choose the button's face.
    m_busy = busy;
    // Moving to the other dialog meanwhile would race the request for the stored session.
    m_link->setEnabled(!busy);
    show_busy_state();
}

void AuthDialog::show_busy_state()
{
    // Both texts are looked up on each call, so the button follows the current language whether it
    // is busy or idle.
    busy_button::show(m_primary, m_busy, locale_service::tr(m_texts.busy), locale_service::tr(m_texts.action));
}

void AuthDialog::show_message(const QString &text)
{
    // Replaces any earlier message, so only the latest one is shown.
    m_error->setText(text);
    m_error->show();
}

void AuthDialog::hide_message()
{
    // Only hides the label; its text stays until the next show_message overwrites it.
    m_error->hide();
}
