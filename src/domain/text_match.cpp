#include "text_match.h"

#include <QChar>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text_match {

namespace {

constexpr char16_t ascii_lower(char16_t u)
{
    return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
}

// The one non-ASCII unit whose lower-case form begins with the ASCII unit `c`, or a
// non-character when there is none: the dotted capital I lowers to "i" + U+0307 and the
// Kelvin sign to "k"; every other non-ASCII code point lowers to non-ASCII units (the
// tests check this against the whole of Unicode).
constexpr char16_t non_ascii_lowering_to(char16_t c)
{
    return c == u'i' ? char16_t(0x130) : c == u'k' ? char16_t(0x212A) : char16_t(0xFFFF);
}

// Finds where a match of the lower-cased needle may start, scanning 8 units at a time.
// For a needle beginning with an ASCII unit, a start is an ASCII unit equal to it once bit
// 0x20 is set on both (followed, for needles of two units or more, by a unit passing the
// same test against the second), or the non-ASCII unit lowering to it. For any other
// needle every non-ASCII unit may start a match. Candidates are confirmed by the caller,
// so the test only has to be a superset of the real starts.
class CandidateScanner
{
public:
    CandidateScanner(const char16_t *needle, qsizetype m)
        : m_first(needle[0]), m_second(m > 1 ? needle[1] : 0), m_pair(m > 1 && needle[0] < 0x80)
    {}

    // The first candidate at or after i, or n.
    qsizetype next(const char16_t *s, qsizetype i, qsizetype n) const
    {
#if defined(__SSE2__)
        if (m_first >= 0x80)
            i = scan_blocks_non_ascii(s, i, n);
        else
            i = m_pair ? scan_blocks<true>(s, i, n - 1) : scan_blocks<false>(s, i, n);
#endif
        for (; i < n; ++i) {
            if (is_candidate(s, i, n))
                return i;
        }
        return n;
    }

private:
#if defined(__SSE2__)
    // Each stops at the block holding a candidate (the scalar loop then finds it) or
    // before the first incomplete block.
    qsizetype scan_blocks_non_ascii(const char16_t *s, qsizetype i, qsizetype n) const
    {
        const __m128i high_bits = _mm_set1_epi16(short(0xFF80));
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high_bits), _mm_setzero_si128())) != 0xFFFF)
                return i;
        }
        return i;
    }

    template <bool Pair>
    qsizetype scan_blocks(const char16_t *s, qsizetype i, qsizetype end) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i ones = _mm_cmpeq_epi16(zero, zero);
        const __m128i high_bits = _mm_set1_epi16(short(0xFF80));
        const __m128i case_bit = _mm_set1_epi16(0x20);
        const __m128i first = _mm_set1_epi16(short(m_first | 0x20));
        const __m128i first_other = _mm_set1_epi16(short(non_ascii_lowering_to(m_first)));
        const bool second_ascii = m_second < 0x80;
        // (w | 0x20) is never 0, so a non-ASCII second unit matches no ASCII unit.
        const __m128i second = _mm_set1_epi16(short(second_ascii ? (m_second | 0x20) : 0));
        const __m128i second_other =
            _mm_set1_epi16(short(second_ascii ? non_ascii_lowering_to(m_second) : char16_t(0xFFFF)));
        for (; i + 8 <= end; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            __m128i start = _mm_cmpeq_epi16(_mm_or_si128(v, case_bit), first);
            if constexpr (Pair) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 1));
                __m128i follow =
                    _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(w, case_bit), second), _mm_cmpeq_epi16(w, second_other));
                if (!second_ascii) {
                    follow = _mm_or_si128(follow,
                                          _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(w, high_bits), zero), ones));
                }
                start = _mm_and_si128(start, follow);
            }
            start = _mm_or_si128(start, _mm_cmpeq_epi16(v, first_other));
            if (_mm_movemask_epi8(start))
                return i;
        }
        return i;
    }
#endif

    bool is_candidate(const char16_t *s, qsizetype i, qsizetype n) const
    {
        const char16_t u = s[i];
        if (m_first >= 0x80)
            return u >= 0x80;
        if (u == non_ascii_lowering_to(m_first))
            return true;
        if (char16_t(u | 0x20) != char16_t(m_first | 0x20))
            return false;
        if (!m_pair)
            return true;
        if (i + 1 >= n)
            return false; // one ASCII unit left cannot hold two
        const char16_t w = s[i + 1];
        if (m_second >= 0x80)
            return w >= 0x80;
        return char16_t(w | 0x20) == char16_t(m_second | 0x20) || w == non_ascii_lowering_to(m_second);
    }

    char16_t m_first;
    char16_t m_second;
    bool m_pair;
};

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
    const CandidateScanner scanner(q, m);
    char16_t buf[3];
    for (;;) {
        if (j == 0) {
            // Skipped units are ASCII, one lower-cased unit each.
            const qsizetype next = scanner.next(s, i, n);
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
    // ASCII runs compare unit by unit; the first non-ASCII unit on either side hands over
    // to the general walk (both sides are then at a code point boundary).
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            break;
        if (x != y) {
            const char16_t lx = ascii_lower(x);
            const char16_t ly = ascii_lower(y);
            if (lx != ly)
                return lx < ly ? -1 : 1;
        }
    }
    if (i == common && i == a.size() && i == b.size())
        return 0;
    LoweredCodePoints left(a.sliced(i));
    LoweredCodePoints right(b.sliced(i));
    for (;;) {
        const qint32 x = left.next();
        const qint32 y = right.next();
        if (x != y)
            return x < y ? -1 : 1;
        if (x < 0)
            return 0;
    }
}

quint64 lowered_sort_key(QStringView text)
{
    // 21 bits per code point, stored plus one so that "ends here" sorts first.
    LoweredCodePoints walk(text);
    quint64 key = 0;
    for (int k = 0; k < 3; ++k) {
        const qint32 cp = walk.next();
        key = (key << 21) | quint64(cp < 0 ? 0 : cp + 1);
        if (cp < 0) {
            key <<= 21 * (2 - k);
            break;
        }
    }
    return key;
}

} // namespace text_match
