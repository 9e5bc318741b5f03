/*
 * Settings come from environment variables, which .env files may fill in first. dotenv_places()
 * lists the files with the names each may set, load_dotenv() puts the permitted ones into the
 * environment, and load_settings() then reads the two backend values back from there. Because a
 * variable that is set is never replaced, the order of the places is the order of precedence.
 * settings() does all this once and keeps the result.
 */
#include "config.h"

#include "log.h"
#include "prefs.h"
#include "resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace config {

namespace {

QString unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        // Only a matching pair is removed, and the text inside is kept as it is: "a # b" in quotes
        // gives a # b, with no comment cut off.
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    // An unquoted value may carry a trailing " # comment".
    const qsizetype comment = value.indexOf(QStringLiteral(" #"));
    // The space is part of the marker: abc # note gives abc, while abc#1 stays whole.
    return comment >= 0 ? value.left(comment).trimmed() : value;
}

} // namespace

bool load_dotenv(const QString &path, const QList<QByteArray> &allowed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QStringLiteral("export ")))
            line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips a line without "=" (-1) and one with nothing before it (0).
        if (eq <= 0)
            continue;
        const QByteArray name = line.left(eq).trimmed().toUtf8();
        if (name.isEmpty() || name.contains(' '))
            continue;
        if (!allowed.contains(name)) {
            qCWarning(lc_config, "%s in %s is ignored: a .env file there may not set it", name.constData(),
                      qUtf8Printable(QDir::toNativeSeparators(path)));
            continue;
        }
        // A variable set to an empty text counts as set too. The check also sees what earlier
        // lines and files have put in, so the first value for a name wins.
        if (qEnvironmentVariableIsSet(name.constData()))
            continue;
        qputenv(name.constData(), unquote(line.mid(eq + 1)).toUtf8());
    }
    return true;
}

QList<DotenvPlace> dotenv_places()
{
    const QString file = QStringLiteral("/.env");
    const QList<DotenvPlace> trusted{{resources::executable_dir() + file, &APP_SETTINGS},
                                     {prefs::config_dir() + file, &APP_SETTINGS}};
    const auto same_folder = [](const QString &a, const QString &b) {
        const QString canonical = QFileInfo(a).canonicalFilePath();
        // canonicalFilePath() is empty for a missing path; without this test two missing folders
        // would count as the same one. Symbolic links are resolved, so a linked path to a trusted
        // folder matches as well.
        return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
    };
    const QString working = QDir::currentPath();
    const bool working_trusted = std::any_of(trusted.cbegin(), trusted.cend(), [&](const DotenvPlace &place) {
        return same_folder(working, QFileInfo(place.path).absolutePath());
    });
    // When the working folder is itself a trusted one, its file is listed twice; the second
    // reading finds the names already set.
    QList<DotenvPlace> places{{working + file, working_trusted ? &APP_SETTINGS : &WORKING_FOLDER_SETTINGS}};
    places.append(trusted);
    return places;
}

Settings load_settings()
{
    for (const DotenvPlace &place : dotenv_places()) {
        if (QFileInfo::exists(place.path))
            load_dotenv(place.path, *place.allowed);
    }
    return Settings{qEnvironmentVariable("SUPABASE_URL"), qEnvironmentVariable("SUPABASE_KEY")};
}

const Settings &settings()
{
    // Loaded on the first call only, so later changes to the environment are not seen here.
    static const Settings loaded = load_settings();
    return loaded;
}

} // namespace config
