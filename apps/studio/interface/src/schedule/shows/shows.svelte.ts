// The shows' own requests and the state of New show: reading a show or the
// list afresh, saving, deleting, counting what a delete takes, and opening
// the rule dialog for a show.
import type { RuleSaveAnswer, Show, ShowAnswer, ShowsAnswer } from '../../lib/records';
import { stationJson, stationRequest } from '../../lib/request';
import { onStationReset } from '../../lib/lifecycle';
import { openRuleDialog } from '../rules/dialog.svelte';
import { reload, schedule } from '../schedule.svelte';

export const showPath = (slug: string) => `/api/v1/shows/${encodeURIComponent(slug)}`;

export type ShowRead = ShowAnswer & { show: Show & { hosts?: string[] } };

export interface SeriesRead {
  series: { number: number };
  episodes: { episode: { number: number; aired_at: number | null } }[];
}

export interface StaffEntry { id: string; name: string; role: string; disabled_ms: number | null }

export const readShow = async (slug: string) => (await stationJson<ShowRead>('GET', showPath(slug)))!;

/** The station's shows as they are now: a new show's path is chosen from these, never from an older read. */
export async function freshShows(): Promise<Show[]> {
  const answer = await stationJson<ShowsAnswer>('GET', '/api/v1/shows');
  return answer?.shows ?? [];
}

/** A save or a make: the station's refusal keeps its field. */
export const putShow = <T = { show: Show }>(slug: string, body: Record<string, unknown>) =>
  stationRequest<T>('PUT', showPath(slug), body);

/** How many series the show has and how many of their episodes are drafted (not aired). */
export async function deleteCounts(slug: string, series: readonly { number: number }[]): Promise<{ series: number; drafted: number }> {
  const reads = await Promise.all(series.map((s) => stationJson<SeriesRead>('GET', `${showPath(slug)}/series/${s.number}`)));
  const drafted = reads.reduce((n, r) => n + (r?.episodes ?? []).filter((e) => e.episode.aired_at === null).length, 0);
  return { series: series.length, drafted };
}

export const deleteShow = (slug: string) => stationRequest('DELETE', showPath(slug));

/** Admins and the station key read the directory, falling back to the active accounts of the staff list; producers the directory. */
export async function readStaff(admin: boolean): Promise<StaffEntry[]> {
  try {
    const dir = await stationJson<{ accounts: StaffEntry[] }>('GET', '/api/v1/staff/directory');
    return dir?.accounts ?? [];
  } catch (failure) {
    if (!admin) throw failure;
    const all = await stationJson<{ accounts: StaffEntry[] }>('GET', '/api/v1/staff');
    return (all?.accounts ?? []).filter((a) => a.disabled_ms === null);
  }
}

/** Opens the rule dialog for a show; after a save the week and the list are read again. */
export function openRuleFor(show: Show, onSaved?: (answer: RuleSaveAnswer | null) => void): Promise<void> {
  return openRuleDialog({
    slug: show.slug, name: show.name, series: null, rule: show.rule, slot: show.slot ?? null,
    nextOn: show.next_on?.on ?? null,
    onSaved: (answer) => {
      reload();
      onSaved?.(answer);
    },
  });
}

/** Opens a show in the editor column. */
export function openShow(slug: string, tab: 'dates' | 'details' = 'dates'): void {
  schedule.editShow = slug;
  schedule.showTab = tab;
}

// ---- New show ------------------------------------------------------------------------

export const newShow = $state({ open: false, seed: null as { start: number; end: number; words: string } | null });

export function openNewShow(seed: { start: number; end: number; words: string } | null): void {
  newShow.seed = seed;
  newShow.open = true;
}

export function closeNewShow(): void {
  newShow.open = false;
  newShow.seed = null;
}

onStationReset('shows', () => closeNewShow());
