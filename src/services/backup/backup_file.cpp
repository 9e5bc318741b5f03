/*
 * Turns a backup into indented JSON and back, and moves that JSON to and from a file. On the way
 * out, to_json nests steps in topics and write_file stores the bytes. On the way in, read_file
 * takes a size-limited read and hands it to from_json, which settles syntax, format name and
 * version before it reads content. The read functions go through Fields, which knows its own path
 * in the document and throws FileError at the first value of a wrong kind. Whether minutes, counts
 * and times of day are ones the app accepts is not decided here but by unrestorable.
 */
#include "backup/backup_file.h"

#include "durable_file.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace backup {

namespace {

using Reason = FileError::Reason;

// Nothing is written as an explicit null, so the key still shows in the file;
// Fields::optional_text reads a null and a missing key alike.
QJsonValue optional_text(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The keys here must match the ones read_item asks for. A key renamed on one side only would often
// go unnoticed, because most fields have a fallback for a missing key.
QJsonObject item_json(const ItemBackup &backup)
{
    QJsonArray tasks;
    for (const ComprehensionTask &task : backup.tasks)
        tasks.append(QJsonObject{{QStringLiteral("body"), task.body}, {QStringLiteral("task_type"), task.task_type}});
    QJsonArray sessions;
    for (const StudySession &session : backup.sessions)
        sessions.append(QJsonObject{{QStringLiteral("started_at"), session.started_at},
                                    {QStringLiteral("minutes"), session.minutes},
                                    {QStringLiteral("pomodoro"), session.pomodoro}});
    QJsonArray grades;
    for (const ReviewLog &log : backup.review_log) {
        QJsonObject grade = log.to_fields();
        // The grade is nested in its step, which already tells whose it is; read_item does not
        // look for an item_id. The answers below lose theirs for the same reason.
        grade.remove(QStringLiteral("item_id"));
        grades.append(grade);
    }
    QJsonArray answers;
    for (const AnswerAttempt &attempt : backup.answers) {
        QJsonObject answer = attempt.to_fields();
        answer.remove(QStringLiteral("item_id"));
        answers.append(answer);
    }
    return {{QStringLiteral("title"), backup.item.title},
            {QStringLiteral("body"), backup.item.body},
            {QStringLiteral("item_order"), backup.item.item_order},
            {QStringLiteral("estimated_minutes"), backup.item.estimated_minutes},
            {QStringLiteral("is_done"), backup.item.is_done},
            {QStringLiteral("tasks"), tasks},
            {QStringLiteral("reading_log"), QJsonArray::fromStringList(backup.reading_log)},
            {QStringLiteral("review"), backup.review ? QJsonValue(backup.review->to_fields()) : QJsonValue::Null},
            {QStringLiteral("review_log"), grades},
            {QStringLiteral("answers"), answers},
            {QStringLiteral("study_sessions"), sessions}};
}

QJsonObject topic_json(const TopicBackup &backup)
{
    QJsonArray items;
    for (const ItemBackup &item : backup.items)
        items.append(item_json(item));
    // Stays null for a topic without a daily budget, which read_topic takes as no budget, just
    // like a missing key.
    QJsonValue budget(QJsonValue::Null);
    if (backup.budget) {
        budget = QJsonObject{{QStringLiteral("minutes_per_day"), backup.budget->minutes_per_day},
                             {QStringLiteral("notify_time"), backup.budget->notify_time},
                             {QStringLiteral("start_date"), optional_text(backup.budget->start_date)}};
    }
    return {{QStringLiteral("name"), backup.topic.name},
            {QStringLiteral("description"), backup.topic.description},
            {QStringLiteral("color"), backup.topic.color},
            {QStringLiteral("category"), optional_text(backup.topic.category)},
            {QStringLiteral("created_at"), backup.topic.created_at},
            {QStringLiteral("daily_budget"), budget},
            {QStringLiteral("items"), items}};
}

QJsonObject settings_json(const ReminderSettings &settings)
{
    return {{QStringLiteral("enabled"), settings.enabled},
            {QStringLiteral("start_time"), settings.start_time},
            {QStringLiteral("end_time"), settings.end_time},
            {QStringLiteral("count"), settings.count},
            {QStringLiteral("days_of_week"), settings.days_of_week},
            {QStringLiteral("start_date"), optional_text(settings.start_date)},
            {QStringLiteral("end_date"), optional_text(settings.end_date)}};
}

// Reads one object of the document, naming the place of a wrong value in its error
// ("topics[2].items[0].is_done: expected true or false").
class Fields
{
public:
    Fields(const QJsonValue &value, QString where) : m_where(std::move(where))
    {
        // Tested before the conversion: toObject() gives an empty object for a value of another
        // kind, and the fallbacks would then pass it off as an object with its keys left out.
        if (!value.isObject())
            fail(m_where, "expected an object");
        m_object = value.toObject();
    }

    // The fallback covers a missing key only. A null is not undefined, so "body": null is refused
    // while a step without "body" gets an empty one. Without a fallback the key is required.
    QString text(const char *key, const std::optional<QString> &fallback = std::nullopt) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() && fallback)
            return *fallback;
        if (!value.isString())
            fail(at(key), "expected text");
        return value.toString();
    }

    std::optional<QString> optional_text(const char *key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            fail(at(key), "expected text or null");
        return value.toString();
    }

    std::optional<QString> optional_date(const char *key) const
    {
        const std::optional<QString> value = optional_text(key);
        // Only a date that is there is checked; a missing or null one stays nothing.
        if (value)
            check_date(*value, at(key));
        return value;
    }

    // A time stamp as the backend writes it ("2026-03-01T10:00:00.123456+00:00"), or nothing.
    std::optional<QString> optional_timestamp(const char *key) const
    {
        std::optional<QString> value = optional_text(key);
        if (value && value->isEmpty())
            value.reset(); // a topic the app had not stored yet when it wrote the file
        // One of the two readings is enough. The text is returned as it stood in the file, not
        // formatted anew from the parsed time, so digits finer than a millisecond are kept.
        if (value && !QDateTime::fromString(*value, Qt::ISODateWithMs).isValid() &&
            !QDateTime::fromString(*value, Qt::ISODate).isValid())
            fail(at(key), "expected a time stamp (ISO 8601)");
        return value;
    }

    // Gives the fallback as it is, without holding it against the range. A caller whose fallback
    // lies outside the range, such as 0 for a grade of 1 to 4, has to test with has() first if the
    // key is required.
    int integer(const char *key, int fallback, int minimum, int maximum) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
        // JSON numbers arrive as doubles, so 30.0 passes as 30 and 30.5 is refused. The range test
        // must come before the cast below, because converting a double that an int cannot hold is
        // undefined behavior.
        if (!value.isDouble() || std::trunc(number) != number || number < minimum || number > maximum)
            fail(at(key), "expected a whole number in range");
        return static_cast<int>(number);
    }

    double number(const char *key, double fallback, double minimum, double maximum) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
        // Written as "not inside the range" so that a NaN, for which every comparison is false, is
        // refused as well. Both limits are allowed values.
        if (!value.isDouble() || !(number >= minimum && number <= maximum))
            fail(at(key), "expected a number in range");
        return number;
    }

    // A time stamp that must be there, as UTC.
    QDateTime time(const char *key) const
    {
        const std::optional<QString> text = optional_timestamp(key);
        // A missing key, a null and an empty text all come back from optional_timestamp as
        // nothing, so all three end here; a malformed text has already failed there.
        if (!text)
            fail(at(key), "expected a time stamp (ISO 8601)");
        return review_time::parse(*text);
    }

    // Any whole number an int holds.
    int whole(const char *key, int fallback) const
    {
        // The limits do not judge the value, but they still keep out fractions and numbers too
        // large for the cast in integer().
        return integer(key, fallback, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    bool boolean(const char *key, bool fallback) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        if (!value.isBool())
            fail(at(key), "expected true or false");
        return value.toBool();
    }

    // A missing key means an empty list, so a file may leave out lists it has no entries for. A
    // null is refused.
    QJsonArray array(const char *key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            fail(at(key), "expected a list");
        return value.toArray();
    }

    // Treats a null like a missing key, unlike the readers with a fallback, which refuse a null.
    // Optional objects such as "review" are tested with this before a Fields is built on them,
    // since that would fail on a null.
    bool has(const char *key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    }
    QJsonValue value(const char *key) const { return m_object.value(QLatin1String(key)); }
    // The root object has an empty place, so its keys stand alone ("version"); deeper ones are
    // joined with a dot, as in "topics[0].name".
    QString at(const char *key) const
    {
        return m_where.isEmpty() ? QString::fromLatin1(key) : m_where + QLatin1Char('.') + QLatin1String(key);
    }

    // Never returns, which lets callers use a value right after the check, as time() does when it
    // dereferences its optional. It is static because list entries that are plain text have a
    // place but no Fields of their own.
    [[noreturn]] static void fail(const QString &where, const char *problem)
    {
        throw FileError(Reason::Damaged, where + QStringLiteral(": ") + QLatin1String(problem));
    }

    static void check_date(const QString &text, const QString &where)
    {
        // The length is tested too, so a longer text that begins with a date, such as a full time
        // stamp, does not count as one.
        if (text.size() != 10 || !QDate::fromString(text, Qt::ISODate).isValid())
            fail(where, "expected a date (yyyy-MM-dd)");
    }

private:
    QJsonObject m_object;
    QString m_where;
};

// Builds the place of a list entry: "topics[0]", "items" and 2 give "topics[0].items[2]", and an
// empty place gives "topics[2]" without a leading dot. The index counts from 0, whereas the
// numbers in Problem count from 1.
QString indexed(const QString &where, const char *key, qsizetype index)
{
    return QStringLiteral("%1%2%3[%4]")
        .arg(where, where.isEmpty() ? QString() : QStringLiteral("."), QLatin1String(key))
        .arg(index);
}

// Only the title is required of the step itself. The position is the step's index in the list and
// stands in for a missing item_order, so a file without orders keeps the sequence in which its
// steps are written.
ItemBackup read_item(const QJsonValue &value, const QString &where, int position)
{
    const Fields fields(value, where);
    ItemBackup backup;
    backup.item.title = fields.text("title");
    backup.item.body = fields.text("body", QString());
    backup.item.item_order = fields.whole("item_order", position);
    // Ranges are checked as a whole afterwards (backup_check.h), with words for the user.
    backup.item.estimated_minutes = fields.whole("estimated_minutes", 30);
    backup.item.is_done = fields.boolean("is_done", false);
    const QJsonArray tasks = fields.array("tasks");
    for (qsizetype at = 0; at < tasks.size(); ++at) {
        const Fields task(tasks.at(at), indexed(where, "tasks", at));
        ComprehensionTask read;
        read.body = task.text("body");
        read.task_type = task.text("task_type", QString::fromLatin1(ComprehensionTask::COMPREHENSION));
        // A missing type counts as comprehension, but an unknown one is refused rather than
        // quietly turned into it.
        if (read.task_type != QLatin1String(ComprehensionTask::COMPREHENSION) &&
            read.task_type != QLatin1String(ComprehensionTask::PRACTICE_EXERCISE))
            Fields::fail(task.at("task_type"), "expected a known task type");
        backup.tasks.append(read);
    }
    const QJsonArray log = fields.array("reading_log");
    for (qsizetype at = 0; at < log.size(); ++at) {
        const QString place = indexed(where, "reading_log", at);
        if (!log.at(at).isString())
            Fields::fail(place, "expected a date (yyyy-MM-dd)");
        // Entries are kept in file order, and a date that appears twice is added twice.
        Fields::check_date(log.at(at).toString(), place);
        backup.reading_log.append(log.at(at).toString());
    }
    // Without this object the step keeps an empty review. Once it is there, "due" is required,
    // while the numbers fall back to 0 and "last_review" may be absent.
    if (fields.has("review")) {
        const Fields review(fields.value("review"), fields.at("review"));
        ReviewState state;
        state.state = review.integer("state", 0, 0, 3);
        state.stability = review.number("stability", 0, 0, 1e9);
        state.difficulty = review.number("difficulty", 0, 0, 10);
        state.due = review.time("due");
        if (const std::optional<QString> last = review.optional_timestamp("last_review"))
            state.last_review = review_time::parse(*last);
        state.reps = review.integer("reps", 0, 0, std::numeric_limits<int>::max());
        state.lapses = review.integer("lapses", 0, 0, std::numeric_limits<int>::max());
        backup.review = state;
    }
    const QJsonArray grades = fields.array("review_log");
    for (qsizetype at = 0; at < grades.size(); ++at) {
        const Fields grade(grades.at(at), indexed(where, "review_log", at));
        ReviewLog read;
        read.reviewed_at = grade.time("reviewed_at");
        // Tested separately because integer() would return its fallback 0 for a missing grade, a
        // value outside 1 to 4. A null gets the same message.
        if (!grade.has("grade"))
            Fields::fail(grade.at("grade"), "expected a grade (1-4)");
        read.grade = grade.integer("grade", 0, 1, 4);
        read.elapsed_days = grade.integer("elapsed_days", 0, 0, std::numeric_limits<int>::max());
        read.scheduled_days = grade.integer("scheduled_days", 0, 0, std::numeric_limits<int>::max());
        backup.review_log.append(read);
    }
    const QJsonArray answers = fields.array("answers");
    for (qsizetype at = 0; at < answers.size(); ++at) {
        const Fields answer(answers.at(at), indexed(where, "answers", at));
        AnswerAttempt read;
        read.task_type = answer.text("task_type", QStringLiteral("comprehension"));
        read.task = answer.text("task", QString());
        read.answer = answer.text("answer");
        read.feedback = answer.text("feedback", QString());
        // Here a grade is optional: with a missing or null one the attempt keeps the grade it was
        // constructed with. One that is given must be 1 to 4.
        if (answer.has("grade") && !answer.value("grade").isNull())
            read.grade = answer.integer("grade", 0, 1, 4);
        // An attempt without a time is accepted and gets an empty text, unlike a study session
        // below.
        read.attempted_at = answer.optional_timestamp("attempted_at").value_or(QString());
        backup.answers.append(read);
    }
    const QJsonArray sessions = fields.array("study_sessions");
    for (qsizetype at = 0; at < sessions.size(); ++at) {
        const Fields session(sessions.at(at), indexed(where, "study_sessions", at));
        StudySession read;
        read.started_at = session.optional_timestamp("started_at").value_or(QString());
        // The start is required. An empty text in the file has become nothing and then an empty
        // text again, so it fails here together with a missing key.
        if (read.started_at.isEmpty())
            Fields::fail(session.at("started_at"), "expected a time stamp (ISO 8601)");
        // A session may last at most a whole day, 1440 minutes; 1441 makes the file count as
        // damaged. Unlike the step's estimate, this limit is enforced during reading.
        read.minutes = session.integer("minutes", 0, 0, 24 * 60);
        read.pomodoro = session.boolean("pomodoro", false);
        backup.sessions.append(read);
    }
    return backup;
}

// Only the name is required, and an empty one still passes as text; unrestorable reports it later.
// The place is handed down to each step, so an error deep inside names the full path.
TopicBackup read_topic(const QJsonValue &value, const QString &where)
{
    const Fields fields(value, where);
    TopicBackup backup;
    backup.topic.name = fields.text("name");
    backup.topic.description = fields.text("description", QString());
    backup.topic.color = fields.text("color", QString::fromLatin1(Topic::DEFAULT_COLOR));
    backup.topic.category = fields.optional_text("category");
    backup.topic.created_at = fields.optional_timestamp("created_at").value_or(QString());
    // A null or missing budget leaves the topic without one. An empty object {} does create one,
    // with 30 minutes a day and 09:00.
    if (fields.has("daily_budget")) {
        const Fields budget(fields.value("daily_budget"), fields.at("daily_budget"));
        DailySchedule schedule;
        schedule.minutes_per_day = budget.whole("minutes_per_day", 30);
        // Any text passes here, and any whole number above; unrestorable judges both, so the user
        // can be told the topic instead of just getting a damaged file.
        schedule.notify_time = budget.text("notify_time", QStringLiteral("09:00"));
        schedule.start_date = budget.optional_date("start_date");
        backup.budget = schedule;
    }
    const QJsonArray items = fields.array("items");
    // The zero-based index is also the step's fallback order: the third step gets 2 if it carries
    // no item_order.
    for (qsizetype at = 0; at < items.size(); ++at)
        backup.items.append(read_item(items.at(at), indexed(where, "items", at), static_cast<int>(at)));
    return backup;
}

// Starts from default settings and passes their own values as fallbacks, so a missing time or
// count keeps its default. A missing "enabled" reads as false, and missing weekdays as all days.
ReminderSettings read_settings(const QJsonValue &value)
{
    const Fields fields(value, QStringLiteral("reminder_settings"));
    ReminderSettings settings;
    settings.enabled = fields.boolean("enabled", false);
    settings.start_time = fields.text("start_time", settings.start_time);
    settings.end_time = fields.text("end_time", settings.end_time);
    settings.count = fields.whole("count", settings.count);
    settings.days_of_week = fields.whole("days_of_week", ReminderSettings::ALL_DAYS);
    settings.start_date = fields.optional_date("start_date");
    settings.end_date = fields.optional_date("end_date");
    return settings;
}

} // namespace

FileError::FileError(Reason reason, const QString &detail) : std::runtime_error(detail.toStdString()), m_reason(reason)
{}

// Adds up over all topics and steps: two reading dates in one step and one in another make
// log_entries 3. Reviews, grades and answers are not part of the sums, and the reminder settings
// count as 0 or 1.
Counts count(const Backup &backup)
{
    Counts counts;
    counts.topics = static_cast<int>(backup.topics.size());
    for (const TopicBackup &topic : backup.topics) {
        counts.items += static_cast<int>(topic.items.size());
        counts.budgets += topic.budget ? 1 : 0;
        for (const ItemBackup &item : topic.items) {
            counts.tasks += static_cast<int>(item.tasks.size());
            counts.log_entries += static_cast<int>(item.reading_log.size());
            counts.sessions += static_cast<int>(item.sessions.size());
        }
    }
    counts.reminder_settings = backup.reminder_settings ? 1 : 0;
    counts.dismissed_tips = static_cast<int>(backup.dismissed_tip_ids.size());
    return counts;
}

// The creation time is taken at the call, in UTC, so the same backup can give different bytes at
// different times. from_json does not read it back.
QByteArray to_json(const Backup &backup)
{
    QJsonArray topics;
    for (const TopicBackup &topic : backup.topics)
        topics.append(topic_json(topic));
    QJsonObject document{
        {QStringLiteral("format"), QLatin1String(FORMAT_NAME)},
        {QStringLiteral("version"), FORMAT_VERSION},
        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("topics"), topics},
        {QStringLiteral("reminder_settings"),
         backup.reminder_settings ? QJsonValue(settings_json(*backup.reminder_settings)) : QJsonValue::Null},
        {QStringLiteral("dismissed_tips"), QJsonArray::fromStringList(backup.dismissed_tip_ids)},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// The checks run from the outside in, and content is read only once the format and version are
// accepted. The backup is returned whole or not at all: the first error throws.
Backup from_json(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw FileError(Reason::Damaged,
                        QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        throw FileError(Reason::Damaged, QStringLiteral("not a JSON object"));
    const Fields root(document.object(), QString());
    // A missing "format" is undefined and so differs from the name as well; JSON from elsewhere
    // stops here.
    if (root.value("format") != QJsonValue(QLatin1String(FORMAT_NAME)))
        throw FileError(Reason::Damaged, QStringLiteral("not a backup of this program"));
    const int version = root.integer("version", 0, 0, std::numeric_limits<int>::max());
    // Decided before the content is read, because a later format may hold things the readers below
    // would call damaged. A file one version ahead thus ends as Newer.
    if (version > FORMAT_VERSION)
        throw FileError(Reason::Newer,
                        QStringLiteral("format version %1 is newer than %2").arg(version).arg(FORMAT_VERSION));
    // A missing version has become 0 through the fallback and is refused here as damaged, as is a
    // written 0.
    if (version < 1)
        Fields::fail(QStringLiteral("version"), "expected a format version");

    Backup backup;
    // A file without "topics" is valid and gives a backup with none.
    const QJsonArray topics = root.array("topics");
    for (qsizetype at = 0; at < topics.size(); ++at)
        backup.topics.append(read_topic(topics.at(at), indexed(QString(), "topics", at)));
    if (root.has("reminder_settings"))
        backup.reminder_settings = read_settings(root.value("reminder_settings"));
    const QJsonArray tips = root.array("dismissed_tips");
    for (qsizetype at = 0; at < tips.size(); ++at) {
        if (!tips.at(at).isString() || tips.at(at).toString().isEmpty())
            Fields::fail(indexed(QString(), "dismissed_tips", at), "expected a tip id");
        // A repeated id is dropped without an error, and the first one keeps its place, so
        // dismissed_tips in count() covers distinct ids for a backup read from a file.
        if (!backup.dismissed_tip_ids.contains(tips.at(at).toString()))
            backup.dismissed_tip_ids.append(tips.at(at).toString());
    }
    return backup;
}

void write_file(const Backup &backup, const QString &path)
{
    // The whole document is built before the file is touched. The values themselves are not
    // checked here, so unrestorable has to be asked beforehand.
    const QByteArray bytes = to_json(backup);
    // Owner-only from the first byte: the backup holds the user's data.
    QString error;
    if (!durable_file::write_private(path, bytes, &error))
        throw FileError(Reason::Unwritable, QStringLiteral("%1: %2").arg(path, error));
}

// Reads the whole file, or throws if it holds more than max_bytes; a file of exactly that size is
// accepted. The size is asked first, so a file known to be too large is refused without being
// loaded.
QByteArray read_limited(const QString &path, qint64 max_bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(Reason::Unreadable, QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (file.size() > max_bytes)
        throw FileError(Reason::TooLarge, QStringLiteral("%1 holds %2 bytes").arg(path).arg(file.size()));
    // The file may grow while it is read: never more than the limit.
    const QByteArray bytes = file.read(max_bytes + 1);
    // The one byte asked for beyond the limit is what shows the growth: with a limit of 100, a
    // file that had 90 bytes when asked and has 150 now yields 101 and is refused, not cut short.
    if (bytes.size() > max_bytes)
        throw FileError(Reason::TooLarge, QStringLiteral("%1 grew past the limit").arg(path));
    // A failed read gives a short or empty array, not an exception. Without this test it would go
    // on to the parser and be reported as damaged instead of unreadable.
    if (file.error() != QFileDevice::NoError)
        throw FileError(Reason::Unreadable, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return bytes;
}

// Success means the file is well formed, not that a restore would accept it; that takes a call of
// unrestorable on the result.
Backup read_file(const QString &path)
{
    return from_json(read_limited(path, MAX_FILE_BYTES));
}

} // namespace backup
