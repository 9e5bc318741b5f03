/*
 * Scans the arguments once from the option onwards and collects cleaned absolute paths until
 * another option ends the list.
 */
#include "import_arguments.h"

#include <QDir>

namespace import_arguments {

std::optional<QStringList> files(const QStringList &arguments, const QString &working_dir)
{
    const qsizetype at = arguments.indexOf(QLatin1String(OPTION), 1);
    if (at < 0)
        return std::nullopt;
    const QDir base(working_dir);
    QStringList paths;
    bool only_files = false; // after "--", even "--notes.md" is a file
    for (qsizetype i = at + 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!only_files && argument == QLatin1String("--")) {
            only_files = true;
            continue;
        }
        // From /home/u, `--import a.md --hidden b.md` gives only /home/u/a.md: the scan ends at
        // --hidden and b.md is not picked up later.
        if (!only_files && argument.startsWith(QLatin1String("--")))
            break;
        if (!argument.isEmpty())
            paths << QDir::cleanPath(base.absoluteFilePath(argument));
    }
    if (paths.isEmpty())
        return std::nullopt;
    return paths;
}

} // namespace import_arguments
