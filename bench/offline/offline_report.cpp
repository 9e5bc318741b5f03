/*
 * Builds the benchmark's report as one string and does no measuring or printing itself. The
 * samples are grouped by kind and then once more as a whole, and each group is reduced to medians
 * and maxima. The whole group's maxima are kept aside while the tables are laid out and come back
 * at the end, where they are judged against fixed targets. The drain's figures are printed as
 * given and contribute the wave count to that last part.
 */
#include "offline_report.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace offline_report {

namespace {

// The limits are inclusive: exactly 10 waves is met, 11 is missed.
constexpr double FRAME_MS = 16;
constexpr double COMMIT_TARGET_MS = 100;
constexpr int WAVES_TARGET = 10;

// The value below which `share` of the sorted values lie (nearest rank).
double percentile(QList<double> values, double share)
{
    // An empty list has no rank to pick; without this return the clamp below would get an upper
    // bound of -1, under its lower bound.
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Ranks count from 1. Of 10 values, a share of 0.5 gives rank 5, the lower of the two middle
    // ones, and a share of 1 gives the largest. At 0.95, ceil(9.5) is 10, so with fewer than 20
    // values p95 equals the maximum.
    const auto rank = static_cast<qsizetype>(std::ceil(share * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank - 1, 0, values.size() - 1));
}

// Rounds for display only. Verdicts compare the unrounded value, so 16.04 prints as 16.0 and still
// misses a limit of 16.
QString ms(double value)
{
    return QString::number(value, 'f', 1);
}

// Each row needs exactly as many cells as the header, because widths are taken per header column
// and cells are read by index.
QString table(const QStringList &header, const QList<QStringList> &rows)
{
    QList<qsizetype> widths;
    for (qsizetype c = 0; c < header.size(); ++c) {
        qsizetype width = header.at(c).size();
        for (const QStringList &row : rows)
            width = std::max(width, row.at(c).size());
        widths << width;
    }
    const auto line = [&widths](const QStringList &cells) -> QString {
        QString out;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                out += QStringLiteral("  ");
            // The first column is words; the rest are figures, aligned right.
            out += c == 0 ? cells.at(c).leftJustified(widths.at(c)) : cells.at(c).rightJustified(widths.at(c));
        }
        // Trimming works on both ends, so a row keeps its alignment only if its first cell is not
        // blank.
        return out.trimmed() + QLatin1Char('\n');
    };
    QString out = line(header);
    for (const QStringList &row : rows)
        out += line(row);
    return out;
}

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

} // namespace

QString text(const QList<ActionSample> &samples, const OfflinePhase &phase, const DrainResult &drain, int rtt_ms,
             const QString &disk)
{
    // Kinds keep the order in which they first appear in the samples, which becomes the order of
    // the rows.
    QStringList kinds;
    for (const ActionSample &sample : samples) {
        if (!kinds.contains(sample.kind))
            kinds << sample.kind;
    }
    // Added last so that the summary closes the table. Without samples it is the only row, and its
    // figures are all zero.
    kinds << QStringLiteral("all");
    QList<QStringList> rows;
    double worst_call = 0, worst_stall = 0, worst_commit = 0;
    for (const QString &kind : std::as_const(kinds)) {
        QList<double> call, stall, commit;
        int changes = 0;
        for (const ActionSample &sample : samples) {
            if (kind != QLatin1String("all") && sample.kind != kind)
                continue;
            call << sample.call_ms;
            stall << sample.stall_ms;
            commit << sample.commit_ms;
            changes += sample.changes;
        }
        // These ten cells must stay in the order of the header passed to table() below.
        rows << QStringList{kind,
                            QString::number(call.size()),
                            QString::number(changes),
                            ms(percentile(call, 0.5)),
                            ms(percentile(call, 1)),
                            ms(percentile(stall, 0.5)),
                            ms(percentile(stall, 1)),
                            ms(percentile(commit, 0.5)),
                            ms(percentile(commit, 0.95)),
                            ms(percentile(commit, 1))};
        if (kind == QLatin1String("all")) {
            worst_call = percentile(call, 1);
            worst_stall = percentile(stall, 1);
            worst_commit = percentile(commit, 1);
        }
    }
    QString out = QStringLiteral("Offline (the backend out of reach), replica on %1\n").arg(disk);
    out += table({QStringLiteral("action"), QStringLiteral("actions"), QStringLiteral("changes"),
                  QStringLiteral("call ms"), QStringLiteral("max"), QStringLiteral("stall ms"), QStringLiteral("max"),
                  QStringLiteral("commit ms"), QStringLiteral("p95"), QStringLiteral("max")},
                 rows);
    out += QStringLiteral("call: in the action's call (the store shows it on return); stall: the UI thread's\n"
                          "longest block from the call until committed; commit: from the call until the change\n"
                          "is in the outbox on disk. Figures are medians unless headed p95 or max.\n");
    out += QStringLiteral("The whole offline stretch: %1 s, longest UI stall %2 ms, %3 tries of the engine to\n"
                          "reach the backend (it waits longer after each).\n\n")
               .arg(phase.seconds, 0, 'f', 1)
               .arg(ms(phase.stall_ms))
               .arg(phase.attempts);
    // Widened only after the action table is built, so the table shows stalls during actions while
    // the target also covers the pauses between them. With 9 ms in the actions and 20 ms over the
    // stretch, 20 is judged. The drain's stall is not included.
    worst_stall = std::max(worst_stall, phase.stall_ms);

    out += QStringLiteral("Back online at a %1 ms round trip\n").arg(rtt_ms);
    out += table({QStringLiteral("changes"), QStringLiteral("time ms"), QStringLiteral("requests"),
                  QStringLiteral("waves"), QStringLiteral("conns"), QStringLiteral("stall ms")},
                 {{QString::number(drain.changes), ms(drain.time_ms), QString::number(drain.requests),
                   QString::number(drain.waves), QString::number(drain.connections), ms(drain.stall_ms)}});
    // The map iterates by key, so paths come out sorted by name, not by count.
    for (auto it = drain.paths.cbegin(); it != drain.paths.cend(); ++it)
        out += QStringLiteral("      %1 x %2\n").arg(it.value(), 3).arg(it.key());
    out += QStringLiteral("time: from the network back (the engine told to push, as the network coming back\n"
                          "tells it) until every change was confirmed; waves: requests sent together, one\n"
                          "round trip each; conns: new connections through the delay proxy.\n");
    out += drain.disagreement.isEmpty()
               ? QStringLiteral("The backend's rows agree with the store's.\n\n")
               : QStringLiteral("The backend's rows DIFFER from the store's: %1\n\n").arg(drain.disagreement);

    out += QStringLiteral("Targets\n");
    // Each arg() call fills the lowest marker left: the limit takes %1, then the two-string call
    // fills %2 and %3 together.
    out += QStringLiteral("  each action on screen within a frame (%1 ms): worst %2 ms, %3\n")
               .arg(FRAME_MS)
               .arg(ms(worst_call), verdict(worst_call <= FRAME_MS));
    out += QStringLiteral("  no UI stall over %1 ms from the outbox: worst %2 ms, %3\n")
               .arg(FRAME_MS)
               .arg(ms(worst_stall), verdict(worst_stall <= FRAME_MS));
    out += QStringLiteral("  committed within %1 ms of the action: worst %2 ms, %3\n")
               .arg(COMMIT_TARGET_MS)
               .arg(ms(worst_commit), verdict(worst_commit <= COMMIT_TARGET_MS));
    // Waves are judged rather than time, so the verdict does not directly compare anything with
    // the round trip set for the run.
    out += QStringLiteral("  %1 changes confirmed in at most %2 waves: %3 waves (%4 requests), %5\n")
               .arg(drain.changes)
               .arg(WAVES_TARGET)
               .arg(drain.waves)
               .arg(drain.requests)
               .arg(verdict(drain.waves <= WAVES_TARGET));
    return out;
}

} // namespace offline_report
