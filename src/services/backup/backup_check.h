#pragma once

#include "backup/backup_file.h"

#include <QList>
#include <QString>

// What a restore would refuse in a backup: values outside the ranges every part of the
// app keeps (value_ranges.h), names and titles the dialogs would not accept, text the
// database cannot store. The writer checks the account before it writes a file, the
// reader a file before anything of it is written, so a file the app writes restores.
namespace backup {

struct Problem
{
    enum class Where { Topic, Step, Reminders };
    enum class What {
        EmptyName,    // a topic without a name
        EmptyTitle,   // a step without a title
        Estimate,     // minutes outside ESTIMATE_MIN..ESTIMATE_MAX
        Budget,       // a daily time outside BUDGET_MIN..BUDGET_MAX
        Time,         // a time of day that is not HH:MM
        Days,         // a weekday mask outside DAYS_MIN..DAYS_MAX
        Count,        // reminders a day outside REMINDER_COUNT_MIN..REMINDER_COUNT_MAX
        NulCharacter, // text holding U+0000
    };
    Where where = Where::Topic;
    int topic = 0; // 1-based, for Topic and Step
    QString topic_name;
    int step = 0; // 1-based, for Step
    What what = What::EmptyName;
    QString value; // the value refused, as text (empty for names and characters)

    friend bool operator==(const Problem &, const Problem &) = default;
};

// Every problem, in the order of the backup (topics and their steps, then the reminder
// settings).
QList<Problem> unrestorable(const Backup &backup);

// A backup (or an import) a restore would refuse; the problems in order.
class UnrestorableError : public std::runtime_error
{
public:
    explicit UnrestorableError(QList<Problem> problems);
    const QList<Problem> &problems() const { return m_problems; }

private:
    QList<Problem> m_problems;
};

} // namespace backup
