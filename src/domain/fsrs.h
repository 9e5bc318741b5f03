#pragma once

#include <QDateTime>

// When a finished step comes back for review: FSRS-5 as ts-fsrs 4.7.1 schedules it, with
// the FSRS-5 default parameters and the reference's default short-term steps (a new step
// comes back after 1, 5 or 10 minutes, a forgotten one after 5 or 10), so a review history
// lands on the same states and due times as in the reference. Two choices of our own: the
// maximum interval is never passed (the reference keeps Good and Easy a day apart even at
// the cap), and a review dated before the previous one counts as no time elapsed.
// Pure: the time of each review is passed in.
namespace fsrs {

enum class State { New = 0, Learning = 1, Review = 2, Relearning = 3 };
enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

inline constexpr double DEFAULT_RETENTION = 0.9;
inline constexpr double RETENTION_MIN = 0.70;
inline constexpr double RETENTION_MAX = 0.97;
inline constexpr int DEFAULT_MAXIMUM_INTERVAL = 3650;
inline constexpr int MAXIMUM_INTERVAL_MIN = 1;
inline constexpr int MAXIMUM_INTERVAL_MAX = 36500;

struct Parameters
{
    // The recall probability a step is due at; outside RETENTION_MIN..MAX it is clamped.
    double desired_retention = DEFAULT_RETENTION;
    // Days; outside MAXIMUM_INTERVAL_MIN..MAX it is clamped.
    int maximum_interval = DEFAULT_MAXIMUM_INTERVAL;
    // Spreads intervals of three days and more over a few days either side, so steps
    // finished together do not keep falling due together. The spread is drawn from the
    // review itself (its time, the repetitions and the memory state), so the same review
    // always gets the same interval.
    bool fuzz = false;
};

// A step's review state.
struct Card
{
    State state = State::New;
    double stability = 0;  // days until recall falls to 90%; 0 while New
    double difficulty = 0; // 1 (easy) to 10; 0 while New
    QDateTime due;
    QDateTime last_review; // invalid until the first review
    int reps = 0;
    int lapses = 0; // times forgotten after it had graduated to Review

    friend bool operator==(const Card &, const Card &) = default;
};

struct Scheduled
{
    Card card;
    // Calendar days (UTC, as the reference counts them) from the previous review; 0 for
    // the first.
    int elapsed_days = 0;
    // Whole days from this review to the due time; 0 while it comes back within minutes.
    int scheduled_days = 0;
};

// The state after grading `card` at `at`.
Scheduled next(const Card &card, Grade grade, const QDateTime &at, const Parameters &parameters = {});

// The days a fuzzed interval of `interval` days may land on: a day either side plus 15% of
// the days between 2.5 and 7, 10% of those up to 20 and 5% beyond; never under two days,
// nor (for an interval longer than the time already waited) back to `elapsed_days`.
struct FuzzRange
{
    int low = 0;
    int high = 0;
};
FuzzRange fuzz_range(int interval, int elapsed_days, int maximum_interval);

// The probability of recalling a step `elapsed_days` after a review left it with `stability`.
double retrievability(double elapsed_days, double stability);

} // namespace fsrs
