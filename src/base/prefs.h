#pragma once

#include "prefs_keys.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <type_traits>

// The preferences file ~/.config/trailwright/settings.json: one JSON object shared by
// every writer, read and written only through the keys of prefs_keys.h. Writers on any
// thread take one lock around their read-merge-write, so two of them never lose each
// other's key, and keys this version does not know survive.
namespace prefs {

// ~/.config/trailwright, created on demand by the writers.
QString config_dir();
QString settings_path();

// The whole stored object (what a check of the file's form reads); a missing, unreadable
// or non-object file counts as empty.
QJsonObject read_settings();

// Serialises a JSON object with an indent of 2 (the file's on-disk form).
QByteArray to_indented_json(const QJsonObject &object);

namespace stored {

// The key's stored value (undefined when missing), read under the lock.
QJsonValue value_of(const char *name);

// Read-merge-write of one key under the lock, indented by 2: `edit` turns the stored value
// into the new one (undefined removes the key) and must not use the preferences itself.
// Write failures are logged and otherwise ignored. A file that is not a JSON object is
// first renamed to "settings.json.corrupt-<UTC time>" (logged once), so the keys it may
// still hold are never overwritten; when it cannot be renamed, nothing is written.
void change(const char *name, const std::function<QJsonValue(const QJsonValue &)> &edit);

// The table's value types. A missing or null value reads as the fallback; text reads
// any other JSON type as empty text, a list keeps only its texts.
QString from_json(const QJsonValue &value, const QString &fallback);
std::optional<QString> from_json(const QJsonValue &value, const std::optional<QString> &fallback);
QStringList from_json(const QJsonValue &value, const QStringList &fallback);
QJsonObject from_json(const QJsonValue &value, const QJsonObject &fallback);
QJsonValue to_json(const QString &value);
QJsonValue to_json(const std::optional<QString> &value); // nothing removes the key
QJsonValue to_json(const QStringList &value);
QJsonValue to_json(const QJsonObject &value);

} // namespace stored

template <typename T>
T get(const Key<T> &key)
{
    return stored::from_json(stored::value_of(key.name), key.fallback);
}

template <typename T>
void set(const Key<T> &key, const std::type_identity_t<T> &value)
{
    stored::change(key.name, [&value](const QJsonValue &) { return stored::to_json(value); });
}

// Changes the stored value in place (`edit(T &)`) within one read-merge-write, so an
// addition made on another thread meanwhile is not lost.
template <typename T, typename Edit>
void update(const Key<T> &key, Edit edit)
{
    stored::change(key.name, [&key, &edit](const QJsonValue &old) {
        T value = stored::from_json(old, key.fallback);
        edit(value);
        return stored::to_json(value);
    });
}

template <typename T>
T get(const AccountKey<T> &key, const QString &account)
{
    return stored::from_json(stored::value_of(key.name).toObject().value(account), T{});
}

// As update above, for one account's entry; an entry left empty is removed, and the
// entries of other accounts stay as stored.
template <typename T, typename Edit>
void update(const AccountKey<T> &key, const QString &account, Edit edit)
{
    stored::change(key.name, [&account, &edit](const QJsonValue &old) {
        QJsonObject accounts = old.toObject();
        T value = stored::from_json(accounts.value(account), T{});
        edit(value);
        if (value.isEmpty())
            accounts.remove(account);
        else
            accounts.insert(account, stored::to_json(value));
        return QJsonValue(accounts);
    });
}

template <typename T>
void set(const AccountKey<T> &key, const QString &account, const std::type_identity_t<T> &value)
{
    update(key, account, [&value](T &entry) { entry = value; });
}

} // namespace prefs
