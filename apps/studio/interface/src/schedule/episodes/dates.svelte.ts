// One show's dates for its Dates tab: read afresh at every reload of the
// week (only the latest read counts), and the changes made from the tab,
// one at a time, each reloading the week and ending with a toast.
import type { PreviewAnswer, Rule, RuleWords, ScheduledEpisode, Show, ShowAnswer } from '../../lib/records';
import { stationJson, stationRequest } from '../../lib/request';
import { stationTakesChangeIds } from '../../lib/request-state';
import { instantOf, stationTimeText, todayIn, wallTime } from '../../lib/zone';
import { stationNow } from '../../frame/studio.svelte';
import { select, toast } from '../actions.svelte';
import { readPreview, type Preview } from '../rules/answer';
import { changeId } from '../rules/own';
import { ownChanges } from '../rules/dialog.svelte';
import { saveRule } from '../rules/station';
import { load as loadWeek, reload, schedule, weekShown, whenLoaded } from '../schedule.svelte';
import { errorText } from '../texts';
import { longDate } from '../week';
import {
  backWords, buildRows, draftedWords, movedWords, whoOf, type DateRow, type EpisodeInfo,
} from './dates';
import { DATES } from './texts';

const MINUTE = 60_000;

/** An episode as a series read gives it: the week's shape, or the kept one (air_at as station time). */
interface SeriesEpisode {
  episode?: Partial<Omit<ScheduledEpisode['episode'], 'air_at'>> & { air_at?: number | string | null };
  series?: number;
  number?: number;
  title?: string | null;
  air_at?: number | string | null;
  minutes?: number | null;
  aired_at?: number | null;
  occurrence?: string | null;
}

export interface SeriesAnswer {
  series: { number: number; rule?: Rule | null; rule_words?: RuleWords | null; planned_episodes?: number | null };
  episodes?: SeriesEpisode[];
}

export interface SeriesRead {
  number: number;
  rule: Rule | null;
  words: RuleWords | null;
  episodes: EpisodeInfo[];
}

/** An air time as epoch ms: epoch seconds, or station time YYYY-MM-DDTHH:MM. */
function airMs(v: unknown, zone: string): number | null {
  if (typeof v === 'number' && Number.isFinite(v)) return v * 1000;
  const m = typeof v === 'string' ? /^(\d{4}-\d{2}-\d{2})T(\d{2}):(\d{2})/.exec(v) : null;
  return m ? instantOf(m[1], Number(m[2]) * 60 + Number(m[3]), zone) : null;
}

/**
 * Reads a series' episodes. What a series read leaves out (an older station
 * sends only numbers) is taken from the week's episodes where the week has
 * the same one.
 */
export function readEpisodes(slug: string, series: number, list: readonly SeriesEpisode[], week: readonly ScheduledEpisode[], zone: string): EpisodeInfo[] {
  return list.map((raw) => {
    const e = { ...raw, ...(raw.episode ?? {}) } as SeriesEpisode & { id?: string };
    const number = Number(e.number);
    const known = week.find((w) => (w.resolved?.slug ?? w.show.slug) === slug && w.series.number === series && w.episode.number === number);
    const startMs = airMs(e.air_at, zone) ?? (known?.episode.air_at != null ? known.episode.air_at * 1000 : null);
    return {
      id: e.id ?? known?.episode.id ?? null,
      series,
      number,
      title: e.title ?? known?.episode.title ?? null,
      startMs,
      minutes: e.minutes ?? known?.episode.minutes ?? known?.resolved?.episode?.minutes ?? null,
      airedAt: e.aired_at ?? null,
      occurrence: e.occurrence !== undefined ? e.occurrence ?? null : known?.episode.occurrence ?? null,
    };
  });
}

export type LoadState = 'reading' | 'ready' | 'failed';

export class ShowDates {
  state = $state<LoadState>('reading');
  /** A read failed after an earlier one had answered. */
  stale = $state(false);
  show = $state<Show | null>(null);
  series = $state<SeriesRead[]>([]);
  preview = $state<Preview | null>(null);
  rows = $state<DateRow[]>([]);
  busy = $state(false);
  private loads = 0;

  constructor(readonly slug: string) {}

  get last(): SeriesRead | null {
    return this.series.at(-1) ?? null;
  }

  /** The rule in force: the last series' own, else the show's. */
  get rule(): Rule | null {
    return this.last?.rule ?? this.show?.rule ?? null;
  }

  get words(): RuleWords | null {
    return this.last?.rule ? this.last.words : this.show?.rule_words ?? null;
  }

  /** Where skips, put-backs and moves are saved. */
  get target(): { slug: string; series: number | null } {
    return { slug: this.slug, series: this.last?.rule ? this.last.number : null };
  }

  async load(): Promise<void> {
    const n = ++this.loads;
    const path = `/api/v1/shows/${encodeURIComponent(this.slug)}`;
    try {
      const read = await stationJson<ShowAnswer>('GET', path);
      if (!read) throw new Error('The station sent no show.');
      const zone = schedule.zone;
      const answers = await Promise.all((read.series ?? []).map((s) => stationJson<SeriesAnswer>('GET', `${path}/series/${s.number}`)));
      const series = answers.map((a, i): SeriesRead => {
        const number = a?.series?.number ?? read.series[i].number;
        return {
          number, rule: a?.series?.rule ?? null, words: a?.series?.rule_words ?? null,
          episodes: readEpisodes(this.slug, number, a?.episodes ?? [], schedule.episodes, zone),
        };
      });
      const last = series.at(-1);
      const rule = last?.rule ?? read.show.rule ?? null;
      let preview: Preview | null = null;
      if (schedule.rules && rule) {
        const answer = await stationJson<PreviewAnswer>('POST', '/api/v1/schedule/rule/preview', {
          // The series is named when its own rule is the one in force, as a rule's editor names it.
          rule, show: this.slug, ...(last?.rule ? { series: last.number } : {}), limit: 60,
        });
        preview = readPreview(answer ?? { dates: [] }, { skip: rule.skip, moves: rule.moves } as never, zone);
      }
      if (n !== this.loads) return;
      this.show = read.show;
      this.series = series;
      this.preview = preview;
      const episodes = last?.episodes ?? [];
      this.rows = buildRows(preview?.rows ?? [], episodes, zone, stationNow(), schedule.rules);
      this.state = 'ready';
      this.stale = false;
    } catch {
      if (n !== this.loads) return;
      if (this.state === 'ready') this.stale = true;
      else this.state = 'failed';
    }
  }

  // ---- Changes ------------------------------------------------------------------------

  private async once(what: () => Promise<void>): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      await what();
    } finally {
      this.busy = false;
    }
  }

  private get name(): string {
    return this.show?.name ?? this.slug;
  }

  /** Saves the rule in force changed by `change`, drafted episodes left where they are. */
  private async saveRuleChange(change: (rule: Rule) => Rule): Promise<void> {
    const rule = this.rule;
    if (!rule) throw new Error(`${this.name} has no rule to change.`);
    const id = stationTakesChangeIds() ? changeId() : null;
    const record = ownChanges.record(this.slug, this.name, id);
    try {
      await saveRule(this.target, { rule: change(rule), drafted: 'leave', ...(id ? { change: id } : {}) });
    } catch (failure) {
      ownChanges.drop(record);
      throw failure;
    }
  }

  private async done(): Promise<void> {
    reload();
    await this.afterWeek();
  }

  private queued: Promise<void> | null = null;

  /**
   * Reads once the week's reload has finished: the week's episodes fill in
   * what a series read leaves out. Calls made meanwhile share the one read.
   */
  afterWeek(): Promise<void> {
    if (this.queued) return this.queued;
    // The week's reload starts in the same round of effects as this call.
    this.queued = Promise.resolve().then(() => whenLoaded()).then(() => {
      this.queued = null;
      return this.load();
    });
    return this.queued;
  }

  /** Runs a change; the station's refusal is told under `failed`. */
  private async attempt(failed: string, change: () => Promise<void>): Promise<boolean> {
    try {
      await change();
      return true;
    } catch (failure) {
      toast(failed, errorText(failure));
      return false;
    }
  }

  skip(row: DateRow): Promise<void> {
    const date = row.ruleDate;
    if (!date) return Promise.resolve();
    return this.once(async () => {
      const before = this.rule?.moves.find((m) => m.from === date) ?? null;
      const ok = await this.attempt(DATES.notSkipped, () => this.saveRuleChange((r) => ({
        ...r, skip: [...new Set([...r.skip, date])].sort(), moves: r.moves.filter((m) => m.from !== date),
      })));
      if (!ok) return;
      await this.done();
      toast(DATES.skipped, `${this.name} will not air on ${longDate(date)}.`, {
        label: DATES.undo, failed: DATES.notPutBack,
        run: async () => {
          await this.saveRuleChange((r) => ({
            ...r, skip: r.skip.filter((d) => d !== date),
            moves: before ? [...r.moves.filter((m) => m.from !== date), before].sort((a, b) => a.from.localeCompare(b.from)) : r.moves,
          }));
          await this.done();
        },
      });
    });
  }

  putBack(row: DateRow): Promise<void> {
    const date = row.ruleDate;
    if (!date) return Promise.resolve();
    return this.once(async () => {
      const ok = await this.attempt(DATES.notPutBack, () => this.saveRuleChange((r) => ({ ...r, skip: r.skip.filter((d) => d !== date) })));
      if (!ok) return;
      await this.done();
      toast(DATES.putBackTitle, `${this.name} airs on ${longDate(date)}.`, {
        label: DATES.undo, failed: DATES.notPutBack,
        run: async () => {
          await this.saveRuleChange((r) => ({ ...r, skip: [...new Set([...r.skip, date])].sort(), moves: r.moves.filter((m) => m.from !== date) }));
          await this.done();
        },
      });
    });
  }

  private episodePath(e: EpisodeInfo): string {
    return `/api/v1/shows/${encodeURIComponent(this.slug)}/series/${e.series}/episodes/${e.number}`;
  }

  private sendAirAt(e: EpisodeInfo, startMs: number) {
    return stationRequest('PATCH', this.episodePath(e), { air_at: stationTimeText(startMs, schedule.zone) });
  }

  /**
   * Moves a date: an open one by a move in the rule, an episode by its new
   * start (its length kept, so no `minutes` is sent). Answers false when the
   * station refused, or when the row is gone.
   */
  move(row: DateRow, date: string, minutes: number): Promise<boolean> {
    let moved = false;
    return this.once(async () => {
      const current = this.rows.find((r) => r.key === row.key);
      if (!current) {
        toast(DATES.notMoved, DATES.gone);
        return;
      }
      const startMs = instantOf(date, minutes, schedule.zone);
      const who = whoOf(current, this.name);
      const words = movedWords(who, startMs, current.minutes, schedule.zone);
      if (current.episode && current.kind !== 'open') {
        const e = current.episode;
        const old = current.startMs;
        if (!(await this.attempt(DATES.notMoved, () => this.sendAirAt(e, startMs).then(() => undefined)))) return;
        moved = true;
        await this.done();
        toast(DATES.moved, words, {
          label: DATES.undo, failed: DATES.notPutBack,
          run: async () => {
            await this.sendAirAt(e, old);
            await this.done();
          },
        });
        return;
      }
      const from = current.ruleDate;
      if (!from) return;
      const to = `${date}T${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}:00`;
      const ok = await this.attempt(DATES.notMoved, () => this.saveRuleChange((r) => ({
        ...r, moves: [...r.moves.filter((m) => m.from !== from), { from, to, minutes: null }].sort((a, b) => a.from.localeCompare(b.from)),
      })));
      if (!ok) return;
      moved = true;
      await this.done();
      toast(DATES.moved, words, {
        label: DATES.undo, failed: DATES.notPutBack,
        run: async () => {
          await this.saveRuleChange((r) => ({ ...r, moves: r.moves.filter((m) => m.from !== from) }));
          await this.done();
        },
      });
    }).then(() => moved);
  }

  backToRule(row: DateRow): Promise<void> {
    return this.once(async () => {
      const who = whoOf(row, this.name);
      if (row.episode && row.kind === 'drafted') {
        const e = row.episode;
        const at = row.ruleStartMs;
        if (at === null) return;
        if (!(await this.attempt(DATES.notMovedBack, () => this.sendAirAt(e, at).then(() => undefined)))) return;
        await this.done();
        toast(DATES.moved, backWords(who, wallTime(at, schedule.zone).date));
        return;
      }
      const from = row.ruleDate;
      const move = this.rule?.moves.find((m) => m.from === from);
      if (!from || !move) return;
      const ok = await this.attempt(DATES.notMovedBack, () => this.saveRuleChange((r) => ({ ...r, moves: r.moves.filter((m) => m.from !== from) })));
      if (!ok) return;
      await this.done();
      toast(DATES.moved, backWords(who, from), {
        label: DATES.undo, failed: DATES.notPutBack,
        run: async () => {
          await this.saveRuleChange((r) => ({ ...r, moves: [...r.moves.filter((m) => m.from !== from), move].sort((a, b) => a.from.localeCompare(b.from)) }));
          await this.done();
        },
      });
    });
  }

  /** Drafts `count` episodes in the last series, making series 1 first when there is none. */
  draft(count: number): Promise<void> {
    return this.once(async () => {
      const path = `/api/v1/shows/${encodeURIComponent(this.slug)}`;
      let made: ScheduledEpisode[] = [];
      const ok = await this.attempt(DATES.notDrafted, async () => {
        let series = this.last?.number ?? null;
        if (series === null) {
          await stationJson('PUT', `${path}/series/1`, {});
          series = 1;
        }
        const answer = await stationJson<{ episodes: ScheduledEpisode[] }>('POST', `${path}/series/${series}/episodes`, { count });
        made = answer?.episodes ?? [];
      });
      if (!ok) return;
      await this.done();
      if (made.length === 0) return;
      const first = made[0].episode;
      const lastOne = made[made.length - 1].episode;
      const lastDate = lastOne.air_at != null ? wallTime(lastOne.air_at * 1000, schedule.zone).date : '';
      toast(DATES.drafted, draftedWords(made.map((m) => m.episode.number), lastDate), {
        label: made.length === 1 ? DATES.openIt : DATES.openFirst, failed: DATES.notOpened,
        run: () => openInWeek(`ep:${first.id}`, first.air_at != null ? first.air_at * 1000 : null, true),
      });
    });
  }
}

/**
 * Shows a block in the week: its week is loaded when it is another, then
 * the block is selected and scrolled to. Opening it also closes the show
 * editor, so the column shows the block's own editor.
 */
export async function openInWeek(id: string, startMs: number | null, open: boolean): Promise<void> {
  if (startMs !== null) {
    const inWeek = schedule.episodes.some((e) => `ep:${e.episode.id}` === id)
      || (schedule.dates ?? []).some((d) => `rule:${d.show}:${d.on}` === id);
    if (!inWeek) {
      schedule.anchor = startMs + MINUTE;
      reload();
      await loadWeek();
    }
  }
  select(id);
  if (open) schedule.editShow = null;
}

/**
 * Shows an episode in its week when only its series, number and a time in
 * its week are known (an aired one): the week is loaded, then the episode
 * is found there and selected.
 */
export async function showEpisodeInWeek(slug: string, series: number, number: number, atMs: number): Promise<void> {
  const find = () => schedule.episodes.find((w) => (w.resolved?.slug ?? w.show.slug) === slug && w.series.number === series && w.episode.number === number);
  let found = find();
  const week = weekShown();
  if (!found || atMs < week.midnights[0] || atMs >= week.midnights[7]) {
    schedule.anchor = atMs + MINUTE;
    reload();
    await loadWeek();
    found = find();
  }
  if (!found) throw new Error(`Episode ${number} is not in the week read.`);
  select(`ep:${found.episode.id}`);
}

export const todayOfStation = () => todayIn(schedule.zone, stationNow());
