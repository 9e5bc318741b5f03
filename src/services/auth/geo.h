#pragma once

#include <QString>

#include <optional>

// The device's country, as far as the operating system's locale tells it.
namespace geo {

// The territory part of the system locale's name ("en_US" gives "US") in upper case;
// nothing for a locale without one ("C") or on any failure.
std::optional<QString> detect_device_country();

// The rule on its own: the second underscore-separated part when it has two characters.
std::optional<QString> country_from_locale_name(const QString &locale_name);

// Tests pretend another system locale; nothing restores the real one.
void set_locale_name_override(const std::optional<QString> &locale_name);

} // namespace geo
