// Replays review histories with the pinned ts-fsrs (package-lock.json) and prints what it
// schedules after each review, and the range it fuzzes intervals over, for tst_fsrs to
// compare with our scheduler.
//
// stdin:  { "histories": [{ "name", "retention", "maximum_interval", "start": ms,
//                           "history": "G@1 G+2d A@0.5 ..." }],
//           "fuzz_ranges": [[interval, elapsed_days, maximum_interval]] }
// stdout: { "histories": [{ "name", "reviews": [{ "grade", "at": ms, "state", "stability",
//             "difficulty", "due": ms, "reps", "lapses", "elapsed_days", "scheduled_days" }] }],
//           "fuzz_ranges": [[low, high]] }
//
// A history is reviews separated by spaces: the grade (A, H, G, E), then when it happens:
//   @F   F times the scheduled wait after the previous review (@1 on time, @0.5 early, @3 late;
//        a new step is due at the start)
//   +Nm  N minutes after the previous review (or the start)
//   +Nd  N days after the previous review (or the start)
import { fsrs, createEmptyCard, get_fuzz_range, Rating, State } from 'ts-fsrs';
import { readFileSync } from 'node:fs';

const GRADES = { A: Rating.Again, H: Rating.Hard, G: Rating.Good, E: Rating.Easy };
const MINUTE = 60 * 1000;
const DAY = 24 * 60 * MINUTE;

function replay({ name, retention, maximum_interval, start, history }) {
  const scheduler = fsrs({ request_retention: retention, maximum_interval, enable_fuzz: false });
  let card = createEmptyCard(new Date(start));
  let previous = start;
  const reviews = [];
  for (const token of history.trim().split(/\s+/)) {
    const match = /^([AHGE])(?:@([\d.]+)|\+(\d+)([md]))$/.exec(token);
    if (!match) throw new Error(`${name}: cannot read "${token}"`);
    let at;
    if (match[2] !== undefined) {
      const from = card.state === State.New ? card.due.getTime() : previous;
      at = Math.round(from + Number(match[2]) * (card.due.getTime() - from));
    } else {
      at = previous + Number(match[3]) * (match[4] === 'm' ? MINUTE : DAY);
    }
    const grade = GRADES[match[1]];
    card = scheduler.next(card, new Date(at), grade).card;
    previous = at;
    reviews.push({
      grade, at, state: card.state, stability: card.stability, difficulty: card.difficulty,
      due: card.due.getTime(), reps: card.reps, lapses: card.lapses,
      elapsed_days: card.elapsed_days, scheduled_days: card.scheduled_days,
    });
  }
  return { name, reviews };
}

const input = JSON.parse(readFileSync(0, 'utf8'));
process.stdout.write(JSON.stringify({
  histories: input.histories.map(replay),
  fuzz_ranges: input.fuzz_ranges.map(([interval, elapsed, maximum]) => {
    const { min_ivl, max_ivl } = get_fuzz_range(interval, elapsed, maximum);
    return [min_ivl, max_ivl];
  }),
}));
