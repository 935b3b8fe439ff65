// What the editor, the preview and the rule dialog say, worked out from the
// form and the preview; no component holds a sentence of its own.
import type { Role } from '../../lib/records';
import { hhmm, wallTime } from '../../lib/zone';
import { dayMonth, longDate, shortDate } from './calendar';
import { airing, type ClashInfo, type Plan, type PlanTime, type Preview, type PreviewRow } from './answer';
import { repeats, type RuleForm } from './form';

const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** The editor's length: "1 hour", "2 hours", "45 min", "1 h 30 min". */
export function lengthWords(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h === 0) return `${m} min`;
  if (m === 0) return plural(h, 'hour');
  return `${h} h ${m} min`;
}

/** An overlap: "45 minutes", "1 minute", "an hour", "2 hours". */
export function overlapWords(minutes: number): string {
  if (minutes === 60) return 'an hour';
  if (minutes > 60 && minutes % 60 === 0) return plural(minutes / 60, 'hour');
  return plural(minutes, 'minute');
}

/** Two times: "20:00 to 21:00". */
export const span = (start: number, minutes: number) => `${hhmm(start)} to ${hhmm(start + minutes)}`;

/** A clash's times: its own words, else its start and end in station time. */
export function clashTimes(c: ClashInfo, zone: string): string {
  if (c.when) return c.when;
  if (c.startMs === null) return '';
  return span(wallTime(c.startMs, zone).minutes, c.minutes ?? 60);
}

/** The offered clear time, on its button: "Try 21:00 to 22:00". */
export const tryLabel = (clear: { start: number; minutes: number }) => `Try ${span(clear.start, clear.minutes)}`;

export interface ClashWarning {
  text: string;
  /** A sentence that follows the warning. */
  advice: string | null;
  /** Whether the clear time is offered with it. */
  offer: boolean;
  /** The first date cannot be saved as it is. */
  refused: boolean;
}

const AT_ONCE = 'Where two shows overlap, the one that starts later is on air by the schedule: its presenter is named to callers and its step shapes the studio.';

function countSentence(clashing: number, of: number): string {
  if (of === 1) return 'This date clashes.';
  return `${clashing} of the next ${of} dates ${clashing === 1 ? 'clashes' : 'clash'}.`;
}

/** The warning over the dates when any airing date clashes; null when none does. */
export function clashWarning(preview: Preview, role: Role | null, zone: string): ClashWarning | null {
  const dates = airing(preview);
  const clashing = dates.filter((r) => r.clashes.length > 0);
  if (clashing.length === 0) return null;
  const refusedFirst = dates[0].clashes.find((c) => c.refused);
  if (refusedFirst) {
    const times = clashTimes(refusedFirst, zone);
    const names = refusedFirst.names.length ? `, with ${listWords(refusedFirst.names)}` : '';
    return {
      text: `${refusedFirst.show} has that time${times ? ` (${times})` : ''}${names}. Pick another time, or choose No dates yet and ask the station.`,
      advice: null,
      offer: preview.clear !== null,
      refused: true,
    };
  }
  const anyRefused = clashing.some((r) => r.clashes.some((c) => c.refused));
  if (role === 'presenter' || role === 'screener' || anyRefused) {
    const many = clashing.length > 1;
    return {
      text: countSentence(clashing.length, dates.length),
      advice: `You can save your show; ask the station about ${many ? 'those dates' : 'that date'} before you draft ${many ? 'them' : 'it'}.`,
      offer: false,
      refused: false,
    };
  }
  const every = clashing.length === dates.length;
  const first = clashing[0].clashes[0];
  const sameShow = every && clashing.every((r) => r.clashes.length === 1 && r.clashes[0].show === first.show);
  const text = sameShow
    ? `Every date overlaps ${first.show} (${clashTimes(first, zone)}) by ${overlapWords(first.overlap ?? clashing[0].minutes)}.`
    : countSentence(clashing.length, dates.length);
  return { text, advice: AT_ONCE, offer: every && preview.clear !== null, refused: false };
}

/** "Ada", "Ada and Bo", "Ada, Bo and Cy" */
export function listWords(names: string[]): string {
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
}

export const HELD = {
  problems: 'Put right what is marked first.',
  unreachable: 'The station cannot be reached.',
  working: 'Working out the dates…',
  noDates: 'This makes no dates.',
  taken: 'Another show has that time.',
  weeklyOnly: 'This station keeps a weekly time only.',
} as const;

/** Why saving is held: the first reason that applies, or null. */
export function heldReason(s: {
  formProblems: number;
  unreachable: boolean;
  preview: Preview | null;
  stale: boolean;
}): string | null {
  if (s.formProblems > 0) return HELD.problems;
  if (s.unreachable) return HELD.unreachable;
  if (!s.preview || s.stale) return HELD.working;
  if (s.preview.problems.length) return s.preview.problems[0].message;
  const dates = airing(s.preview);
  if (dates.length === 0) return HELD.noDates;
  if (dates[0].clashes.some((c) => c.refused)) return HELD.taken;
  return null;
}

/** Why saving is held on a station that keeps only a weekly slot. */
export function heldReasonWeekly(formProblems: number, fitsSlot: boolean): string | null {
  if (formProblems > 0) return HELD.problems;
  return fitsSlot ? null : HELD.weeklyOnly;
}

/** "every week", "every 2 weeks", "every month", "every 3 months", "every year" */
function cadence(form: RuleForm): string {
  const n = form.every ?? 1;
  if (form.kind === 'weekly') return n === 1 ? 'every week' : `every ${n} weeks`;
  if (form.kind === 'yearly') return 'every year';
  return n === 1 ? 'every month' : `every ${n} months`;
}

/** The line after the dates, or null while more follow. */
export function afterList(form: RuleForm, preview: Preview): string | null {
  if (form.kind === 'once') return 'It airs once, so this is the only date.';
  if (repeats(form.kind) && form.end.kind === 'never') return `and ${cadence(form)} after, with no end`;
  if (preview.more) return null;
  const n = preview.total ?? preview.rows.length;
  return n === 1 ? 'That is the only date.' : `Those are all ${n}.`;
}

export const MAX_LIMIT = 60;
export const FIRST_LIMIT = 10;

/** Whether "Show more dates" is offered. */
export const offerMore = (preview: Preview, shown: number) => preview.more === true && shown < MAX_LIMIT;

/** "1 skipped date and 2 moved dates no longer apply." */
export function droppedWords(skipped: number, moved: number): string | null {
  const parts = [
    skipped ? plural(skipped, 'skipped date') : '',
    moved ? plural(moved, 'moved date') : '',
  ].filter(Boolean);
  if (!parts.length) return null;
  return `${parts.join(' and ')} ${skipped + moved === 1 ? 'no longer applies' : 'no longer apply'}.`;
}

/** "Not moved: keep it between…" from the station's words on a move. */
export function notMoved(message: string): string {
  const lowered = message.charAt(0).toLowerCase() + message.slice(1);
  return `Not moved: ${/[.!?…]$/.test(lowered) ? lowered : `${lowered}.`}`;
}

/** The hint under "After {n} episodes". */
export function countHint(form: RuleForm, callerWords: string | null): string | null {
  if (form.end.kind !== 'count') return null;
  if (form.skip.length) return `Skipped dates do not count: the show runs until it has made ${form.end.count} episodes.`;
  return callerWords;
}

/** The count's words in the dialog of a show that has aired. */
export function countSoFar(count: number, aired: number, drafted: number): string {
  return `for ${count} episodes in all: ${aired} aired, ${drafted} drafted, ${Math.max(0, count - aired - drafted)} to come`;
}

export const LEAD = 'Give one date and time, then say whether it comes back.';

/** The dialog's lead: what has aired, which the rule does not change. */
export function airedLead(aired: number, since: string | null): string {
  if (aired <= 0) return LEAD;
  const has = aired === 1 ? '1 episode has aired' : `${aired} episodes have aired`;
  return `${has}${since ? ` since ${dayMonth(since)}` : ''}. ${aired === 1 ? 'It is' : 'They are'} not changed.`;
}

// ---- The preview's dates -------------------------------------------------------

/** A row's own line of state words. */
export function rowState(row: PreviewRow, zone: string, fromText: string): string[] {
  const said: string[] = [];
  if (row.state === 'skipped') return ['Skipped'];
  if (row.now) said.push(row.episode ? 'under way now' : 'under way now · episode 1 will be this one');
  if (row.episode) said.push(`Ep ${row.episode.number} · ${row.episode.aired ? 'aired' : 'drafted'}`);
  if (row.movedFrom) said.push(`Moved · was ${shortDate(row.movedFrom)}`);
  for (const c of row.clashes) {
    const times = clashTimes(c, zone);
    const overlap = c.overlap !== null ? ` · overlaps ${overlapWords(c.overlap)}` : '';
    said.push(`Conflict ${c.show}${times ? ` ${times}` : ''}${overlap}`);
  }
  if (row.clock === 'forward') said.push(`CLOCKS FORWARD · ${fromText} does not happen`);
  if (row.clock === 'back') said.push(`CLOCKS BACK · the first ${fromText} to the second`);
  return said;
}

/** A day of the small months: its state and its label. */
export type DayState = 'air' | 'clash' | 'filled' | 'skip' | 'from';

export interface DayMark {
  state: DayState;
  label: string;
  /** The row this day stands for. */
  row: PreviewRow | null;
}

/** What each day of the small months shows, by date. */
export function dayMarks(preview: Preview | null, form: RuleForm): Map<string, DayMark> {
  const marks = new Map<string, DayMark>();
  const chosen = form.kind === 'dates';
  for (const row of preview?.rows ?? []) {
    let state: DayState = 'air';
    let says = chosen ? 'chosen' : 'airs';
    if (row.state === 'skipped') [state, says] = ['skip', 'skipped'];
    else if (row.clashes.length) [state, says] = ['clash', `clashes with ${row.clashes[0].show}`];
    else if (row.episode) [state, says] = ['filled', `episode ${row.episode.number} ${row.episode.aired ? 'aired' : 'drafted'}`];
    if (chosen && state !== 'skip') says = 'chosen';
    marks.set(row.on, { state, label: `${longDate(row.on)}: ${says}`, row });
    if (row.movedFrom && !marks.has(row.movedFrom)) {
      marks.set(row.movedFrom, { state: 'from', label: `${longDate(row.movedFrom)}: moved to ${dayMonth(row.on)}`, row: null });
    }
  }
  if (chosen) {
    for (const d of form.dates) {
      if (!marks.has(d)) marks.set(d, { state: 'air', label: `${longDate(d)}: chosen`, row: null });
    }
  }
  return marks;
}

/** The key row under the small months, as present. */
export function keyRow(marks: Map<string, DayMark>, chosen: boolean): { state: DayState; words: string }[] {
  const present = new Set([...marks.values()].map((m) => m.state));
  const keys: { state: DayState; words: string }[] = [
    { state: 'air', words: chosen ? 'chosen' : 'airs' },
    { state: 'skip', words: 'skipped' },
    { state: 'clash', words: 'clashes' },
    { state: 'filled', words: 'an episode already' },
  ];
  return keys.filter((k) => present.has(k.state));
}

// ---- The change plan -------------------------------------------------------------

/** "Mon 3 Mar, 20:00" */
export const planAt = (t: PlanTime) => `${shortDate(t.date)}, ${hhmm(t.minutes)}`;

/** The heading line of "Before you save". */
export function planTitle(show: string, series: number | null, followsShow: boolean, sentence: string): string {
  const who = `${show}${series !== null ? `, series ${series}` : ''}${followsShow ? ' follows the show again' : ''}`;
  return sentence && !followsShow ? `${who}: ${sentence}` : `${who}.`;
}

/** One drafted episode's move: "Mon 3 Mar → Fri 7 Mar", with times when the day stays. */
export function planMove(from: PlanTime | null, to: PlanTime | null): string {
  if (!to) return `has no date under the new rule. It stays on ${from ? shortDate(from.date) : 'its date'}.`;
  if (!from) return shortDate(to.date);
  if (from.date === to.date) return `${shortDate(from.date)}, ${hhmm(from.minutes)} → ${hhmm(to.minutes)}`;
  return `${shortDate(from.date)} → ${shortDate(to.date)}`;
}

/** The episodes that would move with "Move them to the new dates". */
export const moving = (plan: Plan) =>
  plan.drafted.filter((r) => r.from && r.to && (r.from.date !== r.to.date || r.from.minutes !== r.to.minutes));

/** Whether the plan lists episodes, so saving asks first ("Save…"). */
export const planListsEpisodes = (plan: Plan | null) =>
  !!plan && (plan.aired > 0 || plan.drafted.length > 0 || plan.byHand.length > 0);

/** The button of "Before you save". */
export function planSaveLabel(plan: Plan, drafted: 'move' | 'leave'): string {
  const n = moving(plan).length;
  if (n === 0) return 'Save';
  return drafted === 'leave' ? 'Save, and leave them' : `Save and move ${n} episode${n === 1 ? '' : 's'}`;
}

/** A row's date, with the year where it changes (from this year for the first row). */
export function rowDate(rows: PreviewRow[], i: number, thisYear: string): string {
  const year = rows[i].on.slice(0, 4);
  const before = i > 0 ? rows[i - 1].on.slice(0, 4) : thisYear;
  return shortDate(rows[i].on, year !== before);
}

export const SUMMARY = {
  before: 'Pick a date and a time, and the next dates appear here.',
  none: 'This makes no dates.',
  toCome: 'Pick a date still to come.',
  unreachable: 'The station cannot be reached, so the dates cannot be shown.',
  kept: 'Your answers are kept.',
} as const;

/** The summary's lines, in order. */
export function summaryLines(s: {
  preview: Preview | null;
  stale: boolean;
  slow: boolean;
  once: boolean;
  dropped: string | null;
  notMoved: string | null;
  clash: ClashWarning | null;
}): string[] {
  const p = s.preview;
  if (!p) return [s.stale ? HELD.working : SUMMARY.before];
  if (airing(p).length === 0) {
    const said = p.problems.map((x) => x.message.replace(/^This makes no dates\.\s*/, '')).filter(Boolean);
    return [SUMMARY.none, ...(said.length ? said : [SUMMARY.toCome])];
  }
  return [
    p.sentence,
    s.once ? '' : p.last ?? '',
    s.slow ? HELD.working : '',
    s.dropped ?? '',
    s.notMoved ?? '',
    ...p.problems.filter((x) => x.field === null).map((x) => x.message),
    s.clash?.text ?? '',
    s.clash?.advice ?? '',
  ].filter(Boolean);
}
