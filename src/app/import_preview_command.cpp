/*
 * Turns checklist files into a JSON array on standard output by building the text by hand. Each
 * path goes through reading, decoding and parsing, and the resulting topics, steps and sub-steps
 * are rendered from the inside out by small functions that each return one JSON value. A file that
 * fails becomes an error entry, so the array stays complete and only the exit status tells of the
 * failure.
 */
#include "import_preview_command.h"

#include "checklist_markdown.h"
#include "substeps.h"
#include "text_decoding.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace import_preview_command {

namespace {

namespace md = checklist_markdown;

constexpr char COMMAND[] = "--import-preview";
constexpr char PER_SECTION[] = "--per-section";

// Returns the text with its quotes, ready to insert as a JSON value. Non-ASCII characters pass
// through unescaped, surrogate pairs as their two halves in order, and become UTF-8 when the whole
// output is converted.
QString json_string(const QString &text)
{
    QString out = QStringLiteral("\"");
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString json_bool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString step_json(const md::Item &item)
{
    QStringList subs;
    for (const substeps::SubStep &sub : substeps::read(item.notes))
        subs.append(QStringLiteral("{\"title\": %1, \"done\": %2}").arg(json_string(sub.title), json_bool(sub.done)));
    // All values go into one arg() call, which substitutes in a single pass. With chained calls, a
    // title containing "%2" would have a later value inserted into it.
    return QStringLiteral("{\"title\": %1, \"done\": %2, \"minutes\": %3, \"substeps\": [%4]}")
        .arg(json_string(item.title), json_bool(item.done),
             item.estimated ? QString::number(item.estimated_minutes) : QStringLiteral("null"),
             subs.join(QStringLiteral(", ")));
}

QString topic_json(const md::Topic &topic)
{
    QStringList steps;
    steps.reserve(topic.items.size());
    for (const md::Item &item : topic.items)
        steps.append(QStringLiteral("\n    ") + step_json(item));
    return QStringLiteral("{\"name\": %1, \"steps\": [%2]}").arg(json_string(topic.name), steps.join(QLatin1Char(',')));
}

// The file's JSON entry; false when it could not be read.
bool file_json(const QString &path, bool per_section, QString &entry)
{
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else if (file.size() > md::MAX_FILE_BYTES)
        error = QStringLiteral("larger than %1 MB").arg(md::MAX_FILE_BYTES / (1024 * 1024));
    if (!error.isEmpty()) {
        entry = QStringLiteral("{\"file\": %1, \"error\": %2}").arg(json_string(path), json_string(error));
        return false;
    }
    const md::Reading reading = md::read(text_decoding::decode(file.readAll()), QFileInfo(path).absoluteFilePath());
    QStringList topics;
    // The flag can only turn splitting by section on: a reading that splits by default does so
    // without it.
    for (const md::Topic &topic : reading.topics(per_section || reading.per_section_by_default))
        topics.append(QStringLiteral("\n  ") + topic_json(topic));
    entry = QStringLiteral("{\"file\": %1, \"topics\": [%2]}").arg(json_string(path), topics.join(QLatin1Char(',')));
    return true;
}

} // namespace

// Must run before any other application object exists, since it creates its own. On nullopt none
// has been created, so the caller can go on to build one. The status is 0 when every file was
// read, 1 when some file failed and 2 when none was named.
std::optional<int> run_if_asked(int argc, char *argv[])
{
    if (argc < 2 || qstrcmp(argv[1], COMMAND) != 0)
        return std::nullopt;
    // The catalogues (for the hour and minute words of every language) are found beside
    // the program.
    QCoreApplication application(argc, argv);
    QStringList files = QCoreApplication::arguments().mid(2);
    // The flag counts wherever it stands among the files, and every occurrence is removed from the
    // list.
    const bool per_section = files.removeAll(QString::fromLatin1(PER_SECTION)) > 0;
    if (files.isEmpty()) {
        std::fputs("usage: trailwright --import-preview [--per-section] FILE...\n", stderr);
        return 2;
    }
    QStringList entries;
    bool all_read = true;
    for (const QString &path : std::as_const(files)) {
        QString entry;
        // file_json stands on the left of && so that it still runs after an earlier failure;
        // swapped, the remaining files would be skipped.
        all_read = file_json(path, per_section, entry) && all_read;
        entries.append(entry);
    }
    const QByteArray out = (QLatin1Char('[') + entries.join(QStringLiteral(",\n")) + QStringLiteral("]\n")).toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return all_read ? 0 : 1;
}

} // namespace import_preview_command
