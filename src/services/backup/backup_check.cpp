/*
 * Walks through a backup and gathers the values a restore would refuse into one list, instead of
 * stopping at the first. A single Checker does the walk: it remembers the place it is at, and each
 * finding copies that place, so the place has to be set before a check can report. Topics come
 * first, each followed by its steps, then the reminder settings if the backup has them.
 * UnrestorableError carries such a list as an exception, with a one-line text about the first
 * entry.
 */
#include "backup/backup_check.h"

#include "value_ranges.h"

namespace backup {

namespace {

namespace vr = value_ranges;

// A QString can hold U+0000 in the middle of its text, so the whole string is searched. An empty
// or null string has none, which is why a missing category can be passed as QString().
bool has_nul(const QString &text)
{
    return text.contains(QChar(0));
}

// A name made only of spaces, tabs or line breaks counts as empty too.
bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

class Checker
{
public:
    explicit Checker(QList<Problem> &problems) : m_problems(problems) {}

    void topic(const TopicBackup &entry, int number)
    {
        const Topic &t = entry.topic;
        m_place = {Problem::Where::Topic, number, t.name, 0};
        if (blank(t.name))
            add(Problem::What::EmptyName);
        // The four texts share one problem, so a topic with the character in both name and color
        // is listed once for it.
        if (has_nul(t.name) || has_nul(t.description) || has_nul(t.color) || has_nul(t.category.value_or(QString())))
            add(Problem::What::NulCharacter);
        if (entry.budget) {
            if (!vr::in_range(entry.budget->minutes_per_day, vr::BUDGET_MIN, vr::BUDGET_MAX))
                add(Problem::What::Budget, QString::number(entry.budget->minutes_per_day));
            if (!vr::is_time_of_day(entry.budget->notify_time))
                add(Problem::What::Time, entry.budget->notify_time);
        }
        for (qsizetype at = 0; at < entry.items.size(); ++at)
            step(entry.items.at(at), static_cast<int>(at) + 1);
    }

    // Narrows the place to one step while the topic's number and name stay as topic() set them, so
    // it must run inside topic().
    void step(const ItemBackup &entry, int number)
    {
        m_place.where = Problem::Where::Step;
        m_place.step = number;
        const RoadmapItem &item = entry.item;
        if (blank(item.title))
            add(Problem::What::EmptyTitle);
        bool nul = has_nul(item.title) || has_nul(item.body);
        for (const ComprehensionTask &task : entry.tasks)
            nul = nul || has_nul(task.body);
        if (nul)
            add(Problem::What::NulCharacter);
        if (!vr::in_range(item.estimated_minutes, vr::ESTIMATE_MIN, vr::ESTIMATE_MAX))
            add(Problem::What::Estimate, QString::number(item.estimated_minutes));
        // Back to the topic itself, so that a finding added after the steps would not be put down
        // to the last step.
        m_place.where = Problem::Where::Topic;
        m_place.step = 0;
    }

    void reminders(const ReminderSettings &settings)
    {
        m_place = {Problem::Where::Reminders, 0, QString(), 0};
        // Each time is tested by itself: two bad ones give two problems, told apart by their
        // value.
        for (const QString &time : {settings.start_time, settings.end_time})
            if (!vr::is_time_of_day(time))
                add(Problem::What::Time, time);
        if (!vr::in_range(settings.count, vr::REMINDER_COUNT_MIN, vr::REMINDER_COUNT_MAX))
            add(Problem::What::Count, QString::number(settings.count));
        if (!vr::in_range(settings.days_of_week, vr::DAYS_MIN, vr::DAYS_MAX))
            add(Problem::What::Days, QString::number(settings.days_of_week));
    }

private:
    struct Place
    {
        Problem::Where where;
        int topic;
        QString topic_name;
        int step;
    };

    void add(Problem::What what, const QString &value = {})
    {
        // The values follow the order in which Problem declares its fields; reordering those means
        // reordering this line.
        m_problems.append({m_place.where, m_place.topic, m_place.topic_name, m_place.step, what, value});
    }

    // The caller's list, not a copy: it must outlive the checker.
    QList<Problem> &m_problems;
    Place m_place{Problem::Where::Topic, 0, QString(), 0};
};

} // namespace

QList<Problem> unrestorable(const Backup &backup)
{
    QList<Problem> problems;
    Checker checker(problems);
    for (qsizetype at = 0; at < backup.topics.size(); ++at)
        checker.topic(backup.topics.at(at), static_cast<int>(at) + 1);
    if (backup.reminder_settings)
        checker.reminders(*backup.reminder_settings);
    return problems;
}

// The text is built before the list is moved into m_problems, since the base class is initialized
// first. value(0) gives a default Problem for an empty list, so that case reads "topic 0, step 0"
// instead of failing. The kind is the enum's number, for example 3 for Budget.
UnrestorableError::UnrestorableError(QList<Problem> problems)
    : std::runtime_error(
          QStringLiteral("%1 value(s) a restore would refuse, the first in topic %2, step %3: kind %4 \"%5\"")
              .arg(problems.size())
              .arg(problems.value(0).topic)
              .arg(problems.value(0).step)
              .arg(static_cast<int>(problems.value(0).what))
              .arg(problems.value(0).value)
              .toStdString()),
      m_problems(std::move(problems))
{}

} // namespace backup
