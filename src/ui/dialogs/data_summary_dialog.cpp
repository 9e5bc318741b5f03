#include "dialogs/data_summary_dialog.h"

#include "dialogs/card_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/dialog_buttons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Text from a file read in its own direction: a mark of that direction at its end keeps
// trailing punctuation ("Matrices (part 1)") with the text in a window of the other direction.
QString with_own_direction(const QString &text)
{
    return text + (text.isRightToLeft() ? QChar(0x200F) : QChar(0x200E));
}

QLabel *plain_label(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

DataSummaryDialog::DataSummaryDialog(const QString &title, const QList<Row> &rows, const QString &count_heading,
                                     QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DataSummaryDialog"));
    setWindowTitle(title);
    QFrame *card = card_dialog::make_card(this, WIDTH, QStringLiteral("DataSummaryCard"));
    const card_dialog::TitledColumn column = card_dialog::titled_column(this, card, title);
    // A long import scrolls; the buttons stay.
    const card_dialog::ScrollingBody body = card_dialog::scrolling_body(this, column.layout);

    m_plain_intro = locale_service::tr(strings::DATA_ADD_INTRO);
    m_intro = plain_label(m_plain_intro, QStringLiteral("DataSummaryIntro"), card);
    m_intro->setWordWrap(true);
    body.content->addWidget(m_intro);
    body.content->addSpacing(8);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    int line = 0;
    if (!count_heading.isEmpty()) {
        grid->addWidget(plain_label(count_heading, QStringLiteral("DataSummaryCountHeading"), card), line++, 1,
                        Qt::AlignTrailing);
    }
    for (const Row &row : rows) {
        QLabel *label = plain_label(with_own_direction(row.label), QStringLiteral("DataSummaryLabel"), card);
        label->setWordWrap(true);
        grid->addWidget(label, line, 0);
        grid->addWidget(plain_label(locale_service::current_qlocale().toString(row.count),
                                    QStringLiteral("DataSummaryCount"), card),
                        line++, 1, Qt::AlignTrailing | Qt::AlignTop);
        QStringList shown = row.details.mid(0, FIRST_ITEMS);
        if (row.details.size() > FIRST_ITEMS)
            shown.append(QStringLiteral("…"));
        for (const QString &detail : std::as_const(shown)) {
            QLabel *item = plain_label(with_own_direction(detail), QStringLiteral("DataSummaryDetail"), card);
            item->setIndent(12);
            grid->addWidget(item, line++, 0, 1, 2);
        }
    }
    body.content->addLayout(grid);
    m_content = body.content;

    const dialog_buttons::Row buttons = dialog_buttons::make_row(QStringLiteral("DataSummaryConfirm"), card);
    m_cancel = buttons.cancel;
    m_confirm = buttons.confirm;
    m_cancel->setText(locale_service::tr(strings::DIALOG_BTN_CANCEL));
    m_confirm->setText(locale_service::tr(strings::DATA_ADD_BUTTON));
    // Nothing is added by pressing Return by accident.
    m_confirm->setDefault(false);
    m_confirm->setAutoDefault(false);
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    body.footer->addSpacing(16);
    body.footer->addWidget(buttons.box);
    m_cancel->setFocus();
}

DataSummaryDialog::~DataSummaryDialog() = default;

void DataSummaryDialog::offer_replace(const QString &text, const QString &replacing_intro, bool checked)
{
    m_replacing_intro = replacing_intro;
    if (!m_replace) {
        m_replace = new QCheckBox(m_content->parentWidget());
        m_replace->setObjectName(QStringLiteral("DataSummaryReplace"));
        m_content->addSpacing(12);
        m_content->addWidget(m_replace);
        connect(m_replace, &QCheckBox::toggled, this,
                [this](bool replacing) { m_intro->setText(replacing ? m_replacing_intro : m_plain_intro); });
    }
    m_replace->setText(text); // a check box shows its text as plain text
    m_replace->setChecked(checked);
    m_intro->setText(checked ? m_replacing_intro : m_plain_intro);
}

bool DataSummaryDialog::replace_chosen() const
{
    return m_replace && m_replace->isChecked();
}
