#include "fsrs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace fsrs {

namespace {

// FSRS-5's default weights, w0..w18.
constexpr std::array<double, 19> W = {0.40255, 1.18385, 3.173,  15.69105, 7.1949, 0.5345, 1.4604,
                                      0.0046,  1.54575, 0.1192, 1.01925,  1.9395, 0.11,   0.29605,
                                      2.2698,  0.2315,  2.9898, 0.51655,  0.6621};
constexpr double DECAY = -0.5;
constexpr double FACTOR = 19.0 / 81.0; // makes recall 90% when elapsed time equals stability
constexpr double STABILITY_MIN = 0.01;
constexpr double STABILITY_MAX = 36500;
constexpr qint64 MS_PER_DAY = 24 * 60 * 60 * 1000;

// The reference keeps eight decimals after most steps; keeping the same ones puts an interval
// that sits on a rounding boundary on the same day as there.
double eight_decimals(double value)
{
    return std::round(value * 1e8) / 1e8;
}

// Halves round up, as JavaScript's Math.round does.
double round_half_up(double value)
{
    return std::floor(value + 0.5);
}

double w(Grade grade)
{
    return W[size_t(grade) - 1];
}

double grade_value(Grade grade)
{
    return double(int(grade));
}

// NaN lands on the lower bound, so a damaged stored value cannot poison later reviews.
double bounded(double value, double low, double high)
{
    return value >= low ? std::min(value, high) : low;
}

double bounded_stability(double stability)
{
    return eight_decimals(bounded(stability, STABILITY_MIN, STABILITY_MAX));
}

double bounded_difficulty(double difficulty)
{
    return bounded(eight_decimals(difficulty), 1, 10);
}

double initial_stability(Grade grade)
{
    return std::max(w(grade), 0.1);
}

double initial_difficulty(Grade grade)
{
    return bounded_difficulty(W[4] - std::exp((grade_value(grade) - 1) * W[5]) + 1);
}

// Harder grades raise difficulty, less so the nearer it is to 10, and every review pulls it
// a little back toward the difficulty of a first Easy.
double next_difficulty(double difficulty, Grade grade)
{
    const double change = -W[6] * (grade_value(grade) - 3);
    const double damped = eight_decimals(change * (10 - difficulty) / 9);
    const double reverted = eight_decimals(W[7] * initial_difficulty(Grade::Easy) + (1 - W[7]) * (difficulty + damped));
    return bounded_difficulty(reverted);
}

// Recalled: stability grows, the more the lower the recall probability was.
double recalled_stability(double difficulty, double stability, double recall, Grade grade)
{
    const double hard_penalty = grade == Grade::Hard ? W[15] : 1;
    const double easy_bonus = grade == Grade::Easy ? W[16] : 1;
    const double growth = std::exp(W[8]) * (11 - difficulty) * std::pow(stability, -W[9]) *
                          (std::exp((1 - recall) * W[10]) - 1) * hard_penalty * easy_bonus;
    return bounded_stability(stability * (1 + growth));
}

double forgotten_stability(double difficulty, double stability, double recall)
{
    return bounded_stability(W[11] * std::pow(difficulty, -W[12]) * (std::pow(stability + 1, W[13]) - 1) *
                             std::exp((1 - recall) * W[14]));
}

// Reviews within the same learning session change stability by the grade alone.
double short_term_stability(double stability, Grade grade)
{
    return bounded_stability(stability * std::exp(W[17] * (grade_value(grade) - 3 + W[18])));
}

// The interval in days at which recall is predicted to fall to the desired retention.
double interval_modifier(double retention)
{
    return eight_decimals((std::pow(retention, 1 / DECAY) - 1) / FACTOR);
}

// A uniform number in [0, 1) that depends only on the review (splitmix64's finaliser).
double review_noise(const QDateTime &at, int reps, double memory)
{
    std::uint64_t x = std::uint64_t(at.toMSecsSinceEpoch()) * 0x9E3779B97F4A7C15ULL;
    x ^= std::uint64_t(reps) + 0x632BE59BD9B4E019ULL + (x << 6) + (x >> 2);
    x ^= std::uint64_t(std::llround(memory * 1e6)) + 0x9E3779B97F4A7C15ULL + (x << 6) + (x >> 2);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return double(x >> 11) / double(1ULL << 53);
}

struct Context
{
    double modifier;
    int maximum_interval;
    bool fuzz;
    int elapsed_days;
    double noise;
};

int fuzzed(int interval, const Context &context)
{
    if (!context.fuzz || interval < 3)
        return interval;
    const FuzzRange range = fuzz_range(interval, context.elapsed_days, context.maximum_interval);
    return range.low + int(std::floor(context.noise * (range.high - range.low + 1)));
}

int interval_for(double stability, const Context &context)
{
    const double days = std::max(1.0, round_half_up(stability * context.modifier));
    return fuzzed(int(std::min(days, double(context.maximum_interval))), context);
}

void due_in_minutes(Scheduled &result, const QDateTime &at, int minutes)
{
    result.scheduled_days = 0;
    result.card.due = at.addSecs(qint64(minutes) * 60);
}

// Whole days of 24 hours, as the reference adds them (not calendar days, which a daylight
// saving change would stretch).
void due_in_days(Scheduled &result, const QDateTime &at, int days, const Context &context)
{
    result.scheduled_days = std::min(days, context.maximum_interval);
    result.card.due = at.addMSecs(qint64(result.scheduled_days) * MS_PER_DAY);
    result.card.state = State::Review;
}

void first_review(Scheduled &result, Grade grade, const QDateTime &at, const Context &context)
{
    result.card.difficulty = initial_difficulty(grade);
    result.card.stability = initial_stability(grade);
    result.card.state = State::Learning;
    switch (grade) {
    case Grade::Again:
        due_in_minutes(result, at, 1);
        break;
    case Grade::Hard:
        due_in_minutes(result, at, 5);
        break;
    case Grade::Good:
        due_in_minutes(result, at, 10);
        break;
    case Grade::Easy:
        due_in_days(result, at, interval_for(result.card.stability, context), context);
        break;
    }
}

// Learning and relearning stay in minutes until Good or Easy graduates the step.
void learning_review(Scheduled &result, const Card &before, Grade grade, const QDateTime &at, const Context &context)
{
    result.card.difficulty = next_difficulty(before.difficulty, grade);
    result.card.stability = short_term_stability(before.stability, grade);
    switch (grade) {
    case Grade::Again:
        due_in_minutes(result, at, 5);
        break;
    case Grade::Hard:
        due_in_minutes(result, at, 10);
        break;
    case Grade::Good:
        due_in_days(result, at, interval_for(result.card.stability, context), context);
        break;
    case Grade::Easy: {
        // Easy always comes back later than Good would have.
        const int good = interval_for(short_term_stability(before.stability, Grade::Good), context);
        due_in_days(result, at, std::max(interval_for(result.card.stability, context), good + 1), context);
        break;
    }
    }
}

void spaced_review(Scheduled &result, const Card &before, Grade grade, const QDateTime &at, const Context &context)
{
    const double recall = retrievability(result.elapsed_days, before.stability);
    result.card.difficulty = next_difficulty(before.difficulty, grade);
    if (grade == Grade::Again) {
        // Forgotten: relearn it, from a stability no higher than the short-term drop.
        const double dropped = eight_decimals(before.stability / std::exp(W[17] * W[18]));
        result.card.stability = std::min(std::max(dropped, STABILITY_MIN),
                                         forgotten_stability(before.difficulty, before.stability, recall));
        result.card.state = State::Relearning;
        result.card.lapses = before.lapses + 1;
        due_in_minutes(result, at, 5);
        return;
    }
    result.card.stability = recalled_stability(before.difficulty, before.stability, recall, grade);
    // Hard never comes back later than Good, Good always after Hard, Easy always after Good.
    const auto interval = [&](Grade of) {
        return interval_for(recalled_stability(before.difficulty, before.stability, recall, of), context);
    };
    const int hard = std::min(interval(Grade::Hard), interval(Grade::Good));
    const int good = std::max(interval(Grade::Good), hard + 1);
    const int days = grade == Grade::Hard   ? hard
                     : grade == Grade::Good ? good
                                            : std::max(interval(Grade::Easy), good + 1);
    due_in_days(result, at, days, context);
}

} // namespace

FuzzRange fuzz_range(int interval, int elapsed_days, int maximum_interval)
{
    const double days = interval;
    const double spread = 1 + 0.15 * std::max(std::min(days, 7.0) - 2.5, 0.0) +
                          0.10 * std::max(std::min(days, 20.0) - 7, 0.0) + 0.05 * std::max(days - 20, 0.0);
    const double capped = std::min(days, double(maximum_interval));
    FuzzRange range;
    range.low = std::max(2, int(round_half_up(capped - spread)));
    range.high = int(std::min(round_half_up(capped + spread), double(maximum_interval)));
    if (capped > elapsed_days)
        range.low = std::max(range.low, elapsed_days + 1);
    range.low = std::min(range.low, range.high);
    return range;
}

double retrievability(double elapsed_days, double stability)
{
    return eight_decimals(std::pow(1 + FACTOR * elapsed_days / stability, DECAY));
}

Scheduled next(const Card &card, Grade grade, const QDateTime &at, const Parameters &parameters)
{
    Card before = card;
    Scheduled result;
    if (before.state != State::New) {
        before.stability = bounded_stability(before.stability);
        before.difficulty = bounded_difficulty(before.difficulty);
        if (before.last_review.isValid()) {
            const qint64 days = before.last_review.toUTC().date().daysTo(at.toUTC().date());
            result.elapsed_days = int(std::max<qint64>(days, 0));
        }
    }
    // A new step's numbers are not read: they may be anything until its first review.
    const double memory = before.state == State::New ? 0 : before.difficulty * before.stability;
    result.card = before;
    result.card.last_review = at;
    result.card.reps = before.reps + 1;

    const Context context{
        interval_modifier(bounded(parameters.desired_retention, RETENTION_MIN, RETENTION_MAX)),
        int(bounded(parameters.maximum_interval, MAXIMUM_INTERVAL_MIN, MAXIMUM_INTERVAL_MAX)),
        parameters.fuzz,
        result.elapsed_days,
        parameters.fuzz ? review_noise(at, result.card.reps, memory) : 0,
    };
    switch (before.state) {
    case State::New:
        first_review(result, grade, at, context);
        break;
    case State::Learning:
    case State::Relearning:
        learning_review(result, before, grade, at, context);
        break;
    case State::Review:
        spaced_review(result, before, grade, at, context);
        break;
    }
    return result;
}

} // namespace fsrs
