// The calendar files' rules, pure: what a failure is called, which file is
// read, the names' checks, the ticks, the make button, where a refusal
// goes, the subscribe links and the check of a downloaded file.
import { CommandError, StationError } from '../../lib/errors';
import type { ImportAsk, ImportItem, ImportPreview } from '../../lib/records';
import { FILE, HOLDS, NAMES, REASONS } from './texts';

/** The largest file read: 1 MiB (the words say "1 MB"). */
export const MOST_BYTES = 1_048_576;
export const NAME_MOST = 160;

const NETWORK = ['did not answer', 'Failed to fetch', 'NetworkError', 'Load failed'];

/** Why a read or a preview failed, in the words the dialog shows. */
export function reasonOf(failure: unknown): string {
  if (failure instanceof StationError || failure instanceof CommandError) {
    const status = failure.status;
    if (status === 404 || status === 405) return REASONS.older;
    const own = failure.message && !/^\d{3}\b/.test(failure.message) ? failure.message : null;
    if (own) return own;
    if (status === 413) return REASONS[413];
    if (status === 422) return REASONS[422];
    if (status === 403) return REASONS[403];
    if (status === 503) return REASONS[503];
    return REASONS.other;
  }
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : '';
  if (NETWORK.some((w) => text.includes(w))) return REASONS.network;
  return text || REASONS.something;
}

/** "{name} was not read. " and the reason, or the reason alone when no name is known. */
export const notRead = (name: string | null, reason: string) => (name ? FILE.notRead(name) + reason : reason);

/** A file's checks before any request: its size, then its bytes as UTF-8. */
export function fileText(name: string, bytes: Uint8Array): { text: string } | { problem: string } {
  if (bytes.length > MOST_BYTES) return { problem: FILE.tooLarge(name) };
  if (bytes.length === 0) return { problem: FILE.empty(name) };
  try {
    return { text: new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes) };
  } catch {
    return { problem: notRead(name, FILE.notUtf8) };
  }
}

/** A calendar file's name ends in .ics or .ical, in any case. */
export const isCalendarName = (name: string) => /\.(ics|ical)$/i.test(name);

/** The last part of a path, as a file manager names it. */
export const lastPart = (path: string) => path.replace(/[\\/]+$/, '').split(/[\\/]/).pop() ?? path;

/** Of the dropped items, the one to read, or why none is. */
export function pickDropped<T>(items: T[], nameOf: (item: T) => string): { item: T } | { problem: string } {
  if (!items.length) return { problem: FILE.nothingDropped };
  const found = items.find((i) => isCalendarName(nameOf(i)));
  if (found !== undefined) return { item: found };
  return { problem: items.length === 1 ? FILE.notCalendar(nameOf(items[0])) : FILE.noneCalendar };
}

/** A show's path from its name: accents dropped, other runs of characters made "-", 60 at most. */
export function slugOf(name: string): string {
  return name.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase()
    .replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 60);
}

// ---- The shows of a preview ------------------------------------------------------

export const isRefused = (item: ImportItem) => item.mapping === 'refused' || !item.rule;
export const isThere = (item: ImportItem) => !!item.already;

/** The first ticks: every item that can be made and is not on the station already. */
export const initialTicks = (items: ImportItem[]) => items.map((i) => !isRefused(i) && !isThere(i));

/** Tick all: every item that can be made, but those already there keep their own tick. */
export const tickAll = (items: ImportItem[], ticks: boolean[]) =>
  items.map((item, i) => (isRefused(item) ? false : isThere(item) ? ticks[i] : true));

export const readyCount = (p: ImportPreview) => p.ready ?? p.items.filter((i) => !isRefused(i)).length;

/** Whether every item that can be made is already on the station (and some can). */
export function everyReadyThere(items: ImportItem[]): boolean {
  const ready = items.filter((i) => !isRefused(i));
  return ready.length > 0 && ready.every(isThere);
}

export interface NameCheck {
  problem: string | null;
  hint: string | null;
}

/** Each row's name problem (ticked rows only) and the same-name hint of a later ticked row. */
export function nameChecks(names: string[], ticks: boolean[], items: ImportItem[]): NameCheck[] {
  const seen = new Set<string>();
  return names.map((raw, i) => {
    if (!ticks[i] || isRefused(items[i])) return { problem: null, hint: null };
    const name = raw.trim();
    let problem: string | null = null;
    if (!name) problem = NAMES.give;
    else if ([...name].length > NAME_MOST) problem = NAMES.long;
    else if (!slugOf(name)) problem = NAMES.letter;
    const key = name.toLowerCase();
    const hint = !problem && seen.has(key) ? NAMES.same(name) : null;
    if (!problem) seen.add(key);
    return { problem, hint };
  });
}

/** Why the make button is held, or null. */
export function makeHold(items: ImportItem[], ticks: boolean[], checks: NameCheck[]): string | null {
  if (checks.some((c) => c.problem)) return HOLDS.names;
  if (ticks.some((t, i) => t && !isRefused(items[i]))) return null;
  if (!items.some((i) => !isRefused(i))) return HOLDS.nothingReady;
  if (everyReadyThere(items)) return HOLDS.allThere;
  return HOLDS.tick;
}

export function makeLabel(ticked: number): string {
  if (ticked === 1) return 'Make the show';
  if (ticked > 1) return `Make ${ticked} shows`;
  return 'Make the shows';
}

/** The shows sent, in row order: each ticked item with a rule, and the row it came from. */
export function sentItems(items: ImportItem[], ticks: boolean[], names: string[]): { row: number; ask: ImportAsk }[] {
  return items.flatMap((item, row) => (ticks[row] && item.rule
    ? [{ row, ask: { name: names[row].trim(), description: item.description ?? '', rule: item.rule } }]
    : []));
}

export interface Placement {
  row: number;
  /** At the name field, or under the row's dates. */
  at: 'name' | 'dates';
}

/** Where a refusal of items[i].name, .rule or .description goes: the i-th item sent. */
export function placeRefusal(field: string | null, sent: { row: number }[]): Placement | null {
  const m = field ? /^items\[(\d+)\]\.(name|rule|description)$/.exec(field) : null;
  if (!m) return null;
  const item = sent[Number(m[1])];
  if (!item) return null;
  return { row: item.row, at: m[2] === 'name' ? 'name' : 'dates' };
}

export const seeAbove = (name: string, row: number) => `Nothing was made. See ${name.trim() || `show ${row + 1}`} above.`;

// ---- Subscribing and downloading ----------------------------------------------------

/** The two links of a public address, or null when it has none that listeners can reach. */
export function subscribeLinks(publicUrl: string | null | undefined, slug?: string): { webcal: string; web: string } | null {
  const base = (publicUrl ?? '').trim().replace(/\/+$/, '');
  if (!/^https?:\/\//i.test(base)) return null;
  const web = `${base}${slug === undefined ? '/api/v1/public/schedule.ics' : `/api/v1/public/shows/${encodeURIComponent(slug)}.ics`}`;
  return { web, webcal: web.replace(/^https?:/i, 'webcal:') };
}

/** A calendar file begins with BEGIN:VCALENDAR, after any byte-order marks and white space. */
export const isCalendarText = (text: string) => /^[\uFEFF\s]*BEGIN:VCALENDAR/i.test(text);

export const calendarFileName = (slug?: string) => `${slug ?? 'schedule'}.ics`;

// ---- The words of part 2 ---------------------------------------------------------------

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many.replace('{n}', String(n)));

export function summaryLine(p: ImportPreview): string {
  const events = p.events ?? p.items.reduce((sum, i) => sum + (i.events ?? 1), 0);
  const shows = p.items.length;
  const ready = readyCount(p);
  const can = ready === shows ? '' : ready === 0 ? ', none can be made' : `, ${ready} can be made`;
  return `${plural(events, '1 event', '{n} events')} read · ${plural(shows, '1 show proposed', '{n} shows proposed')}${can}.`;
}

/** The note on items already on the station, or null. */
export function alreadyNote(items: ImportItem[]): string | null {
  const there = items.filter(isThere).length;
  if (!there) return null;
  if (there === items.length) {
    return there === 1
      ? 'The show in this file is already on the station, with the same dates and times. There is nothing to make.'
      : `All ${there} shows in this file are already on the station, with the same dates and times. There is nothing to make.`;
  }
  return there === 1
    ? 'One of these shows is already on the station, with the same dates and times. It starts unticked, so it is not made twice.'
    : `${there} of these shows are already on the station, with the same dates and times. They start unticked, so they are not made twice.`;
}

/** The ticked items with rules that clash with the station's shows or are already there. */
export function clashLine(items: ImportItem[], ticks: boolean[]): string | null {
  const n = items.filter((item, i) => ticks[i] && item.rule
    && (isThere(item) || (item.clash_count ?? (item.dates ?? []).filter((d) => d.clashes?.length).length) > 0)).length;
  if (!n) return null;
  return `${n === 1 ? 'One ticked show clashes' : `${n} ticked shows clash`} with shows the station has.`;
}

/** "It is there{as name}, …" */
export function alreadyWords(item: ImportItem, name: string, ticked: boolean): string {
  const as = item.already && item.already.name !== name ? ` as ${item.already.name}` : '';
  return ticked
    ? `It is there${as}, with the same dates and times. Ticked, a second show is made, and the two clash on every date.`
    : `It is there${as}, with the same dates and times. Left unticked, so it is not made twice.`;
}

/** "Overlaps A, B and C in this file."; more than 3 become the first two and "{n} others". */
export function overlapWords(item: ImportItem, items: ImportItem[], ticks: boolean[], names: string[]): string | null {
  const others = (item.overlaps ?? []).filter((k) => ticks[k] && items[k]?.rule).map((k) => names[k].trim() || `show ${k + 1}`);
  if (!others.length) return null;
  return `Overlaps ${listOf(others, 'others')} in this file.`;
}

/** "A", "A and B", "A, B and C"; more than 3: "A, B and {n} {others}". */
export function listOf(names: string[], others: string): string {
  const shown = names.length > 3 ? [...names.slice(0, 2), `${names.length - 2} ${others}`] : names;
  return shown.length < 2 ? shown.join('') : `${shown.slice(0, -1).join(', ')} and ${shown.at(-1)}`;
}

export function itemNotes(item: ImportItem, stationZone: string): string[] {
  const notes: string[] = [];
  const events = item.events ?? 1;
  if (events > 1) notes.push(`Made from ${events} events of the file.`);
  notes.push(...(item.notes ?? []));
  if (item.zone && item.zone !== stationZone && !notes.some((n) => n.includes(item.zone!))) {
    notes.push(`Its times were given in ${item.zone} and are shown on the station’s clock.`);
  }
  return notes;
}

/** After the dates: with no end, more after these, the only date, or all of them. */
export function afterDates(item: ImportItem): string | null {
  const dates = item.dates ?? [];
  if (!dates.length) return null;
  if (item.more) return item.rule?.end.kind === 'never' && !['once', 'dates'].includes(item.rule.repeat.kind) ? 'and so on, with no end' : 'and more after these';
  return dates.length === 1 ? 'That is the only date.' : `Those are all ${dates.length}.`;
}
