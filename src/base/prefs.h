#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The preferences file ~/.config/trailwright/settings.json: one JSON object shared by
// every writer (theme, locale, last update check). Writers read the whole object, set
// their own key and write it back, so keys they do not know survive.
namespace prefs {

// ~/.config/trailwright, created on demand by the writers.
QString config_dir();
QString settings_path();

// The stored object; a missing, unreadable or non-object file counts as empty.
QJsonObject read_settings();

// Read-merge-write of one key, indented by 2; failures are ignored. A file that is not a
// JSON object is first renamed to "settings.json.corrupt-<UTC time>" (logged once),
// so the keys it may still hold are never overwritten; when it cannot be renamed,
// nothing is written.
void write_setting(const QString &key, const QJsonValue &value);

// Serialises a JSON object with an indent of 2 (the file's on-disk form).
QByteArray to_indented_json(const QJsonObject &object);

} // namespace prefs
