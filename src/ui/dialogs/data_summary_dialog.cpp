/*
 * Lists what is about to be added and collects the user's choices, without writing anything
 * itself. The constructor lays out intro, rows, note and buttons; the offer and set methods then
 * extend the open form. Whatever changes the rows goes through show_rows, which builds a new table
 * from the stored headings and the list it is given and swaps it for the old one. The caller reads
 * per_section_chosen and replace_chosen for the decisions.
 */
#include "dialogs/data_summary_dialog.h"

#include "dialogs/card_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"
#include "widgets/dialog_buttons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Text from a file read in its own direction: a mark of that direction at its end keeps
// trailing punctuation ("Matrices (part 1)") with the text in a window of the other direction.
QString with_own_direction(const QString &text)
{
    // The marks are U+200F for right-to-left and U+200E for left-to-right. Empty text, or text
    // without a strong letter such as "12", counts as left-to-right.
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

    // show_rows reads these members, so they must be set before the first call. That call appends
    // the table to the content, which is why the note, added afterwards, lies under it.
    m_card = card;
    m_content = body.content;
    m_rows = rows;
    m_count_heading = count_heading;
    show_rows(m_rows);
    m_note = plain_label(QString(), QStringLiteral("DataSummaryNote"), card);
    m_note->setWordWrap(true);
    m_note->hide();
    body.content->addWidget(m_note);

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

// Rebuilds the reading on display, so it may be called before or after offer_per_section. An empty
// heading takes the second column away again.
void DataSummaryDialog::set_second_count_heading(const QString &heading)
{
    m_second_heading = heading;
    show_rows(per_section_chosen() ? m_split_rows : m_rows);
}

// May be called again: the buttons are made once, and later calls replace the list and the choice.
void DataSummaryDialog::offer_per_section(const QList<Row> &per_section, bool split)
{
    m_split_rows = per_section;
    if (!m_choice) {
        m_choice = new QWidget(m_card);
        m_choice->setObjectName(QStringLiteral("DataSummaryChoice"));
        auto *layout = new QHBoxLayout(m_choice);
        layout->setContentsMargins(0, 0, 0, 8);
        m_one_topic = new QRadioButton(locale_service::tr(strings::DATA_IMPORT_ONE_TOPIC), m_choice);
        m_one_topic->setObjectName(QStringLiteral("DataSummaryOneTopic"));
        m_per_section = new QRadioButton(locale_service::tr(strings::DATA_IMPORT_PER_SECTION), m_choice);
        m_per_section->setObjectName(QStringLiteral("DataSummaryPerSection"));
        layout->addWidget(m_one_topic);
        layout->addWidget(m_per_section);
        layout->addStretch(1);
        // Above the rows, below the intro and its space.
        m_content->insertWidget(m_content->indexOf(m_table), m_choice);
        // Radio buttons with the same parent exclude each other, so choosing the other one toggles
        // this one off and a single connection covers both ways. The lambda reads the lists when
        // it runs, so it sees later changes to them.
        connect(m_per_section, &QRadioButton::toggled, this,
                [this](bool chosen) { show_rows(chosen ? m_split_rows : m_rows); });
    }
    (split ? m_per_section : m_one_topic)->setChecked(true);
    // setChecked emits nothing when the state stays the same, as on a first call with `split`
    // false. The rows are therefore shown here as well.
    show_rows(split ? m_split_rows : m_rows);
}

bool DataSummaryDialog::per_section_chosen() const
{
    return m_per_section && m_per_section->isChecked();
}

void DataSummaryDialog::set_note(const QString &note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

// `line` is the next free grid row. With a count heading and a first entry of five details, the
// heading takes row 0, the label and counts row 1, three details rows 2 to 4 and the "…" row 5;
// the next entry starts at 6.
void DataSummaryDialog::show_rows(const QList<Row> &rows)
{
    auto *table = new QWidget(m_card);
    table->setObjectName(QStringLiteral("DataSummaryRows"));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    // The label column takes the spare width, which keeps the counts at the trailing edge.
    grid->setColumnStretch(0, 1);
    const bool second = !m_second_heading.isEmpty();
    const int columns = second ? 3 : 2;
    int line = 0;
    if (!m_count_heading.isEmpty()) {
        grid->addWidget(plain_label(m_count_heading, QStringLiteral("DataSummaryCountHeading"), table), line, 1,
                        Qt::AlignTrailing);
        if (second) {
            grid->addWidget(plain_label(m_second_heading, QStringLiteral("DataSummarySecondHeading"), table), line, 2,
                            Qt::AlignTrailing);
        }
        ++line;
    }
    const QLocale locale = locale_service::current_qlocale();
    for (const Row &row : rows) {
        QLabel *label = plain_label(with_own_direction(row.label), QStringLiteral("DataSummaryLabel"), table);
        label->setWordWrap(true);
        grid->addWidget(label, line, 0);
        grid->addWidget(plain_label(locale.toString(row.count), QStringLiteral("DataSummaryCount"), table), line, 1,
                        Qt::AlignTrailing | Qt::AlignTop);
        if (second) {
            // A row that never set its second count holds -1 and shows as 0.
            grid->addWidget(plain_label(locale.toString(std::max(row.second_count, 0)),
                                        QStringLiteral("DataSummarySecondCount"), table),
                            line, 2, Qt::AlignTrailing | Qt::AlignTop);
        }
        ++line;
        QStringList shown = row.details.mid(0, FIRST_ITEMS);
        if (row.details.size() > FIRST_ITEMS)
            shown.append(QStringLiteral("…"));
        for (const QString &detail : std::as_const(shown)) {
            QLabel *item = plain_label(with_own_direction(detail), QStringLiteral("DataSummaryDetail"), table);
            item->setIndent(12);
            // Details span all the columns, so long ones can run on below the counts.
            grid->addWidget(item, line++, 0, 1, columns);
        }
    }
    // Replacing in place keeps the table between whatever stands above and below it. The old one
    // can go at once, even during a radio button's signal, because the buttons are not its
    // children.
    if (m_table) {
        m_content->replaceWidget(m_table, table);
        delete m_table;
    } else {
        m_content->addWidget(table);
    }
    m_table = table;
}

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
    // Sets the intro directly, since toggled stays silent when the box already had this state, for
    // example on a second call with another intro.
    m_intro->setText(checked ? m_replacing_intro : m_plain_intro);
}

// The box does not exist until offer_replace makes it; before that the answer is false.
bool DataSummaryDialog::replace_chosen() const
{
    return m_replace && m_replace->isChecked();
}
