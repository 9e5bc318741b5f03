/*
 * Builds a small card with a line of text, an endless progress bar and a hidden Close button, and
 * can switch it from starting to a problem message. m_starting steers the ways out: while it is
 * true reject() does nothing, yet closeEvent() still ends the dialog as rejected. show_problem()
 * clears it, and from then on QDialog's normal handling applies.
 */
#include "dialogs/local_backend_dialog.h"

#include "dialogs/card_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/form_styles.h"
#include "widgets/buttons.h"
#include "widgets/dialog_title_bar.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

LocalBackendDialog::LocalBackendDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LocalBackendDialog"));
    const QString title = locale_service::tr(strings::APP_NAME);
    setWindowTitle(title);
    QFrame *card = card_dialog::make_card(this, WIDTH, QStringLiteral("LocalBackendCard"));

    const card_dialog::TitledColumn column = card_dialog::titled_column(this, card, title);
    auto *card_layout = column.layout;

    QVBoxLayout *content = card_dialog::padded_content(card_layout, 20);

    m_text = new QLabel(locale_service::tr(strings::LOCALBASE_STARTING), card);
    m_text->setObjectName(QStringLiteral("LocalBackendText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse); // commands to copy
    content->addWidget(m_text);

    m_busy = new QProgressBar(card);
    m_busy->setObjectName(QStringLiteral("LocalBackendBusy"));
    // An equal minimum and maximum make Qt draw a moving busy indicator instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(6);
    content->addWidget(m_busy);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_close = new Md3FilledButton(locale_service::tr(strings::DIALOG_BTN_CLOSE), card);
    m_close->setObjectName(QStringLiteral("LocalBackendCloseButton"));
    m_close->hide();
    connect(m_close, &QPushButton::clicked, this, &LocalBackendDialog::reject);
    row->addWidget(m_close);
    content->addLayout(row);
    card_dialog::keep_height_for_width(this);
}

LocalBackendDialog::~LocalBackendDialog() = default;

void LocalBackendDialog::show_problem(const QString &text)
{
    // Has to be cleared for the Close button to work: it is wired to reject(), which returns
    // without effect while this is true.
    m_starting = false;
    m_text->setText(text);
    m_busy->hide();
    m_close->show();
    m_close->setDefault(true);
    m_close->setFocus();
    // Run again because the text and the visible widgets have changed since the constructor's
    // call.
    card_dialog::keep_height_for_width(this);
}

void LocalBackendDialog::reject()
{
    if (!m_starting)
        QDialog::reject();
}

void LocalBackendDialog::closeEvent(QCloseEvent *event)
{
    // A person closing the window wants out, not an unclosable window.
    if (m_starting) {
        event->accept();
        // Goes to done() directly, since QDialog::closeEvent() closes a visible dialog through
        // reject(), which is blocked while starting.
        QDialog::done(QDialog::Rejected);
        return;
    }
    QDialog::closeEvent(event);
}
