/*
 * Takes a country code out of a locale name, which comes from the system unless an override,
 * guarded by a mutex, is set.
 */
#include "auth/geo.h"

#include <QLocale>

#include <mutex>

namespace geo {

namespace {

std::mutex override_mutex;
std::optional<QString> locale_override;

} // namespace

std::optional<QString> country_from_locale_name(const QString &locale_name)
{
    // "pt_br" gives "BR"; "de_DE.UTF-8" gives nothing, because its second part, "DE.UTF-8", has
    // eight characters.
    const QStringList parts = locale_name.split(QLatin1Char('_'));
    if (parts.size() >= 2 && parts[1].size() == 2)
        return parts[1].toUpper();
    return std::nullopt;
}

std::optional<QString> detect_device_country()
{
    QString name;
    {
        std::lock_guard lock(override_mutex);
        name = locale_override ? *locale_override : QLocale::system().name();
    }
    return country_from_locale_name(name);
}

void set_locale_name_override(const std::optional<QString> &locale_name)
{
    std::lock_guard lock(override_mutex);
    locale_override = locale_name;
}

} // namespace geo
