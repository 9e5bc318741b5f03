#pragma once

#include "action_sample.h"

#include <QList>
#include <QMap>
#include <QString>

// The offline stretch as a whole, pauses between actions included.
struct OfflinePhase
{
    double seconds = 0;
    double stall_ms = 0;    // the UI thread's longest block in all of it
    long long attempts = 0; // connections the engine tried (reset: no network)
};

// The drain after the network came back.
struct DrainResult
{
    int changes = 0;        // waiting when the backend came back
    double time_ms = 0;     // from the network back to every change confirmed
    long long requests = 0; // at the backend meanwhile
    int waves = 0;          // of requests sent together (see ArrivalLog)
    long long connections = 0;
    double stall_ms = 0; // the UI thread's longest block meanwhile
    QMap<QString, long long> paths;
    QString disagreement; // where the backend's rows and the store's differ; empty when they agree
};

// The benchmark's tables: one row per kind of action (median and worst of each figure),
// then the drain, then the targets with what was measured against them.
namespace offline_report {

QString text(const QList<ActionSample> &samples, const OfflinePhase &phase, const DrainResult &drain, int rtt_ms,
             const QString &disk);

} // namespace offline_report
