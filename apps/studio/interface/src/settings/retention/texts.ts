// The retention section's words, exactly as the station's staff read them,
// and the small texts made from numbers: durations, counts, cover words,
// dates and times.
import type { Period } from '../../lib/records';

const grouped = (n: number) => n.toLocaleString('en-GB');
/** To the nearest whole number, halves going up. */
const nearest = (x: number) => Math.floor(x + 0.5);

const NAMED_YEARS: Record<number, string> = { 365: '1 year', 730: '2 years', 1096: '3 years', 1461: '4 years', 2192: '6 years' };

/** How long n days is: "42 days", "1,826 days (about 5 years)", "Not kept after the show". */
export function duration(n: number): string {
  if (n === 0) return 'Not kept after the show';
  const base = `${grouped(n)} ${n === 1 ? 'day' : 'days'}`;
  if (NAMED_YEARS[n]) return `${base} (${NAMED_YEARS[n]})`;
  if (n < 365) return base;
  const y = nearest(n / 365.25);
  return `${base} (${y === 1 ? 'about 1 year' : `about ${y} years`})`;
}

export const lower = (s: string) => s.toLowerCase();

/** A period in words. */
export function periodWords(p: Period): string {
  switch (p.keep) {
    case 'days':
      return duration(p.days ?? 0);
    case 'with_archive':
      return 'With the programme’s archive';
    case 'after_recordings':
      return `While a recording of the call exists, then ${lower(duration(p.days ?? 0))}`;
    case 'with_call':
      return 'Until the call ends';
    default:
      return 'Kept, as anonymous totals only';
  }
}

/** What a preview or a sweep deletes: "2 recordings and 1 caller’s consent record", or "nothing". */
export function counts(recordings: number, consents: number): string {
  const parts: string[] = [];
  if (recordings !== 0) parts.push(`${grouped(recordings)} ${recordings === 1 ? 'recording' : 'recordings'}`);
  if (consents !== 0) parts.push(`${grouped(consents)} ${consents === 1 ? 'caller’s consent record' : 'callers’ consent records'}`);
  return parts.length ? parts.join(' and ') : 'nothing';
}

/** What a hold keeps. */
export function coverWords(recordings: number, consents: number): string {
  if (recordings === 0 && consents === 0) return 'Covers no kept records yet';
  return `Keeps ${grouped(recordings)} ${recordings === 1 ? 'recording' : 'recordings'} and ${grouped(consents)} ${consents === 1 ? 'consent record' : 'consent records'}`;
}

const DATE_TIME = new Intl.DateTimeFormat('en-GB', {
  day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
});
const DATE = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', year: 'numeric' });

/** "3 Mar 2026, 14:05", in this computer's time. */
export const dateTime = (ms: number) => DATE_TIME.format(ms);

/** "3 Mar 2026" of a millisecond time or an ISO 8601 date; the text itself when it reads as neither. */
export function dateOf(value: string | number): string {
  const ms = typeof value === 'number' ? value : Date.parse(value);
  return Number.isFinite(ms) ? DATE.format(ms) : String(value);
}

/** The sweeper's interval in whole minutes, halves going up. */
export const sweepMinutes = (seconds: number) => nearest(seconds / 60);

const pad = (n: number) => String(n).padStart(2, '0');

/** A time as a date-and-time field holds it: local "2026-03-03T14:05". */
export function toField(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** A date-and-time field's local time, or null when it does not read as one. */
export function fromField(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const [y, mo, d, h, mi] = m.slice(1).map(Number);
  const date = new Date(y, mo - 1, d, h, mi);
  // 31 February and 25:00 roll over; they are not dates.
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d || date.getMinutes() !== mi) return null;
  return date.getTime();
}

export const HEADING = 'Retention';
export const presetsAsOf = (date: string) => `Presets as of ${date}`;
export const HELP = 'How long the station keeps what it records. Quillfern deletes each record when its period ends, unless a hold keeps it.';
export const JURISDICTION = 'Jurisdiction';
export const CUSTOM_NOTE = 'Changing any period below switches to Custom.';
export const ABOUT_STATION = 'About the station';
export const BROADCAST = 'The station holds a broadcast licence';
export const BROADCAST_HINT = 'From Ofcom, Coimisiún na Meán, the CRTC, the ACMA or a German state media authority. A licence sets how long recordings must be kept.';
export const US_LICENCE = 'The station webcasts music under the US statutory licence';
export const US_LICENCE_HINT = 'It pays SoundExchange and files Reports of Use, which must be kept 3 years.';
export const WARNINGS = 'Warnings about this setting';
export const SERIOUS = 'Serious';
export const WARNING = 'Warning';
export const sourceLine = (source: string) => `Source: ${source}`;
export const DEFAULT = ' (default)';

export const SHORT_HEADING = 'Retention and holds';
export const SHORT_TEXT = 'Only an admin changes how long the station keeps its records, places a hold, or erases someone. Ask the station’s admin.';

export const LOADING = 'Loading retention settings…';
export const LOAD_FAILED = 'Couldn’t load the retention settings.';
export const LOAD_ADVICE = 'Check the control plane is running and has its database, then try again.';

export const PERIODS_HEADING = 'How long each record is kept';
export const PERIODS_CAPTION = 'Each kind of record, how long it is kept, and the rule the period follows';
export const COLUMNS = ['Record', 'Kept', 'Rule it follows'] as const;
export const NOT_SWEPT = 'Quillfern doesn’t keep these yet; the period applies when it does.';
export const STATISTICS_NOTE = 'Kept under every setting: no IP addresses or names.';
export const howKept = (label: string) => `${label}: how it is kept`;
export const CHAT_CHOICES = [
  { keep: 'with_archive', words: 'With the programme’s archive' },
  { keep: 'days', words: 'For a number of days' },
] as const;
export const CONSENT_CHOICES = [
  { keep: 'after_recordings', words: 'While a recording exists, then' },
  { keep: 'with_call', words: 'Until the call ends' },
] as const;
export const DAYS = 'days';
export const DAYS_PROBLEM = 'Enter a whole number of days, 0 to 36,500.';
export const SET_BY_STATION = 'Set by the station.';
export const UNDER_FLOOR = 'Under the floor';
export function floorSentence(days: number, condition?: string): string {
  return ` The rule requires at least ${lower(duration(days))}${condition ? `, where ${condition}` : ''}.`;
}
export const customSummary = (basisName: string | null) =>
  `Every period is set by the station. ${basisName ? `The floors of ${basisName} stay as warnings; nothing is blocked.` : ''}`.trim();

export const IMPACT = {
  invalid: 'Correct the marked periods to see what saving would delete.',
  deletes: (what: string) => `Saving deletes ${what} at the next sweep.`,
  nothing: 'Saving deletes nothing now.',
  checking: 'Checking what saving would delete…',
  setBy: (by: string, at: string) => `Set by ${by}, ${at}.`,
  notChosen: 'Not chosen yet: a new station starts on No retention.',
};

export const YOUR_NAME = 'Your name';
export const NAME_MAX = 120;
export const NAME_HELP_STAFF = 'You are signed in, so the log names you by your username.';
export const NAME_HELP = 'Kept in the log with each change and hold.';
export const NAME_PROBLEM = 'Add your name, so the change log says who made this change.';
export const DISCARD = 'Discard changes';
export const SAVE = 'Save changes';
export const SAVING = 'Saving…';
export const DAYS_INVALID = 'Some periods are not a whole number of days from 0 to 36,500. Correct the marked fields.';
export const notSaved = (message: string) => `Not saved. ${message}`;
export const savedAs = (name: string) => `Saved. Retention is now ${name}.`;

export const CONFIRM = {
  heading: (what: string | null) => `Delete ${what ?? 'records'} at the next sweep?`,
  text: (what: string | null) =>
    `The new periods are shorter than what is kept now. At the next sweep, Quillfern deletes ${what ?? 'the records'} past them. This can’t be undone. To keep anything a complaint concerns, place a hold first.`,
  keep: 'Keep current setting',
  confirm: 'Save and delete',
};

export function sweepLine(last: { finished_at_ms: number; recordings_deleted: number; consents_deleted: number; held: number } | null): string {
  if (!last) return 'No sweep has run yet.';
  const held = last.held !== 0 ? `, ${grouped(last.held)} kept by holds` : '';
  return `Last sweep ${dateTime(last.finished_at_ms)}: ${counts(last.recordings_deleted, last.consents_deleted)} deleted${held}.`;
}
export const sweeperLine = (seconds: number) => `The sweeper runs every ${sweepMinutes(seconds)} minutes.`;

export const HOLDS = {
  heading: 'Holds',
  open: (n: number) => `${grouped(n)} open`,
  help: 'A hold keeps everything a complaint or report concerns until you release it. After that, the normal period resumes.',
  openHeading: 'Open holds',
  none: 'No open holds. When a complaint or report arrives, place a hold on the broadcast it concerns, so nothing it needs is deleted.',
  broadcast: (from: string, to: string) => `Broadcast ${from} to ${to} · `,
  placed: (by: string, at: string) => `Placed by ${by}, ${at} · `,
  extended: (until: string, by: string, at: string, why: string) => `Extended to ${until} by ${by}, ${at}: ${why}`,
  keepUntil: (until: string) => `Keep until at least ${until} if the regulator has notified a complaint.`,
  past: 'Past its date',
  pastText: 'This hold is still open after its keep-until date. Release it if the complaint is closed, or extend it.',
  extend: 'Extend hold…',
  release: 'Release hold…',
  released: (n: number) => `Released holds (${grouped(n)})`,
  releasedHint: 'A released hold’s record is deleted once the moderation-records period has passed since its release.',
  releasedLine: (by: string, at: string, rby: string, rat: string, why: string) => `Placed by ${by}, ${at} · Released by ${rby}, ${rat}: ${why}`,
};

export const PLACE = {
  heading: 'Place a hold',
  hint: 'Holds every recording and caller’s consent record from the broadcast between these times.',
  from: 'From',
  to: 'To',
  reason: 'Reason',
  reasonHint: 'What the complaint or report is about, and who made it.',
  button: 'Place hold',
  busy: 'Placing…',
  fromProblem: 'Enter when the broadcast the complaint concerns started.',
  toProblem: 'Enter when it ended.',
  orderProblem: 'The end must be after the start.',
  reasonProblem: 'Say what the complaint or report is about, and who made it.',
  nameProblem: 'Add your name, so the hold log says who placed it.',
  placed: (cover: string) => `Hold placed. ${cover} until you release it.`,
  placedEmpty: 'Hold placed. Nothing kept now falls in that time; anything recorded then that is added later is held too.',
  failed: (message: string) => `Hold not placed. ${message}`,
};
export const REASON_MAX = 1000;

export const EXTEND = {
  heading: 'Extend this hold?',
  text: (reason: string) => `“${reason}” The hold stays open and keeps what it keeps until the new date. After that it is flagged again, and nothing releases it but a person.`,
  until: 'Keep it until',
  reason: 'Why it has to be kept longer',
  keep: 'Leave it',
  confirm: 'Extend hold',
  dateProblem: 'Enter the date to keep the hold until.',
  futureProblem: 'The new date has to be in the future.',
  laterProblem: (date: string) => `The new date has to be later than ${date}, the date it has now.`,
  reasonProblem: 'Say why it has to be kept longer, for example “Regulator asked for the tapes again”.',
  nameProblem: 'Add your name, so the hold log says who extended it.',
  done: (date: string) => `Hold extended to ${date}. It is flagged again if it is still open after that.`,
  failed: (message: string) => `Hold not extended. ${message}`,
};

export const RELEASE = {
  heading: 'Release this hold?',
  text: (reason: string) => `“${reason}” Once released, its records follow their normal period again and may be deleted at the next sweep.`,
  reason: 'Why it can end',
  keep: 'Keep hold',
  confirm: 'Release hold',
  reasonProblem: 'Say why the hold can end, for example “Complaint closed by Ofcom”.',
  nameProblem: 'Add your name, so the hold log says who released it.',
  done: 'Hold released. Its records follow their normal period again.',
  failed: (message: string) => `Hold not released. ${message}`,
};

/** The jurisdiction list: groups of preset keys, in order; an empty label is no group. */
export const JURISDICTIONS: readonly { label: string; keys: readonly string[] }[] = [
  { label: '', keys: ['none'] },
  { label: 'United Kingdom', keys: ['uk_ofcom', 'uk_internet'] },
  { label: 'United States', keys: ['us_webcaster', 'us_nce'] },
  { label: 'European Union', keys: ['eu_gdpr', 'ie_licensed', 'ie_internet', 'de'] },
  { label: 'Canada', keys: ['ca_licensed', 'ca_internet'] },
  { label: 'Australia', keys: ['au_licensed', 'au_internet'] },
  { label: '', keys: ['custom'] },
];
