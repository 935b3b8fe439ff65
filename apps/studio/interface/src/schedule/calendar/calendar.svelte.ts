// The calendar files' state, one per window: the import dialog (its part,
// the file, the preview, the ticks and names, the problems, the result) and
// the subscribe dialog (the show it is for, the last result). One read at a
// time, none while making; a new file replaces the preview and its ticks.
import { downloadBlob } from '../../chat/save';
import { StationError } from '../../lib/errors';
import { insideHost, invoke } from '../../lib/host';
import { onStationReset } from '../../lib/lifecycle';
import type { ImportPreview, ImportResult } from '../../lib/records';
import { authHeaders, stationBase, stationFetch, stationRequest } from '../../lib/request';
import { reload } from '../schedule.svelte';
import {
  calendarFileName, fileText, initialTicks, isCalendarText, lastPart, notRead, pickDropped, placeRefusal, reasonOf,
  seeAbove, sentItems, tickAll, type Placement,
} from './rules';
import { DOWNLOAD, FILE } from './texts';

export type Part = 1 | 2 | 3;

function fresh() {
  return {
    open: false,
    part: 1 as Part,
    fileName: null as string | null,
    preview: null as ImportPreview | null,
    ticks: [] as boolean[],
    names: [] as string[],
    /** The ticks or names were changed since the file was read. */
    changed: false,
    /** Part 1's problem, or part 2's file problem. */
    problem: null as string | null,
    path: '',
    reading: false,
    making: false,
    /** The station's refusal of one item sent, placed at its row. */
    refusal: null as (Placement & { message: string }) | null,
    /** A refusal shown in the foot. */
    footProblem: null as string | null,
    result: null as ImportResult | null,
    /** A file is held over the window. */
    holding: false,
    discarding: false,
  };
}

export const importer = $state(fresh());

export function openImport(): void {
  Object.assign(importer, fresh(), { open: true });
}

export function closeImport(): void {
  Object.assign(importer, fresh());
}

/** Cancel: in part 2 with changed ticks or names it asks first. */
export function cancelImport(): void {
  if (importer.part === 2 && importer.changed && !importer.making) {
    importer.discarding = true;
    return;
  }
  closeImport();
}

/** Drops are heard while the dialog is open, and not in part 3. */
export const hearsDrops = () => importer.open && importer.part !== 3;

const busy = () => importer.reading || importer.making;

async function preview(name: string | null, text: string): Promise<void> {
  try {
    const answer = await stationRequest<ImportPreview>('POST', '/api/v1/schedule/import/preview', { ics: text, limit: 4 });
    const p = answer ?? { items: [] };
    p.items ??= [];
    Object.assign(importer, {
      preview: p, fileName: name, ticks: initialTicks(p.items), names: p.items.map((i) => i.name ?? ''),
      changed: false, problem: null, refusal: null, footProblem: null, part: 2 as Part,
    });
  } catch (failure) {
    importer.problem = notRead(name, reasonOf(failure));
  }
}

async function reading(work: () => Promise<void>): Promise<void> {
  if (busy()) return;
  importer.reading = true;
  try {
    await work();
  } finally {
    importer.reading = false;
  }
}

/** A file from the chooser, or dropped on the dialog in a browser. */
export function readFile(file: File): Promise<void> {
  return reading(async () => {
    let bytes: Uint8Array;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (failure) {
      importer.problem = notRead(file.name, reasonOf(failure));
      return;
    }
    const read = fileText(file.name, bytes);
    if ('problem' in read) {
      importer.problem = read.problem;
      return;
    }
    await preview(file.name, read.text);
  });
}

/** A path in the program: typed, or dropped on the window. */
export function readPath(path: string, name: string | null = null): Promise<void> {
  return reading(async () => {
    if (!path.trim()) {
      importer.problem = FILE.noPath;
      return;
    }
    let file: { name: string; text: string };
    try {
      file = await invoke<{ name: string; text: string }>('calendar_read', { path });
    } catch (failure) {
      importer.problem = notRead(name, typeof failure === 'string' && failure ? failure : FILE.appCouldNot);
      return;
    }
    await preview(file.name || name, file.text);
  });
}

/** Paths the program reports dropped on the window. */
export function readDroppedPaths(paths: string[]): Promise<void> {
  if (!hearsDrops() || busy()) return Promise.resolve();
  const pick = pickDropped(paths, lastPart);
  if ('problem' in pick) {
    importer.problem = pick.problem;
    return Promise.resolve();
  }
  return readPath(pick.item, lastPart(pick.item));
}

/** Files dropped on the dialog in a browser. */
export function readDroppedFiles(files: File[]): Promise<void> {
  if (!hearsDrops() || busy()) return Promise.resolve();
  const pick = pickDropped(files, (f) => f.name);
  if ('problem' in pick) {
    importer.problem = pick.problem;
    return Promise.resolve();
  }
  return readFile(pick.item);
}

export function setTick(row: number, on: boolean): void {
  importer.ticks[row] = on;
  importer.changed = true;
}

export function setName(row: number, name: string): void {
  importer.names[row] = name;
  importer.changed = true;
  if (importer.refusal?.row === row) importer.refusal = null;
}

export function tickAllRows(): void {
  importer.ticks = tickAll(importer.preview?.items ?? [], importer.ticks);
  importer.changed = true;
}

export function untickAll(): void {
  importer.ticks = importer.ticks.map(() => false);
  importer.changed = true;
}

/** Makes every ticked show with a rule, together; a refusal of one item goes to its row. */
export async function makeShows(): Promise<Placement | null> {
  if (busy() || !importer.preview) return null;
  const sent = sentItems(importer.preview.items, importer.ticks, importer.names);
  importer.making = true;
  importer.refusal = null;
  importer.footProblem = null;
  try {
    const result = await stationRequest<ImportResult>('POST', '/api/v1/schedule/import', { items: sent.map((s) => s.ask) });
    importer.result = { made: result?.made ?? [], warnings: result?.warnings ?? [] };
    importer.part = 3;
    reload();
    return null;
  } catch (failure) {
    const place = failure instanceof StationError ? placeRefusal(failure.field, sent) : null;
    if (place) {
      importer.refusal = { ...place, message: (failure as StationError).message };
      importer.footProblem = seeAbove(importer.names[place.row], place.row);
    } else {
      importer.footProblem = failure instanceof StationError ? failure.message : reasonOf(failure);
    }
    return place;
  } finally {
    importer.making = false;
  }
}

// ---- Subscribing ---------------------------------------------------------------------

/** The show a subscribe dialog is for; none for the whole schedule. */
export interface SubscribeShow {
  slug: string;
  name: string;
  /** False when the show has no dates yet. */
  hasDates?: boolean;
}

function freshSubscribe() {
  return {
    open: false,
    show: null as SubscribeShow | null,
    status: null as { text: string; failed: boolean } | null,
    fetching: false,
  };
}

export const subscriber = $state(freshSubscribe());

/** Opens the subscribe dialog, for the schedule or for one show (the show editor's Subscribe…). */
export function openSubscribe(show?: SubscribeShow): void {
  Object.assign(subscriber, freshSubscribe(), { open: true, show: show ?? null });
}

export function closeSubscribe(): void {
  Object.assign(subscriber, freshSubscribe());
}

async function fetchCalendar(slug: string | undefined): Promise<{ text: string } | { problem: string }> {
  const path = slug === undefined ? '/api/v1/public/schedule.ics' : `/api/v1/public/shows/${encodeURIComponent(slug)}.ics`;
  const response = await stationFetch(stationBase() + path, { headers: authHeaders(false) });
  const text = await response.text();
  if (!response.ok) {
    let own: string | null = null;
    try {
      const error = JSON.parse(text)?.error;
      own = typeof error === 'string' && error ? error : null;
    } catch {
      // Not the station's JSON: its status says the rest.
    }
    return { problem: own ?? (response.status === 404 ? DOWNLOAD.older : DOWNLOAD.notGiven) };
  }
  return isCalendarText(text) ? { text } : { problem: DOWNLOAD.notCalendar };
}

/** Download .ics: fetched through the request layer, then saved by the program or the browser. */
export async function downloadCalendar(): Promise<void> {
  if (subscriber.fetching) return;
  subscriber.fetching = true;
  subscriber.status = null;
  const slug = subscriber.show?.slug;
  const name = calendarFileName(slug);
  try {
    const got = await fetchCalendar(slug);
    if ('problem' in got) {
      subscriber.status = { text: got.problem, failed: true };
      return;
    }
    if (insideHost()) {
      try {
        const path = await invoke<string>('calendar_save', { name, text: got.text });
        subscriber.status = { text: DOWNLOAD.saved(path), failed: false };
      } catch (reason) {
        subscriber.status = { text: DOWNLOAD.notSaved(typeof reason === 'string' && reason ? reason : DOWNLOAD.couldNotWrite), failed: true };
      }
      return;
    }
    downloadBlob(new Blob([got.text], { type: 'text/calendar;charset=utf-8' }), name);
    subscriber.status = { text: DOWNLOAD.withBrowser(name), failed: false };
  } catch {
    subscriber.status = { text: DOWNLOAD.failed, failed: true };
  } finally {
    subscriber.fetching = false;
  }
}

onStationReset('calendar', () => {
  closeImport();
  closeSubscribe();
});
