#include "services/text_match.h"

#include <QChar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text_match {

namespace {

constexpr char16_t ascii_lower(char16_t u)
{
    return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
}

// Index of the first unit at or after `i` whose lower-case form may begin with `first`,
// or n. Only a non-ASCII unit can lower to a non-ASCII unit, and an ASCII unit lowers to
// `first` only if it equals it once bit 0x20 is set on both; every non-ASCII unit stays a
// candidate (the Kelvin sign lowers to 'k'). Candidates are confirmed by the caller.
qsizetype next_candidate(const char16_t *s, qsizetype i, qsizetype n, char16_t first)
{
    const bool ascii_first = first < 0x80;
    const char16_t folded = char16_t(first | 0x20);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i high_bits = _mm_set1_epi16(short(0xFF80));
    const __m128i case_bit = _mm_set1_epi16(0x20);
    const __m128i target = _mm_set1_epi16(short(folded));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const int ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high_bits), zero));
        int hits = ~ascii & 0xFFFF;
        if (ascii_first)
            hits |= _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(v, case_bit), target));
        if (hits)
            return i + __builtin_ctz(unsigned(hits)) / 2;
    }
#endif
    for (; i < n; ++i) {
        const char16_t u = s[i];
        if (u >= 0x80 || (ascii_first && char16_t(u | 0x20) == folded))
            return i;
    }
    return n;
}

} // namespace

int lower_next(const char16_t *s, qsizetype &i, qsizetype n, char16_t out[3])
{
    const char16_t u = s[i++];
    if (u < 0x80) {
        out[0] = ascii_lower(u);
        return 1;
    }
    char32_t cp = u;
    if (QChar::isHighSurrogate(u) && i < n && QChar::isLowSurrogate(s[i]))
        cp = QChar::surrogateToUcs4(u, s[i++]);
    if (cp == 0x130) {
        // The one code point whose lower case is two code points; QChar::toLower leaves it.
        out[0] = u'i';
        out[1] = char16_t(0x307);
        return 2;
    }
    cp = QChar::toLower(cp);
    if (QChar::requiresSurrogates(cp)) {
        out[0] = QChar::highSurrogate(cp);
        out[1] = QChar::lowSurrogate(cp);
        return 2;
    }
    out[0] = char16_t(cp);
    return 1;
}

Needle::Needle(QStringView text)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    char16_t buf[3];
    for (qsizetype i = 0; i < n;) {
        const int k = lower_next(s, i, n, buf);
        m_units.append(buf, k);
    }
    m_fail.resize(m_units.size());
    int k = 0;
    if (!m_fail.isEmpty())
        m_fail[0] = 0;
    for (qsizetype q = 1; q < m_units.size(); ++q) {
        while (k > 0 && m_units[q] != m_units[k])
            k = m_fail[k - 1];
        if (m_units[q] == m_units[k])
            ++k;
        m_fail[q] = k;
    }
}

Needle::Match Needle::find_in(QStringView haystack) const
{
    const qsizetype m = m_units.size();
    if (m == 0)
        return Match::None;
    const char16_t *s = haystack.utf16();
    const char16_t *q = m_units.constData();
    const int *fail = m_fail.constData();
    const qsizetype n = haystack.size();
    qsizetype i = 0;
    qsizetype consumed = 0; // lower-cased units fed to the automaton so far
    int j = 0;
    char16_t buf[3];
    for (;;) {
        if (j == 0) {
            // Skipped units are ASCII, one lower-cased unit each.
            const qsizetype next = next_candidate(s, i, n, q[0]);
            consumed += next - i;
            i = next;
            if (i >= n)
                return Match::None;
        }
        const int k = lower_next(s, i, n, buf);
        for (int t = 0; t < k; ++t) {
            const char16_t u = buf[t];
            while (j > 0 && q[j] != u)
                j = fail[j - 1];
            if (q[j] == u)
                ++j;
            ++consumed;
            if (j == m) {
                if (consumed != m)
                    return Match::Inside;
                return (t == k - 1 && i >= n) ? Match::Equal : Match::Prefix;
            }
        }
    }
}

namespace {

// Walks the lower-case form of a text as code points.
class LoweredCodePoints
{
public:
    explicit LoweredCodePoints(QStringView text) : m_s(text.utf16()), m_n(text.size()) {}

    // Next code point, or -1 at the end.
    qint32 next()
    {
        if (m_pending_pos < m_pending_len)
            return m_pending[m_pending_pos++];
        if (m_i >= m_n)
            return -1;
        char16_t buf[3];
        const int k = lower_next(m_s, m_i, m_n, buf);
        m_pending_len = 0;
        m_pending_pos = 0;
        for (int t = 0; t < k; ++t) {
            if (QChar::isHighSurrogate(buf[t]) && t + 1 < k && QChar::isLowSurrogate(buf[t + 1])) {
                m_pending[m_pending_len++] = qint32(QChar::surrogateToUcs4(buf[t], buf[t + 1]));
                ++t;
            } else {
                m_pending[m_pending_len++] = buf[t];
            }
        }
        return m_pending[m_pending_pos++];
    }

private:
    const char16_t *m_s;
    qsizetype m_n;
    qsizetype m_i = 0;
    qint32 m_pending[3] = {};
    int m_pending_len = 0;
    int m_pending_pos = 0;
};

} // namespace

int compare_lowered(QStringView a, QStringView b)
{
    LoweredCodePoints left(a);
    LoweredCodePoints right(b);
    for (;;) {
        const qint32 x = left.next();
        const qint32 y = right.next();
        if (x != y)
            return x < y ? -1 : 1;
        if (x < 0)
            return 0;
    }
}

} // namespace text_match
