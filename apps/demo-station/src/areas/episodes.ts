// One episode as its editor works on it: its public text (title,
// description, hosts, tags, guests, kind) with what it inherits from its
// series and show, read whole; put on air now, which freezes the values in
// force; and once aired, corrections to its public text, logged with who
// made them and why. The episode's own PATCH lives with the week's moves
// (week.ts) and takes its text fields through episode-text.ts.
import type { CorrectionRecord, EpisodePublic, EpisodeRecord } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { mayChangeRule, SCHEDULE, showOf, type ScheduleState } from './schedule.ts';
import { instantOfTime, stationTime } from './schedule-preview.ts';
import type { ShowEntry } from './schedule-rules.ts';
import { episodeAnswer as answerOf, episodeKey, listOf, PUBLIC, publicOf, textOf } from './episode-text.ts';
import type { Who } from './sign-in.ts';
import { scheduled, type WeekState } from './week.ts';
import type { SetupState } from './setup.ts';
import type { OutputsState } from './outputs.ts';
import type { ChatSlice } from './chat.ts';

export interface EpisodesState {
  episode_log: {
    /** Corrections by episode id, oldest first. */
    corrections: Record<string, CorrectionRecord[]>;
    /** When set, the next corrections cannot tag the published files again, for this reason. */
    files_problem: string | null;
    /** Whether the episodes have published files to tag. */
    files: boolean;
  };
}

type State = EpisodesState & WeekState & ScheduleState & SetupState & OutputsState & ChatSlice & CoreState;

const episodeAnswer = (state: State, s: ShowEntry, e: EpisodeRecord, now: number) => answerOf(state, s, e, scheduled(state, s, e, now));
const refuse = (message: string, field: string, status = 422): never => {
  throw new Refusal(status, message, field);
};

function episodeAt(state: State, ctx: Ctx<State>): { s: ShowEntry; e: EpisodeRecord } {
  const s = showOf(state, ctx.params.slug);
  const e = (state.episodes[s.slug] ?? []).find((x) => String(x.series) === ctx.params.n && String(x.number) === ctx.params.number);
  if (!e) throw new Refusal(404, `${s.name} has no episode ${ctx.params.number} in series ${ctx.params.n}.`);
  return { s, e };
}

function mayEdit(who: Who, s: ShowEntry): void {
  if (!mayChangeRule(who, s)) {
    throw new Refusal(403, `Only ${s.presenter || 'the show’s presenter'}, a producer or an admin can change ${s.name}’s episodes.`);
  }
}

function whoName(who: Who, station: string): string {
  if (who.kind === 'staff') return who.account.name;
  if (who.kind === 'station') return station;
  return (who as { name?: string }).name ?? 'An API token';
}

const sameList = (a: string[], b: string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** The fields of a correction that differ from what is in force (lists compared as lists). */
function changedFields(now: EpisodePublic, body: Record<string, unknown>): Partial<EpisodePublic> {
  const out: Partial<EpisodePublic> = {};
  for (const field of PUBLIC) {
    if (!(field in body)) continue;
    if (field === 'title' || field === 'description') {
      const v = textOf(body[field], field);
      if (v !== now[field]) out[field] = v;
    } else {
      const v = listOf(body[field], field, false) ?? [];
      if (!sameList(v, now[field])) out[field] = v;
    }
  }
  return out;
}

export const episodesArea: Area<EpisodesState, WeekState & ScheduleState & SetupState & OutputsState & ChatSlice & CoreState, Who> = {
  name: 'episodes',
  seed: () => ({ episode_log: { corrections: {}, files_problem: null, files: true } }),
  api: [
    {
      method: 'GET', path: `${api}/shows/{slug}/series/{n}/episodes/{number}`,
      run(ctx) {
        const { state } = ctx.store;
        const { s, e } = episodeAt(state, ctx);
        sendJson(ctx.res, 200, episodeAnswer(state, s, e, ctx.clock.now()));
      },
    },
    {
      method: 'POST', path: `${api}/shows/{slug}/series/{n}/episodes/{number}/air`,
      run(ctx, who) {
        const { state } = ctx.store;
        const { s, e } = episodeAt(state, ctx);
        mayEdit(who, s);
        if (e.aired_at !== null) throw new Refusal(409, `Episode ${e.number} of ${s.name} has aired already.`);
        const now = ctx.clock.now();
        const zone = state.zone.zone;
        const start = instantOfTime(e.air_at, zone);
        // It goes out now: an episode not yet started starts at this minute, keeping its length.
        if (start > now || start + e.minutes * 60_000 <= now) e.air_at = stationTime(Math.floor(now / 60_000) * 60_000, zone);
        e.frozen = publicOf(state, s, e);
        e.aired_at = now;
        ctx.store.changed(SCHEDULE);
        sendJson(ctx.res, 200, episodeAnswer(state, s, e, now));
      },
    },
    {
      method: 'GET', path: `${api}/shows/{slug}/series/{n}/episodes/{number}/corrections`,
      run(ctx) {
        const { state } = ctx.store;
        const { s, e } = episodeAt(state, ctx);
        sendJson(ctx.res, 200, { corrections: state.episode_log.corrections[episodeKey(s.slug, e)] ?? [] });
      },
    },
    {
      method: 'POST', path: `${api}/shows/{slug}/series/{n}/episodes/{number}/corrections`,
      async run(ctx, who) {
        const { state } = ctx.store;
        const { s, e } = episodeAt(state, ctx);
        mayEdit(who, s);
        if (e.aired_at === null) throw new Refusal(409, `Episode ${e.number} of ${s.name} has not aired; change it in its editor instead.`);
        const body = await ctx.body();
        const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
        if (reason.length < 3) refuse('Say why, in at least 3 characters.', 'reason');
        if (reason.length > 500) refuse('The reason is at most 500 characters.', 'reason');
        const before = publicOf(state, s, e);
        const changed = changedFields(before, body);
        const fields = Object.keys(changed) as (keyof EpisodePublic)[];
        if (fields.length === 0) refuse('Nothing differs from the text in force, so there is nothing to correct.', 'title');
        const old: Partial<EpisodePublic> = {};
        for (const f of fields) (old as Record<string, unknown>)[f] = before[f];
        const key = episodeKey(s.slug, e);
        const correction: CorrectionRecord = {
          id: `cor-${ctx.store.state.counter++}`, made_at: Math.floor(ctx.clock.now() / 1000), made_by: whoName(who, state.station_name),
          reason, old_values: old, new_values: changed, redacted: false,
        };
        e.frozen = { ...before, ...changed };
        if (changed.title !== undefined) e.title = changed.title ?? undefined;
        state.episode_log.corrections[key] = [...(state.episode_log.corrections[key] ?? []), correction];
        ctx.store.changed(SCHEDULE);
        const { files_problem: problem, files } = state.episode_log;
        sendJson(ctx.res, 201, {
          correction,
          ...(problem ? { files_problem: problem } : files ? { files_retagged: true } : {}),
        });
      },
    },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/episodes',
      async run(ctx) {
        const body = await ctx.body();
        const log = ctx.store.state.episode_log;
        if ('files_problem' in body) {
          if (body.files_problem !== null && typeof body.files_problem !== 'string') throw new Refusal(400, 'files_problem is text or null.', 'files_problem');
          log.files_problem = (body.files_problem as string | null) || null;
        }
        if ('files' in body) {
          if (typeof body.files !== 'boolean') throw new Refusal(400, 'files is true or false.', 'files');
          log.files = body.files;
        }
        sendJson(ctx.res, 200, { episode_log: log });
      },
    },
  ],
};
