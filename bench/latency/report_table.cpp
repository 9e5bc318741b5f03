/*
 * Renders the same measured rows in two forms: an aligned text table with a legend, and a JSON
 * array. A row whose missing field is set shows that reason in place of its figures in both. The
 * table is made in two passes, since the column widths are known only once each cell is text.
 * Request counts per path are optional in the table, while the JSON has them for each row with
 * figures.
 */
#include "report_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace report_table {

namespace {

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Rounds to one decimal but stays a number, for the JSON: 12.34 becomes 123.4, then 123, then
// 12.3.
double tenths(double value)
{
    return std::round(value * 10) / 10;
}

// Whole values lose their decimals: 7.0 prints as 7, while 7.5 stays 7.5.
QString count(double value)
{
    // Medians of an even number of runs may end in .5.
    return value == static_cast<long long>(value) ? QString::number(static_cast<long long>(value)) : number(value, 1);
}

} // namespace

QString text(const QList<ReportRow> &rows, bool with_paths)
{
    const QStringList header{QStringLiteral("case"),     QStringLiteral("transport"), QStringLiteral("rtt ms"),
                             QStringLiteral("runs"),     QStringLiteral("time ms"),   QStringLiteral("settled ms"),
                             QStringLiteral("requests"), QStringLiteral("conns"),     QStringLiteral("stall ms")};
    QList<QStringList> cells;
    for (const ReportRow &row : rows) {
        QStringList line{row.label, row.transport, QString::number(row.rtt_ms)};
        if (!row.missing.isEmpty()) {
            // Both branches must bring the line to the header's nine cells, because the width loop
            // below indexes each line by header column. Here that is three cells, the dash, the
            // reason in the time column and four blanks.
            line << QStringLiteral("-") << row.missing << QString() << QString() << QString() << QString();
        } else {
            line << QString::number(row.runs) << number(row.time_ms, 1) << number(row.settled_ms, 1)
                 << count(row.requests) << count(row.connections) << number(row.stall_ms, 1);
        }
        cells << line;
    }
    QList<qsizetype> widths;
    for (qsizetype c = 0; c < header.size(); ++c) {
        // The header sets the least width, and the longest cell widens the column, a long reason
        // in the time column included.
        qsizetype width = header.at(c).size();
        for (const QStringList &line : std::as_const(cells))
            width = std::max(width, line.at(c).size());
        widths << width;
    }
    const auto format = [&widths](const QStringList &line) -> QString {
        QString out;
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (c > 0)
                out += QStringLiteral("  ");
            // The first two columns are words; the rest are figures, aligned right.
            out += c < 2 ? line.at(c).leftJustified(widths.at(c)) : line.at(c).rightJustified(widths.at(c));
        }
        // Trimming removes the padding that blank cells leave at the end of a row without figures.
        return out.trimmed() + QLatin1Char('\n');
    };

    QString out = format(header);
    // cells was filled in the order of rows, so one index serves both.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        out += format(cells.at(r));
        if (with_paths) {
            // The count is padded to three places, so that the paths line up under each other up
            // to 999 requests.
            for (auto it = rows.at(r).paths.cbegin(); it != rows.at(r).paths.cend(); ++it)
                out += QStringLiteral("      %1 x %2\n").arg(it.value(), 3).arg(it.key());
        }
    }
    out += QStringLiteral(
        "\ntime ms     starts: from the child's main() to its first window shown and painted;\n"
        "            actions: from the click to its result on screen (call returned, result visible)\n"
        "settled ms  until no job was in flight and no request arrived for 2 x rtt + 20 ms\n"
        "requests    at the backend; conns: new connections through the delay proxy\n"
        "stall ms    the longest gap in the UI thread's 1 ms timer (starts: from the first window on)\n");
    return out;
}

QString json(const QList<ReportRow> &rows)
{
    QJsonArray array;
    for (const ReportRow &row : rows) {
        QJsonObject object{{QStringLiteral("case"), row.label},
                           {QStringLiteral("transport"), row.transport},
                           {QStringLiteral("rtt_ms"), row.rtt_ms},
                           {QStringLiteral("runs"), row.runs}};
        // Readers can tell the two kinds of row apart by the missing key: a row that has it
        // carries no figures, not even zeros.
        if (!row.missing.isEmpty()) {
            object.insert(QStringLiteral("missing"), row.missing);
        } else {
            object.insert(QStringLiteral("time_ms"), tenths(row.time_ms));
            object.insert(QStringLiteral("settled_ms"), tenths(row.settled_ms));
            // Stored without rounding, since a median of counts has at most one decimal, as in
            // 7.5.
            object.insert(QStringLiteral("requests"), row.requests);
            object.insert(QStringLiteral("connections"), row.connections);
            object.insert(QStringLiteral("stall_ms"), tenths(row.stall_ms));
            QJsonObject paths;
            for (auto it = row.paths.cbegin(); it != row.paths.cend(); ++it)
                paths.insert(it.key(), it.value());
            object.insert(QStringLiteral("paths"), paths);
        }
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace report_table
