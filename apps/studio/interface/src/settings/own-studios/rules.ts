// The rules of show keys, pure: times in the station zone, how a key stands
// against its source, the rows and their order, the connection details and
// everything written out as text. The demo station holds labels and the
// rules for hosts to the same checks, so this module imports only types and
// the zone reading.
import type { HostRules, KeyDetails, KeySource, KeyWay, ShowKey, ShowKeyList } from '../../lib/records.ts';
import { dayOf, hhmm, wallTime } from '../../lib/zone.ts';
import {
  DAYS, DETAIL, EVERYTHING, HOLDER, MONTHS, NO_DATE, NO_REASON, nextDate, REFUSALS, RULE_CHECKS, SERVER_WORDS, STATUS, summary,
  SUMMARY_PARTS, WAYS,
} from './texts.ts';

export const LABEL_MAX = 120;
const UTC = 'UTC';

// ---- Times and names ----

/** "20:00": the wall time in the zone (UTC when the zone is unknown). */
export function clockText(ms: number, zone: string): string {
  return hhmm(wallTime(ms, zone || UTC).minutes);
}

/** "today 20:00", "yesterday …", "tomorrow …", else "Friday 3 March, 20:00". */
export function whenText(ms: number, now: number, zone: string): string {
  const z = zone || UTC;
  const at = wallTime(ms, z);
  const days = dayOf(at.date) - dayOf(wallTime(now, z).date);
  const time = hhmm(at.minutes);
  if (days === 0) return `today ${time}`;
  if (days === -1) return `yesterday ${time}`;
  if (days === 1) return `tomorrow ${time}`;
  const month = MONTHS[Number(at.date.slice(5, 7)) - 1];
  return `${DAYS[at.weekday - 1]} ${Number(at.date.slice(8, 10))} ${month}, ${time}`;
}

const withoutToday = (when: string) => (when.startsWith('today ') ? when.slice('today '.length) : when);

/** A label's first word: what the dialogs call the host. */
export const firstOf = (label: string) => label.trim().split(/\s+/)[0] ?? '';

/** "−3.3", "+0.4", "0.0": one decimal, the true minus sign. */
export function dbText(db: number): string {
  const shown = Math.abs(db).toFixed(1);
  if (shown === '0.0') return shown;
  return `${db < 0 ? '\u2212' : '+'}${shown}`;
}

export const wayName = (way: string) => WAYS[way as KeyWay]?.name ?? way;

// ---- How a key stands ----

export type StatusChip = KeySource['state'] | 'ended' | null;

export interface KeyStatus {
  chip: StatusChip;
  lines: string[];
  refusal: string | null;
  turnedAway: string | null;
  connected: boolean;
  onAir: boolean;
  ended: boolean;
}

function refusalText(key: ShowKey, now: number, zone: string): string | null {
  const r = key.last_refusal;
  if (!r) return null;
  const reason = (r.reason && REFUSALS[r.reason]) || r.detail || r.reason || NO_REASON;
  return STATUS.refused(whenText(r.at_ms, now, zone), reason);
}

/** The level part of a connected key's first line, or null. */
function levelText(source: KeySource): string | null {
  if (source.state === 'test') return source.level === null ? STATUS.noSound : STATUS.level(dbText(source.level));
  const gain = source.leveller_db;
  if (gain === null || gain === undefined) return null;
  // Hundredths, so ±11.95 reads as out of range whatever the float says.
  if (Math.round(Math.abs(gain) * 100) >= 1195) return gain > 0 ? STATUS.tooQuiet : STATUS.tooLoud;
  return STATUS.inRange;
}

function stateText(source: KeySource, now: number, zone: string): string {
  const since = source.steady_ms === null || source.steady_ms === undefined ? null : clockText(now - source.steady_ms, zone);
  if (source.state === 'on_air') return since === null ? STATUS.onAir : STATUS.onAirSince(since);
  const word = source.state === 'test' ? STATUS.test : STATUS.standby;
  return since === null ? word : word + STATUS.since(since);
}

/** How a key stands now, against its source (the one with its `key_id`, or none). */
export function keyStatus(key: ShowKey, source: KeySource | null, now: number, zone: string): KeyStatus {
  const refusal = refusalText(key, now, zone);
  if (key.revoked_ms !== null) {
    return {
      chip: 'ended', lines: [STATUS.ended(whenText(key.revoked_ms, now, zone))], refusal, turnedAway: null,
      connected: false, onAir: false, ended: true,
    };
  }
  const connected = source !== null && source.state !== 'not_connected';
  const lines: string[] = [];
  if (connected && source) {
    const first = [stateText(source, now, zone), levelText(source), source.monitor_open ? STATUS.monitorOpen : null];
    lines.push(first.filter((x): x is string => !!x).join(' · '));
    const second = [source.way ? wayName(source.way) : null, source.format || null, source.slot ? STATUS.strip(source.slot) : null];
    const two = second.filter((x): x is string => !!x);
    if (two.length) lines.push(two.join(' · '));
    if (source.title) lines.push(STATUS.playing(source.title));
  }
  if (source?.state === 'not_connected') {
    lines.push(source.door_closes_ms === null || source.door_closes_ms === undefined
      ? STATUS.slotOpen : STATUS.slotOpenUntil(withoutToday(whenText(source.door_closes_ms, now, zone))));
  }
  if (!connected) lines.push(key.last_used_ms === null ? STATUS.never : STATUS.lastConnected(whenText(key.last_used_ms, now, zone)));
  if (key.ends_on_disconnect) lines.push(STATUS.endsOnDisconnect);
  let turnedAway: string | null = null;
  if (key.turned_away_until_ms !== null && key.turned_away_until_ms > now) {
    turnedAway = STATUS.turnedAway + (key.turned_away_by ? STATUS.by(key.turned_away_by) : '')
      + STATUS.until(withoutToday(whenText(key.turned_away_until_ms, now, zone)));
  }
  return {
    chip: source?.state ?? null, lines, refusal, turnedAway, connected, onAir: source?.state === 'on_air', ended: false,
  };
}

// ---- Rows ----

/** A show as the rows need it; one missing from the show list stands in with its slug. */
export interface KeyShow {
  slug: string;
  name: string;
  colour_slot: number;
  /** Epoch seconds of its next date, or null. */
  next: number | null;
}

export interface KeyRow {
  key: ShowKey;
  show: KeyShow;
  status: KeyStatus;
  /** The only working key of its show. */
  last: boolean;
}

const RANK: Record<string, number> = { on_air: 0, standby: 1, test: 2, not_connected: 3, none: 4, ended: 9 };
const rankOf = (s: KeyStatus) => RANK[s.chip ?? 'none'];

export function keyRows(lists: readonly ShowKeyList[], shows: readonly KeyShow[], sources: readonly KeySource[], now: number, zone: string):
  { working: KeyRow[]; ended: KeyRow[] } {
  const rows: KeyRow[] = [];
  for (const list of lists) {
    const show = shows.find((s) => s.slug === list.show) ?? { slug: list.show, name: list.show, colour_slot: 13, next: null };
    const working = list.keys.filter((k) => k.revoked_ms === null).length;
    for (const key of list.keys) {
      const source = sources.find((s) => s.key_id === key.key_id) ?? null;
      rows.push({ key, show, status: keyStatus(key, source, now, zone), last: key.revoked_ms === null && working === 1 });
    }
  }
  const working = rows.filter((r) => !r.status.ended).sort((a, b) =>
    rankOf(a.status) - rankOf(b.status) || a.show.name.localeCompare(b.show.name) || b.key.created_ms - a.key.created_ms);
  const ended = rows.filter((r) => r.status.ended).sort((a, b) => (b.key.revoked_ms ?? 0) - (a.key.revoked_ms ?? 0));
  return { working, ended };
}

/** "3 keys work · 1 on air · 1 standing by". */
export function keySummary(working: readonly KeyRow[]): string {
  const count = (chip: string) => working.filter((r) => r.status.chip === chip).length;
  const parts = [summary(working.length)];
  if (count('on_air')) parts.push(SUMMARY_PARTS.onAir(count('on_air')));
  if (count('standby')) parts.push(SUMMARY_PARTS.standby(count('standby')));
  if (count('test')) parts.push(SUMMARY_PARTS.test(count('test')));
  return parts.join('');
}

/** A show's next date under its name. */
export const nextText = (startS: number | null, now: number, zone: string) =>
  (startS === null ? NO_DATE : nextDate(whenText(startS * 1000, now, zone)));

// ---- Checks ----

/** What is wrong with a holder's name (trimmed), or null. */
export function holderNameProblem(label: string): string | null {
  const name = label.trim();
  if (!name) return HOLDER.empty;
  if ([...name].length > LABEL_MAX) return HOLDER.long;
  if (/[\u0000-\u001f\u007f]/.test(name)) return HOLDER.control;
  return null;
}

export type RuleField = keyof typeof RULE_CHECKS;
/** The checked rules, in the order of the form. */
export const RULE_FIELDS: RuleField[] = ['door_before_min', 'test_max_min', 'late_count_s'];
const RANGES: Record<RuleField, [number, number]> = { door_before_min: [0, 240], test_max_min: [1, 60], late_count_s: [0, 120] };

/** A whole number in range, or null. An empty entry is not a number. */
export function wholeIn(entry: unknown, [lo, hi]: [number, number]): number | null {
  const text = typeof entry === 'number' ? String(entry) : typeof entry === 'string' ? entry.trim() : '';
  if (!/^\d+$/.test(text)) return null;
  const n = Number(text);
  return n >= lo && n <= hi ? n : null;
}

/** The three checked numbers as typed: each failing field's message, in form order. */
export function rulesProblems(entries: Record<RuleField, unknown>): Partial<Record<RuleField, string>> {
  const found: Partial<Record<RuleField, string>> = {};
  for (const f of RULE_FIELDS) if (wholeIn(entries[f], RANGES[f]) === null) found[f] = RULE_CHECKS[f];
  return found;
}

/** The rules a station may keep: the three numbers checked, the grace one of its choices. */
export function rulesProblem(rules: Partial<HostRules>): { field: string; message: string } | null {
  const problems = rulesProblems(rules as Record<RuleField, unknown>);
  const field = RULE_FIELDS.find((f) => problems[f]);
  if (field) return { field, message: problems[field]! };
  if (typeof rules.test_outside !== 'boolean') return { field: 'test_outside', message: 'test_outside is true or false.' };
  if (![0, 60, 120, 300].includes(rules.grace_s as number)) return { field: 'grace_s', message: 'The schedule waits 0, 60, 120 or 300 seconds.' };
  return null;
}

// ---- Connection details ----

export interface DetailField {
  label: string;
  value: string;
  copy: boolean;
  secret: boolean;
  /** An explanation in place of a value. */
  words: boolean;
}

const value = (label: string, v: string | number, secret = false): DetailField =>
  ({ label, value: String(v), copy: true, secret, words: false });
const words = (label: string, text: string): DetailField => ({ label, value: text, copy: false, secret: false, words: true });

/** The server hosts connect to: the key's own host, else the station's address's host name, else ''. */
export function serverOf(details: KeyDetails, base: string): string {
  if (details.host) return details.host;
  try {
    return base ? new URL(base).hostname : '';
  } catch {
    return '';
  }
}

/** One way's fields, with the secret when it is known. */
export function connectionDetails(way: KeyWay, details: KeyDetails, server: string, secret: string | null): DetailField[] {
  const serverField = server ? value(DETAIL.server, server) : words(DETAIL.server, SERVER_WORDS);
  if (way === 'icecast') {
    const { icecast, srt } = details;
    return [
      serverField,
      value(DETAIL.port, icecast.port),
      value(DETAIL.mount, icecast.mount),
      value(DETAIL.user, icecast.user),
      secret !== null ? value(DETAIL.password, `${srt.streamid}-${secret}`, true) : words(DETAIL.password, DETAIL.passwordWords(srt.streamid)),
    ];
  }
  const { srt } = details;
  const fields = [
    serverField,
    value(DETAIL.port, srt.port),
    value(DETAIL.streamId, srt.streamid),
    secret !== null ? value(DETAIL.passphrase, secret, true) : words(DETAIL.passphrase, DETAIL.passphraseWords),
    words(DETAIL.keyLength, DETAIL.keyLengthWords(srt.pbkeylen)),
  ];
  if (server && secret !== null) {
    fields.push(value(DETAIL.oneAddress,
      `srt://${server}:${srt.port}?streamid=${srt.streamid}&passphrase=${secret}&pbkeylen=${srt.pbkeylen}`, true));
  }
  return fields;
}

/** The ways in the order a key shows them: the one the host said first. */
export const waysFor = (hint: string): KeyWay[] => (hint === 'srt' ? ['srt', 'icecast'] : ['icecast', 'srt']);

/**
 * The host's monitor link, or null when the public address cannot carry
 * one. The address must be http(s) with a host, and hold nothing that
 * would break out of a link (white space, quotes, angle brackets).
 */
export function monitorLink(publicUrl: string | null, monitorSecret: string): string | null {
  if (typeof publicUrl !== 'string') return null;
  const address = publicUrl.trim().replace(/\/+$/, '');
  if (!/^https?:\/\/[^\s/"<>][^\s"<>]*$/i.test(address)) return null;
  return `${address}/monitor/#${monitorSecret}`;
}

export interface MadeFacts {
  label: string;
  show: string;
  hint: string;
  details: KeyDetails;
  server: string;
  secret: string;
  monitorSecret: string;
  link: string | null;
}

/** A made key's details written out, lines joined by line feeds and ending in one. */
export function everythingText(m: MadeFacts): string {
  const lines = [EVERYTHING.heading(m.label, m.show), ''];
  for (const way of waysFor(m.hint)) {
    lines.push(WAYS[way].title);
    for (const f of connectionDetails(way, m.details, m.server, m.secret)) lines.push(`  ${f.label}: ${f.value}`);
    lines.push('');
  }
  if (m.link) lines.push(EVERYTHING.monitorTitle, `  ${m.link}`);
  else lines.push(EVERYTHING.monitorBare, `  ${EVERYTHING.monitorExplained}`, `  ${EVERYTHING.secret(m.monitorSecret)}`);
  lines.push('', EVERYTHING.instructions, '');
  return lines.join('\n');
}

/** The instructions after "Tell {First}:", first letter lower case. */
export const tellText = () => EVERYTHING.instructions.charAt(0).toLowerCase() + EVERYTHING.instructions.slice(1);

/** Writes to the clipboard; false when there is none or it refused. */
export async function copyToClipboard(text: string, clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): Promise<boolean> {
  if (!clipboard) return false;
  try {
    await clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
