// What a person does on the week: move by weeks and days, change the view,
// select and close, draft or skip a rule date, move an episode by dragging
// it; and the toasts that tell how it went.
import type { Action, ActionType } from '../studio/keys/actions';
import type { Notice, Rule, Show, ShowAnswer } from '../lib/records';
import { stationJson, stationRequest } from '../lib/request';
import { stationTakesChangeIds } from '../lib/request-state';
import { onStationReset } from '../lib/lifecycle';
import { addDays, stationTimeText } from '../lib/zone';
import { saveRule } from './rules/station';
import { changeId } from './rules/own';
import { ownChanges } from './rules/dialog.svelte';
import { clashesOf, type Block } from './blocks';
import { blocksOf, load, minuteNow, reload, schedule, weekShown } from './schedule.svelte';
import { errorText, TEXTS, toastMs } from './texts';
import { daysOn, dayIndexOf, joinNames, longDate, weekdayName, weeksOn } from './week';
import { wallTime } from '../lib/zone';

// ---- Toasts --------------------------------------------------------------------------

export interface Toast {
  id: number;
  title: string;
  message: string;
  button: { label: string; run: () => Promise<unknown>; failed: string } | null;
  until: number;
}

export const toasts = $state({ shown: null as Toast | null, heard: null as { text: string; until: number } | null });
let toastCount = 0;
let toastTimer: ReturnType<typeof setTimeout> | null = null;
let heardTimer: ReturnType<typeof setTimeout> | null = null;

/** One toast at a time: a new one replaces the one shown. */
export function toast(title: string, message: string, button: Toast['button'] = null): void {
  const ms = toastMs(!!button);
  const shown = { id: ++toastCount, title, message, button, until: Date.now() + ms };
  toasts.shown = shown;
  if (toastTimer) clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    if (toasts.shown?.id === shown.id) toasts.shown = null;
  }, ms);
}

export function dismissToast(): void {
  toasts.shown = null;
}

/** The toast's button; a failure is told in its place. */
export async function pressToast(): Promise<void> {
  const t = toasts.shown;
  if (!t?.button) return;
  toasts.shown = null;
  try {
    await t.button.run();
  } catch (failure) {
    toast(t.button.failed, errorText(failure));
  }
}

// ---- Rule changes heard from elsewhere ---------------------------------------------

let primed = false;
const seen = new Set<string>();

/** Each studio view's rule changes: one from elsewhere, under a minute old, is told and the week reloads. */
export function hearNotices(notices: readonly Notice[] | undefined, now: number): void {
  const fresh = (notices ?? []).filter((n) => n.kind === 'rule.changed' && !seen.has(`${n.id}@${n.at_ms}`));
  for (const n of fresh) seen.add(`${n.id}@${n.at_ms}`);
  if (!primed) {
    primed = true;
    return;
  }
  const told = fresh.filter((n) => now - n.at_ms < 60_000 && !ownChanges.claim(n));
  if (told.length === 0) return;
  const text = `${told[told.length - 1].title} The week is up to date.`;
  const until = Date.now() + 10_000;
  toasts.heard = { text, until };
  if (heardTimer) clearTimeout(heardTimer);
  heardTimer = setTimeout(() => {
    if (toasts.heard?.until === until) toasts.heard = null;
  }, 10_000);
  reload();
}

// ---- Editors that hold unsaved changes ---------------------------------------------

const holders = new Map<string, () => string | null>();

/** An editor registers what it holds: a name ("The episode") while it has unsaved changes, else null. */
export function registerEditor(name: string, holds: () => string | null): () => void {
  holders.set(name, holds);
  return () => {
    if (holders.get(name) === holds) holders.delete(name);
  };
}

const unsavedIn = () => [...holders.values()].map((h) => h()).find((w) => !!w) ?? null;

// ---- Moving about ----------------------------------------------------------------------

/** ← →: weeks, or days in the Day view. */
export function step(by: number): void {
  const week = weekShown();
  if (schedule.view === 'day') {
    const date = addDays(week.dates[schedule.day], by);
    schedule.anchor = daysOn(week.dates[schedule.day], by, schedule.zone);
    const next = weekShown();
    schedule.day = next.dates.indexOf(date);
    if (next.monday !== week.monday) reload();
    focusDay();
    return;
  }
  schedule.anchor = weeksOn(week, by, schedule.zone);
  reload();
}

/** T: the anchor becomes now, and the week reloads. */
export function goToday(): void {
  schedule.anchor = minuteNow();
  schedule.day = Math.max(0, dayIndexOf(weekShown(), minuteNow()));
  reload();
}

export function selectedBlock(): Block | null {
  if (!schedule.selected) return null;
  const week = weekShown();
  return blocksOf(week, minuteNow()).find((b) => b.id === schedule.selected) ?? null;
}

/** D: the selected block's day when it is in this week, else today when it is, else Monday. */
export function setView(view: 'week' | 'day' | 'studios'): void {
  if (view === 'studios') {
    toast(TEXTS.studiosToast[0], TEXTS.studiosToast[1]);
    return;
  }
  if (view === 'day') {
    const week = weekShown();
    const sel = selectedBlock();
    const selDay = sel ? dayIndexOf(week, sel.start) : -1;
    const today = dayIndexOf(week, minuteNow());
    schedule.day = selDay >= 0 ? selDay : today >= 0 ? today : 0;
  }
  schedule.view = view;
}

/** Opens a day of this week in the Day view. */
export function openDay(day: number): void {
  schedule.day = day;
  schedule.view = 'day';
  focusDay();
}

function focusDay(): void {
  if (typeof document === 'undefined') return;
  queueMicrotask(() => setTimeout(() => {
    const strip = document.querySelector<HTMLElement>(`[data-panel="calendar.day.strip"] [data-day="${schedule.day}"]`);
    strip?.focus();
  }, 0));
}

export function select(id: string): void {
  schedule.selected = id;
  const auto = id.startsWith('auto:');
  if (auto) schedule.pane = 'log';
  else if (schedule.pane !== 'card') schedule.pane = 'episode';
  schedule.reveal = { id, n: (schedule.reveal?.n ?? 0) + 1 };
}

/** Esc, or a press on empty grid space: closes the editor unless it holds unsaved changes. */
export function closeEditor(): boolean {
  const sel = selectedBlock();
  const inDay = schedule.view !== 'day' || !sel || dayIndexOf(weekShown(), sel.start) === schedule.day;
  if (!(schedule.selected && inDay) && !schedule.editShow && !schedule.editSeries) return false;
  const what = unsavedIn();
  if (what) {
    const text = `${what} has changes that are not saved. Save or discard them first.`;
    schedule.notClosed = text;
    toast(TEXTS.notClosed, text);
    return true;
  }
  const hadFocus = typeof document !== 'undefined' && !!document.activeElement?.closest('[data-editor-column]');
  const id = schedule.selected;
  const show = schedule.editShow ?? schedule.editSeries?.slug ?? null;
  schedule.selected = null;
  schedule.pane = null;
  schedule.editShow = null;
  schedule.editSeries = null;
  if (hadFocus && typeof document !== 'undefined') {
    setTimeout(() => {
      const target = id ? document.querySelector<HTMLElement>(`[data-key="${CSS.escape(id)}"]`)
        : document.querySelector<HTMLElement>(`[data-show-row="${CSS.escape(show ?? '')}"]`);
      target?.focus();
    }, 0);
  }
  return true;
}

// ---- Drafting and skipping a rule date -----------------------------------------------

export async function draftDate(b: Pick<Block, 'slug' | 'series'>): Promise<void> {
  try {
    const path = `/api/v1/shows/${encodeURIComponent(b.slug)}`;
    let series = b.series;
    if (series === null) {
      const read = await stationJson<ShowAnswer>('GET', path);
      series = read?.series?.at(-1)?.number ?? null;
      if (series === null) {
        await stationJson('PUT', `${path}/series/1`, {});
        series = 1;
      }
    }
    const answer = await stationJson<{ episodes: { episode: { id: string } }[] }>('POST', `${path}/series/${series}/episodes`, { count: 1 });
    const made = answer?.episodes?.[0]?.episode?.id;
    reload();
    await load();
    if (made) select(`ep:${made}`);
  } catch (failure) {
    toast(TEXTS.notDrafted, errorText(failure));
  }
}

function ruleOfShow(slug: string): { show: Show; rule: Rule } {
  const show = schedule.shows.find((s) => s.slug === slug);
  if (!show?.rule) throw new Error('This show has no rule to skip a date of.');
  return { show, rule: show.rule };
}

async function saveSkips(slug: string, skip: (list: string[]) => string[]): Promise<void> {
  const { show, rule } = ruleOfShow(slug);
  const id = stationTakesChangeIds() ? changeId() : null;
  const record = ownChanges.record(slug, show.name, id);
  try {
    await saveRule({ slug, series: null }, { rule: { ...rule, skip: skip(rule.skip) }, drafted: 'leave', ...(id ? { change: id } : {}) });
  } catch (failure) {
    ownChanges.drop(record);
    throw failure;
  }
}

export async function skipDate(b: Block): Promise<void> {
  const date = b.on;
  if (!date) return;
  try {
    await saveSkips(b.slug, (list) => [...new Set([...list, date])].sort());
  } catch (failure) {
    toast(TEXTS.notSkipped, errorText(failure));
    return;
  }
  schedule.selected = null;
  schedule.pane = null;
  reload();
  toast(TEXTS.skipped, `${b.show} will not air on ${longDate(date)}.`, {
    label: TEXTS.undo, failed: TEXTS.notPutBack,
    run: async () => {
      await saveSkips(b.slug, (list) => list.filter((d) => d !== date));
      reload();
    },
  });
}

// ---- Moving an episode --------------------------------------------------------------

interface EpisodeRef { slug: string; series: number; number: number }

function refOf(b: Block): EpisodeRef | null {
  const e = schedule.episodes.find((x) => `ep:${x.episode.id}` === b.id);
  if (!e) return null;
  return { slug: e.resolved?.slug ?? e.show.slug, series: e.series.number, number: e.episode.number };
}

function patch(ref: EpisodeRef, start: number, minutes: number) {
  const path = `/api/v1/shows/${encodeURIComponent(ref.slug)}/series/${ref.series}/episodes/${ref.number}`;
  return stationRequest('PATCH', path, { air_at: stationTimeText(start, schedule.zone), minutes: Math.max(1, Math.round(minutes)) });
}

/** Sends the new start and length; answers whether it was taken (a refusal puts the block back). */
export async function moveEpisode(b: Block, start: number, end: number): Promise<boolean> {
  const ref = refOf(b);
  if (!ref) return false;
  const minutes = Math.max(1, Math.round((end - start) / 60_000));
  try {
    await patch(ref, start, minutes);
  } catch (failure) {
    toast(TEXTS.notMoved, errorText(failure));
    return false;
  }
  reload();
  await load();
  const week = weekShown();
  const now = blocksOf(week, minuteNow());
  const moved = now.find((x) => x.id === b.id);
  const clashes = moved ? clashesOf(moved, now) : [];
  if (clashes.length) {
    const names = joinNames([...new Set(clashes.map((c) => c.block.show))]);
    const day = weekdayName(wallTime(start, schedule.zone).date);
    toast(TEXTS.moved, `It now clashes with ${names} on ${day}.`, {
      label: TEXTS.undo, failed: TEXTS.notPutBack,
      run: async () => {
        await patch(ref, b.start, (b.end - b.start) / 60_000);
        reload();
      },
    });
  }
  return true;
}

// ---- Keys ----------------------------------------------------------------------------

export const SCHEDULE_ACTIONS: Partial<Record<ActionType, (a: Action) => unknown>> = {
  week: (a) => step(a.by ?? 1),
  today: goToday,
  view: (a) => setView((a.value as 'week' | 'day') ?? 'week'),
};

/** Escape on the Schedule tab: the editor closes first. */
export const escapeOnSchedule = () => closeEditor();


onStationReset('schedule toasts', () => {
  toasts.shown = null;
  toasts.heard = null;
  primed = false;
  seen.clear();
  holders.clear();
});
