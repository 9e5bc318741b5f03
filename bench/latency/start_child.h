#pragma once

#include <QString>

#include <chrono>

// One start of the application in this process, measured from main() to its first
// window and on until the start has settled; reports one result line and ends the
// process. `which`: "session" (a stored session, the snapshot removed first),
// "snapshot" (a stored session and whatever snapshot the previous start left),
// "signin" (nobody signed in), or "warm" (like "snapshot", but the application then
// quits normally, so that it stores what it keeps between runs).
int run_start_child(int &argc, char **argv, const QString &which, std::chrono::steady_clock::time_point started);
