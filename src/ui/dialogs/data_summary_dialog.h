#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class Md3FilledButton;
class Md3TextButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QRadioButton;
class QVBoxLayout;

// Shows what a restore or a checklist import is about to add and asks before anything
// is written: a short note that the account only gains topics, then one row per kind
// (restore) or per topic (import) with its count (and a topic's sub-steps), a topic's
// first items under it. A file that reads as one topic or as a topic per section offers
// the two readings, the rows following the choice. Cancel is the default. Names and
// titles come from a file and show as plain text.
class DataSummaryDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataSummaryDialog)
public:
    static constexpr int WIDTH = 460;
    // The first items shown under a topic; more are marked "…".
    static constexpr int FIRST_ITEMS = 3;

    struct Row
    {
        QString label;
        int count = 0;
        QStringList details;   // shown under the label, at most FIRST_ITEMS of them
        int second_count = -1; // shown beside the count when the dialog has a second heading
    };

    // `count_heading`, when given, stands above the counts.
    DataSummaryDialog(const QString &title, const QList<Row> &rows, const QString &count_heading = {},
                      QWidget *parent = nullptr);
    ~DataSummaryDialog() override;

    // A second count column (the sub-steps of an import) under `heading`.
    void set_second_count_heading(const QString &heading);
    // The file also reads as `per_section`: the choice between `rows` (one topic) and it,
    // `split` chosen first.
    void offer_per_section(const QList<Row> &per_section, bool split);
    bool per_section_chosen() const;
    // A remark under the rows (estimates that were brought into range); none when empty.
    void set_note(const QString &note);

    Md3FilledButton *confirm_button() const { return m_confirm; }
    Md3TextButton *cancel_button() const { return m_cancel; }

    // Adds a check box under the counts ("DataSummaryReplace"), set as `checked`: what is
    // added may replace something of the account (`text` says what). While it is ticked
    // the note above says `replacing_intro` instead of "nothing is changed".
    void offer_replace(const QString &text, const QString &replacing_intro, bool checked);
    // Whether the replacement was offered and is chosen.
    bool replace_chosen() const;
    QCheckBox *replace_box() const { return m_replace; }

private:
    void show_rows(const QList<Row> &rows);

    QList<Row> m_rows;
    QList<Row> m_split_rows;
    QString m_count_heading;
    QString m_second_heading;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_content = nullptr;
    QWidget *m_choice = nullptr;
    QRadioButton *m_one_topic = nullptr;
    QRadioButton *m_per_section = nullptr;
    QWidget *m_table = nullptr;
    QLabel *m_note = nullptr;
    Md3TextButton *m_cancel;
    Md3FilledButton *m_confirm;
    QLabel *m_intro = nullptr;
    QString m_plain_intro;
    QString m_replacing_intro;
    QCheckBox *m_replace = nullptr;
};
