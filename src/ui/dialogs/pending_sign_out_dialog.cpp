/*
 * Puts a question with three stacked buttons before sign-out and reports the answer as a Choice.
 * The keep and discard buttons go through choose(), which stores the answer and accepts; Cancel
 * and Escape reject and leave m_choice at its initial Cancel. ask() wraps this up: it builds the
 * dialog on the stack, runs it and reads the stored choice, not the result code of the run.
 */
#include "dialogs/pending_sign_out_dialog.h"

#include "dialogs/card_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/buttons.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

// The plain text format stops QLabel from guessing that a translated text is markup. The label
// belongs to `parent`.
QLabel *make_text(const QString &text, const char *object_name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

PendingSignOutDialog::PendingSignOutDialog(int waiting, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PendingSignOutDialog"));
    // The action's own name: short enough for the title bar in every language.
    const QString title = ls::tr(strings::MENU_SIGN_OUT);
    setWindowTitle(title);
    QFrame *card = card_dialog::make_card(this, WIDTH, QStringLiteral("PendingSignOutCard"));
    const card_dialog::TitledColumn column = card_dialog::titled_column(this, card, title);
    QVBoxLayout *content = card_dialog::padded_content(column.layout, 8);

    // The number is turned into text by the current locale, so its digits and separators suit the
    // reader.
    m_message = make_text(
        ls::tr(strings::SIGN_OUT_PENDING_MSG, {{QStringLiteral("count"), ls::current_qlocale().toString(waiting)}}),
        "PendingSignOutText", card);
    content->addWidget(m_message);
    m_detail = make_text(ls::tr(strings::SIGN_OUT_PENDING_DETAIL), "PendingSignOutDetail", card);
    content->addWidget(m_detail);
    content->addSpacing(12);

    // Three long choices do not fit one row in every language: they stand one under the
    // other, as wide as the card, the safe one last.
    m_keep = new Md3FilledButton(ls::tr(strings::SIGN_OUT_KEEP), card);
    m_keep->setObjectName(QStringLiteral("SignOutKeepButton"));
    m_discard = new Md3TextButton(ls::tr(strings::SIGN_OUT_DISCARD), card);
    m_discard->setObjectName(QStringLiteral("SignOutDiscardButton"));
    m_discard->setProperty("destructive", true);
    theme::repolish(m_discard); // the property's rule needs a new polish
    m_cancel = new Md3TextButton(ls::tr(strings::DIALOG_BTN_CANCEL), card);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    for (QPushButton *button : {static_cast<QPushButton *>(m_keep), static_cast<QPushButton *>(m_discard),
                                static_cast<QPushButton *>(m_cancel)}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Push buttons in a dialog are auto-default in Qt, which lets the focused one take over as
        // the default. Switching that off keeps the role with Cancel, set after the loop.
        button->setAutoDefault(false);
        content->addWidget(button);
    }
    m_cancel->setDefault(true);

    connect(m_keep, &QPushButton::clicked, this, [this] { choose(Choice::KeepForNextSignIn); });
    connect(m_discard, &QPushButton::clicked, this, [this] { choose(Choice::DiscardAndSignOut); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    card_dialog::keep_height_for_width(this);
    // With the focus here as well, pressing Space on the freshly opened dialog also means staying
    // signed in.
    m_cancel->setFocus();
}

PendingSignOutDialog::~PendingSignOutDialog() = default;

void PendingSignOutDialog::choose(Choice choice)
{
    // Stored before accept(), which ends the run; ask() reads the choice right after it.
    m_choice = choice;
    accept();
}

// An empty `run` falls back to exec(). A runner's return value is ignored: it has to click a
// button to give an answer, and one that returns without doing so yields Cancel.
PendingSignOutDialog::Choice PendingSignOutDialog::ask(QWidget *parent, int waiting, const DialogRunner &run)
{
    PendingSignOutDialog dialog(waiting, parent);
    if (run)
        run(dialog);
    else
        dialog.exec();
    return dialog.choice();
}
