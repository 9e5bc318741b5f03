#include "config.h"

#include "resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace config {

namespace {

QString unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    // An unquoted value may carry a trailing " # comment".
    const qsizetype comment = value.indexOf(QStringLiteral(" #"));
    return comment >= 0 ? value.left(comment).trimmed() : value;
}

} // namespace

bool load_dotenv(const QString &path)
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
        if (eq <= 0)
            continue;
        const QByteArray name = line.left(eq).trimmed().toUtf8();
        if (name.isEmpty() || name.contains(' ') || qEnvironmentVariableIsSet(name.constData()))
            continue;
        qputenv(name.constData(), unquote(line.mid(eq + 1)).toUtf8());
    }
    return true;
}

Settings load_settings()
{
    const QStringList candidates{QDir::currentPath() + QStringLiteral("/.env"),
                                 resources::executable_dir() + QStringLiteral("/.env")};
    for (const QString &path : candidates) {
        if (QFileInfo::exists(path) && load_dotenv(path))
            break;
    }
    return Settings{qEnvironmentVariable("SUPABASE_URL"), qEnvironmentVariable("SUPABASE_KEY")};
}

const Settings &settings()
{
    static const Settings loaded = load_settings();
    return loaded;
}

} // namespace config
