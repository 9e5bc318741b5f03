#pragma once

#include <QList>
#include <QMap>
#include <QString>

// One row of the benchmark's table: a start case or an action, over one transport at
// one round trip. Figures of start cases are medians of their runs.
struct ReportRow
{
    QString label;
    QString transport;
    int rtt_ms = 0;
    int runs = 0;
    QString missing;                // why it has no figures ("failed"); they are then empty
    double time_ms = 0;             // to the first window (starts) or to the visible result (actions)
    double settled_ms = 0;          // until nothing more was running or arriving
    double requests = 0;            // at the backend
    double connections = 0;         // new connections through the delay proxy
    double stall_ms = 0;            // the UI thread's longest stall
    QMap<QString, long long> paths; // requests per "METHOD /path" (one run)
};

namespace report_table {

// The aligned text table with a legend below it.
QString text(const QList<ReportRow> &rows, bool with_paths);
QString json(const QList<ReportRow> &rows);

} // namespace report_table
