#pragma once

#include <QString>

#include <optional>

// What a person types for a length of time in minutes: "45", "45 min", "1h 30m",
// "1h30", "1.5h", "1:30". Digits of any script count ("٤٥").
namespace minutes_input {

// The minutes `text` stands for, or nothing when it is not a length of time. `suffix`
// is the unit the field shows after its number (" min" in English, translated): typed
// or left in place, it reads as minutes.
std::optional<int> parse(const QString &text, const QString &suffix = {});

} // namespace minutes_input
