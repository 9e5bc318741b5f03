#pragma once

#include <QString>

#include <optional>

// Time estimates written into a step's title by people: "(45 min)", "(~30 min)",
// "(3-4 hours)" (a range counts as its upper end), "[30 min]", "(1:30)", "(1h30m) ✅", a
// clock such as "0:17:04", and the hour and minute words of every language the program
// speaks ("(2 часа)", "(30分)", "(45 dakika)"). A bare number such as "(2019)" or "(45)"
// is no estimate.
namespace checklist_estimate {

struct Found
{
    QString title;        // the title without the estimate
    int minutes = 0;      // within the range every part of the program accepts
    bool clamped = false; // the estimate was outside that range and was brought into it
};

// The last bracketed estimate of `title`, wherever it stands; nothing when no bracketed part
// is an estimate or nothing but the estimate would be left of the title.
std::optional<Found> split(const QString &title);

// The minutes the whole of `text` gives ("1h 30m", "0:17:04", "2-3 hours"), unclamped and
// without brackets; nothing when `text` is anything else.
std::optional<double> minutes_of(const QString &text);

} // namespace checklist_estimate
