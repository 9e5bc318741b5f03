#include "prefs.h"

#include "log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>

#include <optional>

namespace prefs {

QString config_dir()
{
    return QDir::homePath() + QStringLiteral("/.config/trailwright");
}

QString settings_path()
{
    return config_dir() + QStringLiteral("/settings.json");
}

namespace {

// The stored object, or nothing when the file exists but holds something else than a
// JSON object (an empty or missing file is an empty object).
std::optional<QJsonObject> read_object()
{
    QFile file(settings_path());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject{};
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty())
        return QJsonObject{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A file that can't be read as preferences may still hold the user's keys (a hand edit
// gone wrong): it is kept beside under a name of its own before a write replaces it.
bool set_corrupt_file_aside()
{
    const QString stamp = QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString aside = settings_path() + QStringLiteral(".corrupt-") + stamp;
    if (!QFile::rename(settings_path(), aside)) {
        qCWarning(lc_config, "The preferences file is not valid JSON and could not be set aside; it is left unchanged");
        return false;
    }
    qCWarning(lc_config, "The preferences file was not valid JSON: kept as %s, new preferences start empty",
              qUtf8Printable(QDir::toNativeSeparators(aside)));
    return true;
}

} // namespace

QJsonObject read_settings()
{
    return read_object().value_or(QJsonObject{});
}

QByteArray to_indented_json(const QJsonObject &object)
{
    // Qt indents by 4; strings never hold a raw line break, so halving each line's
    // leading spaces gives the 2-space form without touching any value.
    const QByteArray four = QJsonDocument(object).toJson(QJsonDocument::Indented);
    QByteArray two;
    two.reserve(four.size());
    for (const QByteArray &line : four.split('\n')) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == ' ')
            ++spaces;
        two += line.mid(spaces / 2);
        two += '\n';
    }
    two.chop(1); // split() added one line break too many
    return two;
}

void write_setting(const QString &key, const QJsonValue &value)
{
    QDir().mkpath(config_dir());
    std::optional<QJsonObject> stored = read_object();
    if (!stored) {
        if (!set_corrupt_file_aside())
            return;
        stored = QJsonObject{};
    }
    QJsonObject object = std::move(*stored);
    object.insert(key, value);
    QSaveFile file(settings_path());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(to_indented_json(object));
    file.commit();
}

} // namespace prefs
