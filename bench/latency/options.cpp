/*
 * Turns the command line into an Options value, or prints the reason and gives nothing. parse()
 * fills in the default cases first, then walks the arguments once; an option that takes a value
 * pulls in the argument after it, and list options replace the defaults instead of adding to them.
 * Names of actions come from ActionScript, for the defaults, the checks and the help text alike.
 * The test for an empty selection comes after the walk, when the final lists are known.
 */
#include "options.h"

#include "action_script.h"

#include <cstdio>

namespace options {

namespace {

// This is a printf format: usage() fills the single %s with the action names, so a literal percent
// sign added here must be doubled.
const char USAGE[] = "usage: bench_latency [--rtt 0,50,150] [--transport http,tls] [--cases LIST] [--runs N]\n"
                     "                     [--json] [--paths] [--no-handshake] [--server LOCALBASE]\n"
                     "                     [--session-helper STARTUP_SESSION]\n"
                     "\n"
                     "Measures the application against its own local backend behind a delay proxy (and\n"
                     "stunnel for tls) at each round trip: start-ups (median of --runs fresh processes) and\n"
                     "a person's actions (one run each).\n"
                     "  --cases LIST      start cases and actions, comma-separated (default: all):\n"
                     "                    start cases: session (stored session), snapshot (stored session\n"
                     "                    and snapshot), signin (nobody signed in); 'actions' for every\n"
                     "                    action, or action names: %s\n"
                     "  --runs N          starts per start case (default 3)\n"
                     "  --json            print the rows as JSON instead of the table\n"
                     "  --paths           print the requests per path under each row\n"
                     "  --no-handshake    do not add a round trip for each new connection's TCP handshake\n";

void usage(FILE *to)
{
    std::fprintf(to, USAGE, qPrintable(ActionScript::action_names().join(QLatin1Char(','))));
}

// Empty parts are dropped before trimming: "0,,50" and "0, 50" both give 0 and 50. A part of
// spaces alone stays as an empty string, which the checks for --rtt and --transport refuse.
QStringList list_of(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        items << item.trimmed();
    return items;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QStringList &start_case_names()
{
    static const QStringList names{QStringLiteral("session"), QStringLiteral("snapshot"), QStringLiteral("signin")};
    return names;
}

std::optional<Options> parse(const QStringList &arguments, int &exit_code)
{
    Options options;
    options.start_cases = start_case_names();
    options.actions = ActionScript::action_names();
    // Set to failure up front, so that each error path below can just return nothing; the help and
    // the successful end set it to 0.
    exit_code = 2;
    // Starts at 1 because the first entry is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Takes the argument after the current one and moves i past it, so the loop does not read
        // the value as an option. Call it once per option. The reference named argument still
        // points at the option afterwards, which the messages rely on.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                std::fprintf(stderr, "bench_latency: %s needs a value\n", qPrintable(argument));
                return std::nullopt;
            }
            return arguments.at(++i);
        };
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            usage(stdout);
            exit_code = 0;
            return std::nullopt;
        } else if (argument == QLatin1String("--json")) {
            options.json = true;
        } else if (argument == QLatin1String("--paths")) {
            options.paths = true;
        } else if (argument == QLatin1String("--no-handshake")) {
            options.handshake = false;
        } else if (argument == QLatin1String("--rtt")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            // Drops the defaults, and also the list of an earlier --rtt: the last one given
            // counts. A value of just commas leaves the list empty, which the check after the loop
            // catches.
            options.round_trips.clear();
            for (const QString &item : list_of(*text)) {
                bool ok = false;
                const int rtt = item.toInt(&ok);
                // toInt() gives 0 on failure, a valid round trip, so ok has to be tested as well
                // as the range.
                if (!ok || rtt < 0 || rtt > 2000) {
                    std::fprintf(stderr, "bench_latency: a round trip is 0 to 2000 ms, not %s\n", qPrintable(item));
                    return std::nullopt;
                }
                options.round_trips << rtt;
            }
        } else if (argument == QLatin1String("--transport")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            options.transports = list_of(*text);
            // std::as_const keeps the range loop from detaching the shared list.
            for (const QString &transport : std::as_const(options.transports)) {
                if (transport != QLatin1String("http") && transport != QLatin1String("tls")) {
                    std::fprintf(stderr, "bench_latency: transports are http and tls, not %s\n", qPrintable(transport));
                    return std::nullopt;
                }
            }
        } else if (argument == QLatin1String("--cases")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            // Both lists are cleared together, so naming cases of one kind turns the other off:
            // "--cases session" leaves one start case and no actions.
            options.start_cases.clear();
            options.actions.clear();
            for (const QString &name : list_of(*text)) {
                if (start_case_names().contains(name)) {
                    options.start_cases << name;
                } else if (name == QLatin1String("actions")) {
                    // Assigns the full list, so action names given before this word are replaced,
                    // not doubled.
                    options.actions = ActionScript::action_names();
                } else if (ActionScript::action_names().contains(name)) {
                    options.actions << name;
                } else {
                    std::fprintf(stderr, "bench_latency: unknown case %s\n", qPrintable(name));
                    usage(stderr);
                    return std::nullopt;
                }
            }
        } else if (argument == QLatin1String("--runs")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            bool ok = false;
            options.runs = text->toInt(&ok);
            // The value is stored before it is checked, which does no harm: on failure the whole
            // Options is dropped.
            if (!ok || options.runs < 1 || options.runs > 50) {
                std::fprintf(stderr, "bench_latency: --runs is 1 to 50\n");
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--server")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            // Taken as it stands, with no check that the file exists. When the option is absent
            // the string stays empty and main() puts in the path set at build time; the session
            // helper works the same way.
            options.server = *text;
        } else if (argument == QLatin1String("--session-helper")) {
            const auto text = value();
            if (!text)
                return std::nullopt;
            options.session_helper = *text;
        } else {
            std::fprintf(stderr, "bench_latency: unknown argument %s\n", qPrintable(argument));
            usage(stderr);
            return std::nullopt;
        }
    }
    // Round trips and transports are both required, but either start cases or actions are enough.
    // With the defaults untouched this passes.
    if (options.round_trips.isEmpty() || options.transports.isEmpty() ||
        (options.start_cases.isEmpty() && options.actions.isEmpty())) {
        std::fprintf(stderr, "bench_latency: nothing to measure\n");
        return std::nullopt;
    }
    exit_code = 0;
    return options;
}

} // namespace options
