// The log editor's state: the log of one automation block's span, the
// library's tracks (read once), the last generation's gaps, the open
// "Another track" choice and the refusals shown under items. Only the
// latest read counts; every change reads the log again and reloads the week.
import type { GenerateAnswer, GenerateGap, LibraryAnswer, LibraryTrack, LogAnswer, LogItem } from '../../lib/records';
import { stationJson } from '../../lib/request';
import { onStationReset } from '../../lib/lifecycle';
import { errorText } from '../texts';
import { reload } from '../schedule.svelte';
import { generateSpan, mentionsForce } from './rules';

export interface Refusal {
  text: string;
  /** The station named `force`: the break may be accepted. */
  force: boolean;
  /** The track that was refused, sent again when the break is accepted. */
  track: string | null;
}

function initial() {
  return {
    /** The span read, as `from-to`. */
    span: null as string | null,
    items: [] as LogItem[],
    read: false,
    loading: false,
    problem: null as string | null,
    tracks: null as LibraryTrack[] | null,
    gaps: [] as GenerateGap[],
    generating: false,
    generateProblem: null as string | null,
    /** The item whose "Another track" list is open, and the track chosen in it. */
    open: null as string | null,
    choice: '',
    refusals: {} as Record<string, Refusal>,
    busy: null as string | null,
  };
}

export const log = $state(initial());

let reads = 0;

/** Reads the log for [from, to) and, until it has them, the library's tracks. */
export async function readLog(from: number, to: number): Promise<void> {
  const span = `${from}-${to}`;
  if (log.span !== span) {
    Object.assign(log, { span, items: [], read: false, gaps: [], generateProblem: null, open: null, choice: '', refusals: {} });
  }
  const mine = ++reads;
  log.loading = true;
  try {
    const [answer, library] = await Promise.all([
      stationJson<LogAnswer>('GET', `/api/v1/schedule/log?from_ms=${from}&to_ms=${to}`),
      log.tracks === null ? stationJson<LibraryAnswer>('GET', '/api/v1/library/tracks') : Promise.resolve(null),
    ]);
    if (mine !== reads) return;
    log.items = [...(answer?.items ?? [])].sort((a, b) => a.planned_at_ms - b.planned_at_ms);
    if (library) log.tracks = library.tracks ?? [];
    log.read = true;
    log.problem = null;
  } catch (failure) {
    if (mine === reads) log.problem = errorText(failure);
  } finally {
    if (mine === reads) log.loading = false;
  }
}

const [fromOf, toOf] = [(span: string) => Number(span.split('-')[0]), (span: string) => Number(span.split('-')[1])];

/** Reads the span shown again. */
export function readAgain(): Promise<void> {
  return log.span ? readLog(fromOf(log.span), toOf(log.span)) : Promise.resolve();
}

/** Generates the block's hours from the later of its start and now; the gaps are kept to be listed. */
export async function generate(start: number, end: number, now: number): Promise<void> {
  const span = generateSpan(start, end, now);
  if (!span || log.generating) return;
  log.generating = true;
  log.generateProblem = null;
  try {
    const answer = await stationJson<GenerateAnswer>('POST', '/api/v1/schedule/generate', span);
    log.gaps = answer?.gaps ?? [];
    reload();
    await readAgain();
  } catch (failure) {
    log.generateProblem = errorText(failure);
  } finally {
    log.generating = false;
  }
}

export function openChoice(id: string): void {
  log.open = id;
  log.choice = '';
  delete log.refusals[id];
}

export function closeChoice(): void {
  if (log.open) delete log.refusals[log.open];
  log.open = null;
  log.choice = '';
}

/** Puts another track in the item's place; a refusal stays under the item in the station's words. */
export async function swap(item: LogItem, track: string, force: boolean): Promise<boolean> {
  if (log.busy) return false;
  log.busy = item.id;
  try {
    await stationJson('PUT', `/api/v1/schedule/log/${encodeURIComponent(item.id)}`, { track, force });
    delete log.refusals[item.id];
    log.open = null;
    log.choice = '';
    reload();
    await readAgain();
    return true;
  } catch (failure) {
    const text = errorText(failure);
    log.refusals[item.id] = { text, force: !force && mentionsForce(text), track };
    return false;
  } finally {
    log.busy = null;
  }
}

export async function remove(item: LogItem): Promise<void> {
  if (log.busy) return;
  log.busy = item.id;
  try {
    await stationJson('DELETE', `/api/v1/schedule/log/${encodeURIComponent(item.id)}`);
    delete log.refusals[item.id];
    reload();
    await readAgain();
  } catch (failure) {
    log.refusals[item.id] = { text: errorText(failure), force: false, track: null };
  } finally {
    log.busy = null;
  }
}

onStationReset('automation log', () => {
  Object.assign(log, initial());
  reads++;
});
