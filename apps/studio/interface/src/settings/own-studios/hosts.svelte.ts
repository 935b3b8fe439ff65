// The Own studios panel's state: the sources, the shows and every show's
// keys, read whole by a full load and the sources again by a poll; the rules
// for hosts and their working copy; the staff list the setup offers; the
// rows being let back in. Statuses are worked out against the time of the
// last read, so a poll is what moves them on.
import { stationNow, studio } from '../../frame/studio.svelte';
import { StationError, failureText } from '../../lib/errors';
import { onStationReset, onStationStop } from '../../lib/lifecycle';
import type { HostRules, KeySource, Show, ShowKeyList, ShowsAnswer, SourcesAnswer, StaffAccount, StaffAnswer, ZoneAnswer } from '../../lib/records';
import { stationRequest } from '../../lib/request';
import { modalOpen } from '../../ui/focus';
import { refusalMessages, type Messages } from '../shared/form';
import { Era } from '../shared/rows.svelte';
import { firstOf, keyRows, RULE_FIELDS, rulesProblems, type KeyRow, type KeyShow, type RuleField } from './rules';
import { PANEL, RULES } from './texts';

export const POLL_MS = 5_000;
export const FULL_MS = 60_000;

/** The rules as the form holds them: the numbers as typed. */
export interface RulesCopy {
  door_before_min: string;
  test_outside: boolean;
  test_max_min: string;
  grace_s: HostRules['grace_s'];
  late_count_s: string;
}

function initial() {
  return {
    /** The station keeps no show keys (404 or 405 at the first load). */
    hidden: false,
    loaded: false,
    loading: false,
    /** The 503 sentence: the station cannot keep show keys. */
    cannotKeep: null as string | null,
    loadError: null as string | null,
    listening: true,
    sources: [] as KeySource[],
    shows: [] as Show[],
    lists: [] as ShowKeyList[],
    /** The time the statuses are worked out against. */
    asOf: 0,
    status: '',
    busy: [] as string[],
    rowError: null as { id: string; message: string } | null,
    staff: null as StaffAccount[] | null,
    rules: null as HostRules | null,
    copy: null as RulesCopy | null,
    rulesMessages: {} as Messages,
    rulesResult: '',
    saving: false,
  };
}

export const hosts = $state(initial());

const era = new Era();
let timers: ReturnType<typeof setInterval>[] = [];
let unregister: (() => void) | null = null;

export const keyShows = (shows: readonly Show[]): KeyShow[] =>
  shows.map((s) => ({ slug: s.slug, name: s.name, colour_slot: s.colour_slot, next: s.next_on?.start ?? null }));

export function rowsNow(): { working: KeyRow[]; ended: KeyRow[] } {
  return keyRows(hosts.lists, keyShows(hosts.shows), hosts.sources, hosts.asOf, studio.zone);
}

const copyOf = (r: HostRules): RulesCopy => ({
  door_before_min: String(r.door_before_min), test_outside: r.test_outside, test_max_min: String(r.test_max_min),
  grace_s: r.grace_s, late_count_s: String(r.late_count_s),
});

export const rulesChanged = () => {
  if (!hosts.rules || !hosts.copy) return false;
  const was = copyOf(hosts.rules);
  return (Object.keys(was) as (keyof RulesCopy)[]).some((k) => String(was[k]) !== String(hosts.copy![k]));
};

/** Settings shows the panel: a full load, with admin rights the rules and staff, then the poll and the minute's load. */
export function hostsShown(admin: boolean): void {
  stopTimers();
  Object.assign(hosts, initial());
  void fullLoad();
  if (admin) {
    void readRules();
    void readStaff();
  }
  timers = [setInterval(() => void poll(), POLL_MS), setInterval(() => {
    if (!anyDialogOpen()) void fullLoad();
  }, FULL_MS)];
  unregister = onStationStop('own-studios', stopTimers);
}

export function hostsGone(): void {
  stopTimers();
  era.next();
}

function stopTimers(): void {
  for (const t of timers) clearInterval(t);
  timers = [];
  unregister?.();
  unregister = null;
}

/** Any dialog of the document: the modal ones and any other the page shows. */
function anyDialogOpen(): boolean {
  return modalOpen() || (typeof document !== 'undefined' && document.querySelector('dialog[open], [role="dialog"], [role="alertdialog"]') !== null);
}

const statusOf = (failure: unknown) => (failure instanceof StationError ? failure.status : 0);

/** Sources; then the shows and the zone; then every show's keys. */
export async function fullLoad(): Promise<void> {
  const still = era.asked();
  // A failure stays on show, busy, until the next answer: the rows under it
  // are not drawn again from before the failure while the retry is out.
  hosts.loading = true;
  try {
    const answer = await stationRequest<SourcesAnswer>('GET', '/api/v1/sources');
    const [shows, zone] = await Promise.all([
      stationRequest<ShowsAnswer>('GET', '/api/v1/shows'),
      stationRequest<ZoneAnswer>('GET', '/api/v1/playout/zone').catch(() => null),
    ]);
    const showList = Array.isArray(shows?.shows) ? shows.shows : [];
    const lists = await Promise.all(showList.map((s) =>
      stationRequest<ShowKeyList>('GET', `/api/v1/shows/${encodeURIComponent(s.slug)}/keys`).catch((failure) => {
        if (statusOf(failure) === 503) throw failure;
        return null;
      })));
    if (!still()) return;
    if (typeof zone?.zone === 'string' && zone.zone) studio.zone = zone.zone;
    Object.assign(hosts, {
      listening: answer?.listening !== false,
      sources: Array.isArray(answer?.sources) ? answer.sources : [],
      shows: showList,
      lists: lists.filter((l): l is ShowKeyList => !!l && Array.isArray(l.keys)),
      asOf: stationNow(),
      loaded: true,
      cannotKeep: null,
      loadError: null,
    });
  } catch (failure) {
    if (!still()) return;
    const status = statusOf(failure);
    if ((status === 404 || status === 405) && !hosts.loaded) {
      hosts.hidden = true;
      stopTimers();
    } else if (status === 503) {
      Object.assign(hosts, { cannotKeep: failureText(failure), loaded: true, loadError: null });
    } else {
      hosts.loadError = failureText(failure);
    }
  } finally {
    if (still()) hosts.loading = false;
  }
}

/** The sources again; a key no list holds (made elsewhere) brings a full load. */
export async function poll(): Promise<void> {
  if (!hosts.loaded || hosts.cannotKeep !== null || hosts.hidden) return;
  const still = era.asked();
  try {
    const answer = await stationRequest<SourcesAnswer>('GET', '/api/v1/sources');
    if (!still()) return;
    const sources = Array.isArray(answer?.sources) ? answer.sources : [];
    Object.assign(hosts, { sources, listening: answer?.listening !== false, asOf: stationNow() });
    const known = new Set(hosts.lists.flatMap((l) => l.keys.map((k) => k.key_id)));
    if (sources.some((s) => !known.has(s.key_id))) await fullLoad();
  } catch {
    // A failed poll changes nothing.
  }
}

async function readRules(): Promise<void> {
  const still = era.asked();
  try {
    const rules = await stationRequest<HostRules>('GET', '/api/v1/settings/sources');
    if (!still() || !rules) return;
    hosts.rules = rules;
    hosts.copy = copyOf(rules);
  } catch {
    // The rules section stays hidden.
  }
}

async function readStaff(): Promise<void> {
  const still = era.asked();
  try {
    const answer = await stationRequest<StaffAnswer>('GET', '/api/v1/staff');
    if (!still()) return;
    hosts.staff = Array.isArray(answer?.accounts) ? answer.accounts : [];
  } catch {
    // No staff choice in the setup.
  }
}

/** The staff a key may be tied to: the accounts that are on. */
export const staffOffered = () => (hosts.staff ? hosts.staff.filter((a) => a.disabled_ms === null) : null);

/** Lets a turned-away key back in; a full load follows. */
export async function letBackIn(row: KeyRow): Promise<void> {
  const id = row.key.key_id;
  if (hosts.busy.includes(id)) return;
  const still = era.asked();
  hosts.rowError = null;
  hosts.status = '';
  hosts.busy = [...hosts.busy, id];
  try {
    await stationRequest('DELETE', `/api/v1/sources/${encodeURIComponent(id)}/disconnect`);
    if (!still()) return;
    hosts.status = PANEL.letBackInDone(firstOf(row.key.label));
    void fullLoad();
  } catch (failure) {
    if (still()) hosts.rowError = { id, message: failureText(failure) };
  } finally {
    if (still()) hosts.busy = hosts.busy.filter((x) => x !== id);
  }
}

export function note(text: string): void {
  hosts.status = text;
}

/** Saves the rules; answers the field to focus when one is refused. */
export async function saveRules(): Promise<RuleField | null> {
  const copy = hosts.copy;
  if (!copy || hosts.saving) return null;
  const problems = rulesProblems(copy);
  const first = RULE_FIELDS.find((f) => problems[f]) ?? null;
  if (first) {
    hosts.rulesMessages = problems as Messages;
    return first;
  }
  const still = era.asked();
  hosts.saving = true;
  hosts.rulesMessages = {};
  hosts.rulesResult = '';
  try {
    const body: HostRules = {
      ...hosts.rules!, door_before_min: Number(copy.door_before_min), test_outside: copy.test_outside,
      test_max_min: Number(copy.test_max_min), grace_s: copy.grace_s, late_count_s: Number(copy.late_count_s),
    };
    const saved = await stationRequest<HostRules>('PUT', '/api/v1/settings/sources', body);
    if (!still()) return null;
    hosts.rules = saved ?? body;
    hosts.copy = copyOf(hosts.rules);
    hosts.rulesResult = RULES.saved;
    return null;
  } catch (failure) {
    if (!still()) return null;
    const messages = refusalMessages(failure, [...RULE_FIELDS, 'test_outside', 'grace_s'], RULE_FIELDS);
    hosts.rulesMessages = messages;
    return (RULE_FIELDS.find((f) => messages[f]) ?? null);
  } finally {
    if (still()) hosts.saving = false;
  }
}

onStationReset('own-studios', () => {
  hostsGone();
  Object.assign(hosts, initial());
});
