#include "prefs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace prefs {

QString config_dir()
{
    return QDir::homePath() + QStringLiteral("/.config/trailwright");
}

QString settings_path()
{
    return config_dir() + QStringLiteral("/settings.json");
}

QJsonObject read_settings()
{
    QFile file(settings_path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() ? doc.object() : QJsonObject{};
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
    QJsonObject object = read_settings();
    object.insert(key, value);
    QSaveFile file(settings_path());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(to_indented_json(object));
    file.commit();
}

} // namespace prefs
