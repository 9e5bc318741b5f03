#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// Case-insensitive matching that lower-cases on the fly, so that searching thousands of
// texts allocates nothing. Lower-casing is QString::toLower's, one code point at a time.
namespace text_match {

// Writes the lower-case form of the code point starting at s[i] (one or two UTF-16 units,
// or three for U+0130, which lowers to "i" + U+0307) and advances i past it.
int lower_next(const char16_t *s, qsizetype &i, qsizetype n, char16_t out[3]);

// A lower-cased needle prepared for repeated searches (failure table of Knuth-Morris-Pratt).
class Needle
{
public:
    explicit Needle(QStringView text);

    bool empty() const { return m_units.isEmpty(); }

    // Where the lower-cased haystack holds the needle: Equal, Prefix (begins with it but is
    // longer), Inside (somewhere later), or None.
    enum class Match { Equal, Prefix, Inside, None };
    Match find_in(QStringView haystack) const;

private:
    QVarLengthArray<char16_t, 128> m_units;
    QVarLengthArray<int, 128> m_fail;
};

// Compares the lower-case forms of a and b in code point order (<0, 0, >0).
int compare_lowered(QStringView a, QStringView b);

// The first three code points of the lower-case form packed so that comparing keys
// agrees with compare_lowered whenever the keys differ (equal keys decide nothing).
quint64 lowered_sort_key(QStringView text);

} // namespace text_match
