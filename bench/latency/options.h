#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The driver's command line (bench_latency --help shows it).
struct Options
{
    QList<int> round_trips{0, 50, 150}; // ms
    QStringList transports{QStringLiteral("http"), QStringLiteral("tls")};
    QStringList start_cases; // session, snapshot, signin
    QStringList actions;     // names from ActionScript::action_names()
    int runs = 3;
    bool json = false;
    bool paths = false;
    bool handshake = true;
    QString server;         // the localbase binary
    QString session_helper; // bench/startup_session
};

namespace options {

// Every start case, in table order.
const QStringList &start_case_names();

// Parses argv; nothing (after printing why, or the help) when the program should end,
// with `exit_code` set.
std::optional<Options> parse(const QStringList &arguments, int &exit_code);

} // namespace options
