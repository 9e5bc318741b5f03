#include "checklist_estimate.h"

#include "locale_service.h"
#include "string_keys.h"
#include "value_ranges.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace checklist_estimate {

namespace {

enum class Unit { Hour, Minute };

QString unit_key(QString word)
{
    word.remove(QLatin1Char('.'));
    return word.toCaseFolded();
}

// The word right after the number `number` in a sentence such as "Snooze 15 minutes":
// most languages name the unit there. A number joined to its word ("15分後に") gives nothing;
// the catalogue's short unit covers those languages.
QString word_after_number(const QString &sentence, const QString &number)
{
    const QStringList words = sentence.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype at = 0; at + 1 < words.size(); ++at) {
        // "ל־15 דקות": the number may end a word of its own.
        const QString &word = words.at(at);
        if (word.endsWith(number) &&
            (word.size() == number.size() || !word.at(word.size() - number.size() - 1).isDigit()))
            return words.at(at + 1);
    }
    return {};
}

// Hour and minute words: English spellings and those of every catalogue.
const QHash<QString, Unit> &unit_words()
{
    static const QHash<QString, Unit> words = [] {
        QHash<QString, Unit> found;
        const auto add = [&found](const QString &word, Unit unit) {
            const QString key = unit_key(word.trimmed());
            // A lone Latin letter of another language ("s", "t", "p") would read "(30 s)" as
            // hours; only English "h" and "m" are taken.
            const bool lone_latin_letter = key.size() == 1 && key.front().unicode() < 0x80;
            if (!key.isEmpty() && !key.front().isDigit() && (!lone_latin_letter || key == u"h" || key == u"m"))
                found.insert(key, unit);
        };
        // "Std." is how German writes hours in short; no catalogue has it.
        for (const char *word : {"h", "hr", "hrs", "hour", "hours", "std"})
            add(QString::fromLatin1(word), Unit::Hour);
        for (const char *word : {"m", "min", "mins", "minute", "minutes"})
            add(QString::fromLatin1(word), Unit::Minute);
        for (const auto &[code, name] : locale_service::SUPPORTED_LOCALES()) {
            add(locale_service::text_in(code, strings::TIME_UNIT_HOUR_SHORT), Unit::Hour);
            add(locale_service::text_in(code, strings::TIME_UNIT_MINUTE_SHORT), Unit::Minute);
            add(locale_service::text_in(code, strings::DIALOG_ADD_ITEM_TIME_SUFFIX), Unit::Minute);
            add(word_after_number(locale_service::text_in(code, strings::REMINDER_ACTION_SNOOZE_15M),
                                  QStringLiteral("15")),
                Unit::Minute);
            add(word_after_number(locale_service::text_in(code, strings::REMINDER_ACTION_SNOOZE_HOUR),
                                  QStringLiteral("1")),
                Unit::Hour);
            add(word_after_number(locale_service::text_in(code, strings::DATA_BAD_ESTIMATE), QStringLiteral("{value}")),
                Unit::Minute);
        }
        return found;
    }();
    return words;
}

// A unit word as written, or one of its longer forms ("hour" in "hours", "час" in "часов").
std::optional<Unit> unit_of(const QString &word)
{
    const QString key = unit_key(word);
    const QHash<QString, Unit> &words = unit_words();
    if (const auto exact = words.constFind(key); exact != words.cend())
        return *exact;
    for (qsizetype length = key.size() - 1; length >= 3; --length) {
        if (const auto stem = words.constFind(key.left(length)); stem != words.cend())
            return *stem;
    }
    return std::nullopt;
}

bool is_word_char(QChar c)
{
    return c.isLetter() || c.isMark() || c == QLatin1Char('.') || c == QChar(0x05F3) || c == QLatin1Char('\'');
}

bool is_range_mark(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2013) || c == QChar(0x2014) || c == QLatin1Char('~');
}

// "1:30" and "0:17:04": hours, minutes and seconds.
std::optional<double> clock_minutes(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    QList<int> values;
    for (qsizetype at = 0; at < parts.size(); ++at) {
        bool ok = false;
        const int value = parts.at(at).toInt(&ok);
        if (!ok || parts.at(at).isEmpty() || (at > 0 && (parts.at(at).size() != 2 || value > 59)))
            return std::nullopt;
        values.append(value);
    }
    return values.at(0) * 60.0 + values.at(1) + (values.size() == 3 ? values.at(2) / 60.0 : 0.0);
}

struct Token
{
    enum class Kind { Number, Word, Range } kind;
    double number = 0;
    QString word;
};

std::optional<QList<Token>> tokens_of(const QString &text)
{
    QList<Token> tokens;
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (c.isSpace()) {
            ++at;
        } else if (c.isDigit()) {
            QString digits;
            while (at < text.size() &&
                   (text.at(at).isDigit() || ((text.at(at) == QLatin1Char('.') || text.at(at) == QLatin1Char(',')) &&
                                              at + 1 < text.size() && text.at(at + 1).isDigit()))) {
                digits += text.at(at).isDigit() ? QChar(u'0' + text.at(at).digitValue()) : QChar(u'.');
                ++at;
            }
            tokens.append({Token::Kind::Number, digits.toDouble(), {}});
        } else if (is_range_mark(c)) {
            tokens.append({Token::Kind::Range, 0, {}});
            ++at;
        } else if (is_word_char(c)) {
            const qsizetype start = at;
            while (at < text.size() && is_word_char(text.at(at)))
                ++at;
            tokens.append({Token::Kind::Word, 0, text.mid(start, at - start)});
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

// "1h 30m", "2 hours", "3-4 hours", "1.5h", "1 h 30": amounts each followed by its unit, a
// last bare number counting as minutes after hours.
std::optional<double> amount_minutes(const QString &text)
{
    const std::optional<QList<Token>> tokens = tokens_of(text);
    if (!tokens || tokens->isEmpty())
        return std::nullopt;
    double minutes = 0;
    bool any_unit = false;
    std::optional<Unit> last_unit;
    qsizetype at = 0;
    while (at < tokens->size()) {
        if (tokens->at(at).kind != Token::Kind::Number)
            return std::nullopt;
        double amount = tokens->at(at).number;
        ++at;
        if (at + 1 < tokens->size() && tokens->at(at).kind == Token::Kind::Range &&
            tokens->at(at + 1).kind == Token::Kind::Number) {
            amount = std::max(amount, tokens->at(at + 1).number);
            at += 2;
        }
        if (at == tokens->size()) {
            // "1h 30": the bare rest is minutes; a number alone is no estimate.
            if (last_unit != Unit::Hour)
                return std::nullopt;
            minutes += amount;
            break;
        }
        if (tokens->at(at).kind != Token::Kind::Word)
            return std::nullopt;
        const std::optional<Unit> unit = unit_of(tokens->at(at).word);
        if (!unit)
            return std::nullopt;
        minutes += *unit == Unit::Hour ? amount * 60 : amount;
        any_unit = true;
        last_unit = unit;
        ++at;
    }
    if (!any_unit)
        return std::nullopt;
    return minutes;
}

QString without_approximation(QString text)
{
    text = text.trimmed();
    while (!text.isEmpty() && (text.front() == QLatin1Char('~') || text.front() == QChar(0x2248)))
        text = text.mid(1).trimmed();
    return text;
}

struct Group
{
    qsizetype open = 0;
    qsizetype close = 0;
};

// The bracket that closes `open`: "(", "[", and the full-width "（" and "【" of Chinese and
// Japanese text; nothing for any other character.
QChar closing_of(QChar open)
{
    switch (open.unicode()) {
    case u'(':
        return QLatin1Char(')');
    case u'[':
        return QLatin1Char(']');
    case 0xFF08:
        return QChar(0xFF09);
    case 0x3010:
        return QChar(0x3011);
    default:
        return {};
    }
}

// Innermost bracketed parts of `text`, in order.
QList<Group> bracket_groups(const QString &text)
{
    QList<Group> groups;
    qsizetype open = -1;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (!closing_of(c).isNull()) {
            open = at;
        } else if (open >= 0 && c == closing_of(text.at(open))) {
            groups.append({open, at});
            open = -1;
        }
    }
    return groups;
}

QString tidy_rest(QString rest)
{
    rest = rest.simplified();
    // "Title — (30 min)" leaves a dangling dash or colon.
    while (!rest.isEmpty() && (is_range_mark(rest.back()) || rest.back() == QLatin1Char(':') ||
                               rest.back() == QLatin1Char('|') || rest.back() == QLatin1Char(',')))
        rest = rest.chopped(1).trimmed();
    return rest;
}

} // namespace

std::optional<double> minutes_of(const QString &text)
{
    const QString bare = without_approximation(text);
    if (bare.isEmpty())
        return std::nullopt;
    if (const std::optional<double> clock = clock_minutes(bare))
        return clock;
    return amount_minutes(bare);
}

std::optional<Found> split(const QString &title)
{
    const QList<Group> groups = bracket_groups(title);
    for (auto group = groups.crbegin(); group != groups.crend(); ++group) {
        const std::optional<double> minutes = minutes_of(title.mid(group->open + 1, group->close - group->open - 1));
        if (!minutes)
            continue;
        // "Day 1 (1:30): HTML" keeps its colon where it was.
        const QString after = title.mid(group->close + 1);
        const bool punctuation_next = !after.isEmpty() && after.front().isPunct() && closing_of(after.front()).isNull();
        const QString rest =
            tidy_rest(title.left(group->open).trimmed() + (punctuation_next ? QString() : QStringLiteral(" ")) + after);
        if (rest.isEmpty())
            return std::nullopt;
        const long rounded = std::lround(std::min(*minutes, 1e9));
        const int kept =
            static_cast<int>(std::clamp<long>(rounded, value_ranges::ESTIMATE_MIN, value_ranges::ESTIMATE_MAX));
        return Found{rest, kept, kept != rounded};
    }
    return std::nullopt;
}

} // namespace checklist_estimate
