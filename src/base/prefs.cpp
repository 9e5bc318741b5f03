#include "prefs.h"

#include "log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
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

// Every read and read-merge-write of the file, from any thread.
QMutex &file_lock()
{
    static QMutex lock;
    return lock;
}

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
    QMutexLocker lock(&file_lock());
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

namespace stored {

QJsonValue value_of(const char *name)
{
    return read_settings().value(QLatin1String(name));
}

void change(const char *name, const std::function<QJsonValue(const QJsonValue &)> &edit)
{
    QMutexLocker lock(&file_lock());
    QDir().mkpath(config_dir());
    std::optional<QJsonObject> stored = read_object();
    if (!stored) {
        if (!set_corrupt_file_aside())
            return;
        stored = QJsonObject{};
    }
    QJsonObject object = std::move(*stored);
    const QJsonValue value = edit(object.value(QLatin1String(name)));
    if (value.isUndefined())
        object.remove(QLatin1String(name));
    else
        object.insert(QLatin1String(name), value);
    QSaveFile file(settings_path());
    if (!file.open(QIODevice::WriteOnly) || file.write(to_indented_json(object)) < 0 || !file.commit())
        qCWarning(lc_config, "The preferences could not be saved: %s", qUtf8Printable(file.errorString()));
}

QString from_json(const QJsonValue &value, const QString &fallback)
{
    return value.isUndefined() || value.isNull() ? fallback : value.toString();
}

std::optional<QString> from_json(const QJsonValue &value, const std::optional<QString> &fallback)
{
    if (value.isUndefined() || value.isNull())
        return fallback;
    return value.toString();
}

QStringList from_json(const QJsonValue &value, const QStringList &fallback)
{
    if (value.isUndefined() || value.isNull())
        return fallback;
    QStringList texts;
    for (const QJsonValue &entry : value.toArray()) {
        if (entry.isString())
            texts.append(entry.toString());
    }
    return texts;
}

QJsonObject from_json(const QJsonValue &value, const QJsonObject &fallback)
{
    return value.isUndefined() || value.isNull() ? fallback : value.toObject();
}

QJsonValue to_json(const QString &value)
{
    return value;
}

QJsonValue to_json(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Undefined);
}

QJsonValue to_json(const QStringList &value)
{
    return QJsonArray::fromStringList(value);
}

QJsonValue to_json(const QJsonObject &value)
{
    return value;
}

} // namespace stored

} // namespace prefs
