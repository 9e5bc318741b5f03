#pragma once

#include <QDateTime>
#include <QString>

// How the review screen words the wait until a step comes back: "10 min", "5 h", "3 d",
// "2 wk", "2 mo", "1 y", in the active language and its digits.
namespace review_texts {

QString interval(const QDateTime &from, const QDateTime &to);

} // namespace review_texts
