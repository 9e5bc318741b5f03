/*
 * Computes focus time from stored times and converts the timer's state to and from JSON. Elapsed
 * time is the seconds of ended runs plus the current run up to a given moment, so nothing has to
 * tick. Reading is lenient: odd optional fields fall back to defaults, while a missing item or
 * start time rejects the whole entry.
 */
#include "focus/focus_state.h"

#include <QJsonValue>

#include <algorithm>

namespace focus {

namespace {

// Stored in UTC, so a change of time zone between runs does not move the moment.
QJsonValue time_json(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(time->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

// Null, a missing key or a value that is no string reads as an empty text, which is no valid time
// and gives nothing.
std::optional<QDateTime> time_of(const QJsonValue &value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// These names are the stored form: changing one makes saved timers in that phase read back as
// Focus.
const char *phase_name(Phase phase)
{
    switch (phase) {
    case Phase::BreakDue:
        return "break_due";
    case Phase::Break:
        return "break";
    case Phase::FocusDue:
        return "focus_due";
    case Phase::Focus:
        break;
    }
    return "focus";
}

Phase phase_of(const QString &name)
{
    for (const Phase phase : {Phase::BreakDue, Phase::Break, Phase::FocusDue}) {
        if (name == QLatin1String(phase_name(phase)))
            return phase;
    }
    return Phase::Focus;
}

} // namespace

qint64 FocusState::elapsed_seconds(const QDateTime &now) const
{
    // A clock set back behind the start counts as zero, not as negative time.
    const qint64 current = running_since ? std::max<qint64>(0, running_since->secsTo(now)) : 0;
    return counted_seconds + current;
}

int FocusState::minutes(const QDateTime &now) const
{
    // Half a minute is added before the division cuts off: 89 s gives 119 / 60 = 1, and 90 s gives
    // 120 / 60 = 2.
    return static_cast<int>((elapsed_seconds(now) + 30) / 60);
}

QJsonObject FocusState::to_json() const
{
    // JSON numbers are doubles here, exact for whole numbers up to 2^53.
    return {{QStringLiteral("item_id"), static_cast<double>(item_id)},
            {QStringLiteral("title"), title},
            {QStringLiteral("started_at"), time_json(started_at)},
            {QStringLiteral("counted_seconds"), static_cast<double>(counted_seconds)},
            {QStringLiteral("running_since"), time_json(running_since)},
            {QStringLiteral("pomodoro"), pomodoro},
            {QStringLiteral("phase"), QLatin1String(phase_name(phase))},
            {QStringLiteral("turn_base_seconds"), static_cast<double>(turn_base_seconds)},
            {QStringLiteral("break_since"), time_json(break_since)},
            {QStringLiteral("away_since"), time_json(away_since)},
            {QStringLiteral("last_check"), time_json(last_check)}};
}

std::optional<FocusState> FocusState::from_json(const QJsonObject &json)
{
    FocusState state;
    state.item_id = static_cast<qint64>(json.value(QLatin1String("item_id")).toDouble());
    const std::optional<QDateTime> started = time_of(json.value(QLatin1String("started_at")));
    // An empty object, as saved when no timer is left, ends here.
    if (state.item_id == 0 || !started)
        return std::nullopt;
    state.started_at = *started;
    state.title = json.value(QLatin1String("title")).toString();
    state.counted_seconds = std::max<qint64>(0, json.value(QLatin1String("counted_seconds")).toInteger());
    state.running_since = time_of(json.value(QLatin1String("running_since")));
    state.pomodoro = json.value(QLatin1String("pomodoro")).toBool();
    state.phase = phase_of(json.value(QLatin1String("phase")).toString());
    state.turn_base_seconds = std::max<qint64>(0, json.value(QLatin1String("turn_base_seconds")).toInteger());
    state.break_since = time_of(json.value(QLatin1String("break_since")));
    state.away_since = time_of(json.value(QLatin1String("away_since")));
    // Without a stored check the time stays invalid, and the timer then skips its question about a
    // gap.
    state.last_check = time_of(json.value(QLatin1String("last_check"))).value_or(QDateTime());
    return state;
}

} // namespace focus
