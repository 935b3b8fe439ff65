// How long Demo FM keeps what it records, and the holds a complaint places:
// the saved setting (a preset, or custom periods on a preset's rows), real
// programme recordings and callers' consent records on the station clock,
// the preview of a proposed setting and the sweeper that deletes what the
// saved one has run out for, except what an open hold keeps. The sweeper
// runs every `sweep_every_s` of the station clock, and on request.
import type {
  Hold, LastSweep, Period, RetentionPreview, RetentionRow, RetentionView, RetentionWarning, SavedSetting,
} from '../../../studio/interface/src/lib/records.ts';
import {
  basisKey, DAY_MS, goodDays, KEEPS, keepsDays, period, rowsOf, underFloor, type SettingShape,
} from '../../../studio/interface/src/settings/retention/rules.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { CLOCK } from '../core/clock.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { PRESETS, PRESETS_AS_OF } from './retention-presets.ts';
import { applySweep, covered, planSweep, type ConsentEntry, type HoldEntry, type Kept, type RecordingEntry } from './retention-sweep.ts';
import { isAdmin, type SignInState, type Who } from './sign-in.ts';

export interface StoredSetting extends SettingShape {
  broadcast_licence: boolean;
  us_statutory_licence: boolean;
  updated_by: string;
  updated_at_ms: number | null;
}

export interface RetentionSlice extends Kept {
  setting: StoredSetting;
  last_sweep: LastSweep | null;
  sweep_every_s: number;
  /** When the sweeper runs next, on the station clock. */
  next_sweep_ms: number;
  /** A control stops the sweeper's own runs; a requested sweep still runs. */
  sweeper_paused: boolean;
}

export interface RetentionState {
  retention: RetentionSlice;
}

type State = RetentionState & SignInState & CoreState;

const SWEEP_EVERY_S = 90;
const HOUR_MS = 3_600_000;
const TEXT_MAX = 1000;
const NAME_MAX = 120;
const NONE_ROWS = PRESETS.find((p) => p.key === 'none')!.rows;

// ---- The seed: records at known ages, and four holds -------------------------------

/** Recordings' ages in days (from their end to the seed); the seed's tests count on them. */
export const SEED_AGES = [1, 3, 8, 15, 25, 35, 50, 70, 100, 200];

function seedKept(now: number): Kept {
  const endOf = (age: number) => now - age * DAY_MS - 2 * HOUR_MS;
  const recordings: RecordingEntry[] = SEED_AGES.map((age, i) => ({
    id: `rec-s${String(i + 1).padStart(2, '0')}`, show: i % 2 ? 'The Late Show' : 'Breakfast', from_ms: endOf(age) - 2 * HOUR_MS, to_ms: endOf(age),
  }));
  const call = (id: string, caller: string, recording: RecordingEntry | null, at: number, goneAgeDays: number | null): ConsentEntry => ({
    id, caller, call_at_ms: at, call_ended_ms: at + 10 * 60_000, recording_id: recording?.id ?? (goneAgeDays === null ? null : `gone-${id}`),
    recording_gone_ms: goneAgeDays === null ? (recording ? null : at + 10 * 60_000) : now - goneAgeDays * DAY_MS,
  });
  const inside = (r: RecordingEntry) => r.from_ms + 30 * 60_000;
  const byAge = (age: number) => recordings[SEED_AGES.indexOf(age)];
  const consents: ConsentEntry[] = [
    call('con-s01', 'Mo from Leith', byAge(3), inside(byAge(3)), null),
    call('con-s02', 'Priya', byAge(15), inside(byAge(15)), null),
    call('con-s03', 'Sam', byAge(35), inside(byAge(35)), null),
    call('con-s04', 'Dee', byAge(35), inside(byAge(35)) + HOUR_MS / 2, null),
    call('con-s05', 'Alex', byAge(70), inside(byAge(70)), null),
    call('con-s06', 'Jo', byAge(200), inside(byAge(200)), null),
    // A call taken off air: never recorded.
    call('con-s07', 'Robin', null, now - 20 * DAY_MS, null),
    // Calls whose recordings went before: one 40 days ago, one 10.
    call('con-s08', 'Kit', null, now - 300 * DAY_MS, 40),
    call('con-s09', 'Noor', null, now - 280 * DAY_MS, 10),
  ];
  const hold = (o: Partial<HoldEntry> & Pick<HoldEntry, 'id' | 'reason' | 'placed_by' | 'placed_at_ms'>): HoldEntry => ({
    from_ms: null, to_ms: null, extended_until_ms: null, extended_by: null, extended_at_ms: null, extend_reason: null,
    released_at_ms: null, released_by: null, release_reason: null, ...o,
  });
  const r70 = byAge(70);
  const r100 = byAge(100);
  const r200 = byAge(200);
  const holds: HoldEntry[] = [
    hold({
      id: 'hold-s1', reason: 'Listener complaint about the phone-in on the late show', from_ms: r70.from_ms, to_ms: r70.to_ms,
      placed_by: 'Ada Fenwick', placed_at_ms: r70.to_ms + DAY_MS,
    }),
    hold({
      id: 'hold-s2', reason: 'Ofcom enquiry about the breakfast competition', from_ms: r100.from_ms, to_ms: r100.to_ms,
      placed_by: 'Ada Fenwick', placed_at_ms: r100.to_ms + 2 * DAY_MS,
      extended_until_ms: now - 5 * DAY_MS, extended_by: 'Rowan Ash', extended_at_ms: now - 40 * DAY_MS, extend_reason: 'Regulator asked for the tapes again',
    }),
    hold({
      id: 'hold-s3', reason: 'Solicitor’s letter about a caller’s remarks', placed_by: 'Rowan Ash', placed_at_ms: now - 12 * DAY_MS,
    }),
    hold({
      id: 'hold-s4', reason: 'Complaint about a news item', from_ms: r200.from_ms, to_ms: r200.to_ms, placed_by: 'Ada Fenwick',
      placed_at_ms: r200.to_ms + DAY_MS, released_at_ms: now - 10 * DAY_MS, released_by: 'Ada Fenwick', release_reason: 'Complaint closed by Ofcom',
    }),
  ];
  return { recordings, consents, holds };
}

// ---- The setting and what it shows -------------------------------------------------

export const rowsFor = (s: SettingShape): RetentionRow[] => rowsOf(PRESETS, NONE_ROWS, s);

/** Warnings about a setting: serious where a row keeps less than a floor that applies, else a warning. */
export function warningsFor(s: StoredSetting | (SettingShape & { broadcast_licence: boolean; us_statutory_licence: boolean })): RetentionWarning[] {
  const rows = rowsFor(s);
  const basis = PRESETS.find((p) => p.key === basisKey(s));
  const warnings: RetentionWarning[] = [];
  for (const row of rows) {
    if (!row.floor || !underFloor(row, rows)) continue;
    const licensedOnly = row.floor.condition !== undefined;
    const applies = !licensedOnly || s.broadcast_licence;
    warnings.push({
      level: applies ? 'serious' : 'warning',
      kind: row.kind,
      title: `${row.label} are kept for less than ${basis?.name ?? 'the rule'} requires.`,
      message: applies
        ? `The rule asks for at least ${row.floor.days} days. Nothing is blocked, but a regulator can ask for what the sweep has deleted.`
        : `The rule asks for at least ${row.floor.days} days where ${row.floor.condition}. This station says it holds none.`,
      source: row.source,
    });
  }
  if (s.us_statutory_licence && basisKey(s) !== 'us_webcaster') {
    warnings.push({
      level: 'warning',
      title: 'Reports of Use must be kept three years.',
      message: 'A station under the US statutory licence keeps its Reports of Use for SoundExchange for three years, whatever the periods here say.',
      source: '37 CFR 380: records of use.',
    });
  }
  return warnings;
}

function viewOf(r: RetentionSlice): RetentionView {
  const { setting: s } = r;
  const setting: SavedSetting = {
    preset: s.preset, based_on: s.based_on, broadcast_licence: s.broadcast_licence, us_statutory_licence: s.us_statutory_licence,
    updated_by: s.updated_by, updated_at_ms: s.updated_at_ms,
  };
  return {
    setting, rows: rowsFor(s), presets: PRESETS, presets_as_of: PRESETS_AS_OF, warnings: warningsFor(s),
    last_sweep: r.last_sweep, sweep_every_s: r.sweep_every_s,
  };
}

/** A setting from a body, refused as the station words it. */
function readSetting(body: Record<string, unknown>): SettingShape & { broadcast_licence: boolean; us_statutory_licence: boolean } {
  const { preset, based_on: basedOn, periods, broadcast_licence: broadcast, us_statutory_licence: us } = body;
  if (typeof preset !== 'string' || (preset !== 'custom' && !PRESETS.some((p) => p.key === preset))) {
    throw new Refusal(422, 'This station has no such preset.', 'preset');
  }
  if (typeof broadcast !== 'boolean') throw new Refusal(400, 'broadcast_licence is true or false.', 'broadcast_licence');
  if (typeof us !== 'boolean') throw new Refusal(400, 'us_statutory_licence is true or false.', 'us_statutory_licence');
  if (preset !== 'custom') return { preset, based_on: null, periods: null, broadcast_licence: broadcast, us_statutory_licence: us };
  if (basedOn !== null && basedOn !== undefined && (typeof basedOn !== 'string' || !PRESETS.some((p) => p.key === basedOn))) {
    throw new Refusal(422, 'A custom setting is made from a preset this station knows.', 'based_on');
  }
  if (!periods || typeof periods !== 'object' || Array.isArray(periods)) throw new Refusal(400, 'A custom setting gives its periods.', 'periods');
  const kinds = new Set(rowsFor({ preset: 'custom', based_on: (basedOn as string | null) ?? null, periods: null }).map((r) => r.kind));
  const read: Record<string, Period> = {};
  for (const [kind, p] of Object.entries(periods as Record<string, unknown>)) {
    const field = `periods.${kind}`;
    if (!kinds.has(kind)) throw new Refusal(422, `This station keeps no records of the kind “${kind}”.`, field);
    const { keep, days } = (p ?? {}) as { keep?: unknown; days?: unknown };
    if (typeof keep !== 'string' || !KEEPS.includes(keep as Period['keep'])) throw new Refusal(422, 'That is not a way this station keeps records.', field);
    if (keepsDays(keep as Period['keep']) && !goodDays(days)) throw new Refusal(422, 'A period is a whole number of days from 0 to 36,500.', field);
    read[kind] = period(keep as Period['keep'], days as number);
  }
  // Listener statistics are kept as totals under every setting.
  delete read.listener_statistics;
  return { preset, based_on: (basedOn as string | null) ?? null, periods: read, broadcast_licence: broadcast, us_statutory_licence: us };
}

function trimmed(body: Record<string, unknown>, field: string, empty: string, max: number): string {
  const v = body[field];
  if (typeof v !== 'string' || !v.trim()) throw new Refusal(400, empty, field);
  if (v.trim().length > max) throw new Refusal(400, `That is more than ${max} characters.`, field);
  return v.trim();
}

const byName = (body: Record<string, unknown>) => trimmed(body, 'by', 'Give your name for the log.', NAME_MAX);

// ---- Sweeping ------------------------------------------------------------------------

/** Sweeps under the saved setting now: deletes, and answers what went. */
export function sweepNow(r: RetentionSlice, now: number) {
  const plan = planSweep(r, rowsFor(r.setting), now);
  applySweep(r, plan, now);
  r.last_sweep = { finished_at_ms: now, recordings_deleted: plan.recordings.length, consents_deleted: plan.consents.length, held: plan.held };
  return plan;
}

function holdOut(r: RetentionSlice, h: HoldEntry): Hold {
  return { ...h, ...covered(r, h) };
}

function holdAt(ctx: Ctx<State>): HoldEntry {
  const h = ctx.store.state.retention.holds.find((x) => x.id === ctx.params.id);
  if (!h) throw new Refusal(404, 'There is no such hold.');
  if (h.released_at_ms !== null) throw new Refusal(409, 'This hold has been released. Place a new hold instead.');
  return h;
}

/** A hold's keep-until under the saved setting: its extension, else the complaint rule's days from its start. */
function keepUntil(r: RetentionSlice, h: HoldEntry): number | null {
  if (h.extended_until_ms !== null) return h.extended_until_ms;
  const days = PRESETS.find((p) => p.key === basisKey(r.setting))?.complaint_hold?.days ?? 0;
  return days && h.from_ms !== null ? h.from_ms + days * DAY_MS : null;
}

function adminOnly(who: Who): void {
  if (!isAdmin(who)) throw new Refusal(403, 'Only an admin changes retention or holds.');
}

function anySession(who: Who): void {
  if (who.kind === 'token') throw new Refusal(403, 'API tokens do not reach retention.');
}

const time = (v: unknown, field: string): number | null => {
  if (v === null || v === undefined) return null;
  if (!Number.isSafeInteger(v)) throw new Refusal(400, `${field} is a time in milliseconds, or null.`, field);
  return v as number;
};

export const retentionArea: Area<RetentionState, SignInState & CoreState, Who> = {
  name: 'retention',
  seed: ({ now }) => ({
    retention: {
      setting: { preset: 'none', based_on: null, periods: null, broadcast_licence: false, us_statutory_licence: false, updated_by: '', updated_at_ms: null },
      ...seedKept(now),
      last_sweep: null,
      sweep_every_s: SWEEP_EVERY_S,
      next_sweep_ms: now + SWEEP_EVERY_S * 1000,
      sweeper_paused: false,
    },
  }),
  api: [
    {
      method: 'GET', path: `${api}/retention`,
      run(ctx, who) {
        anySession(who);
        sendJson(ctx.res, 200, viewOf(ctx.store.state.retention));
      },
    },
    {
      method: 'PUT', path: `${api}/retention`,
      async run(ctx, who) {
        adminOnly(who);
        const body = await ctx.body();
        const setting = readSetting(body);
        const by = byName(body);
        const r = ctx.store.state.retention;
        r.setting = { ...setting, updated_by: by, updated_at_ms: ctx.clock.now() };
        ctx.store.changed();
        sendJson(ctx.res, 200, viewOf(r));
      },
    },
    {
      method: 'POST', path: `${api}/retention/preview`,
      async run(ctx, who) {
        adminOnly(who);
        const setting = readSetting(await ctx.body());
        const plan = planSweep(ctx.store.state.retention, rowsFor(setting), ctx.clock.now());
        const answer: RetentionPreview = {
          warnings: warningsFor(setting),
          sweep: { recordings_deleted: plan.recordings.length, consents_deleted: plan.consents.length },
        };
        sendJson(ctx.res, 200, answer);
      },
    },
    {
      method: 'GET', path: `${api}/retention/holds`,
      run(ctx, who) {
        adminOnly(who);
        const r = ctx.store.state.retention;
        sendJson(ctx.res, 200, r.holds.map((h) => holdOut(r, h)));
      },
    },
    {
      method: 'POST', path: `${api}/retention/holds`,
      async run(ctx, who) {
        adminOnly(who);
        const body = await ctx.body();
        const reason = trimmed(body, 'reason', 'Say what the complaint or report is about.', TEXT_MAX);
        const by = byName(body);
        const from = time(body.from_ms, 'from_ms');
        const to = time(body.to_ms, 'to_ms');
        if (from !== null && to !== null && to <= from) throw new Refusal(422, 'The broadcast ends before it starts.', 'to_ms');
        const r = ctx.store.state.retention;
        const hold: HoldEntry = {
          id: ctx.store.nextId('hold'), reason, from_ms: from, to_ms: to, placed_by: by, placed_at_ms: ctx.clock.now(),
          extended_until_ms: null, extended_by: null, extended_at_ms: null, extend_reason: null,
          released_at_ms: null, released_by: null, release_reason: null,
        };
        r.holds.unshift(hold);
        ctx.store.changed();
        sendJson(ctx.res, 201, holdOut(r, hold));
      },
    },
    {
      method: 'POST', path: `${api}/retention/holds/{id}/extend`,
      async run(ctx, who) {
        adminOnly(who);
        const h = holdAt(ctx);
        const body = await ctx.body();
        const until = time(body.until_ms, 'until_ms');
        const now = ctx.clock.now();
        const r = ctx.store.state.retention;
        if (until === null) throw new Refusal(400, 'Give the date to keep the hold until.', 'until_ms');
        if (until <= now) throw new Refusal(422, 'The new date is not in the future.', 'until_ms');
        const current = keepUntil(r, h);
        if (current !== null && until <= current) throw new Refusal(422, 'The new date is not after the date the hold has now.', 'until_ms');
        const reason = trimmed(body, 'reason', 'Say why the hold has to be kept longer.', TEXT_MAX);
        const by = byName(body);
        Object.assign(h, { extended_until_ms: until, extended_by: by, extended_at_ms: now, extend_reason: reason });
        ctx.store.changed();
        sendJson(ctx.res, 200, holdOut(r, h));
      },
    },
    {
      method: 'POST', path: `${api}/retention/holds/{id}/release`,
      async run(ctx, who) {
        adminOnly(who);
        const h = holdAt(ctx);
        const body = await ctx.body();
        const reason = trimmed(body, 'reason', 'Say why the hold can end.', TEXT_MAX);
        const by = byName(body);
        Object.assign(h, { released_at_ms: ctx.clock.now(), released_by: by, release_reason: reason });
        ctx.store.changed();
        sendJson(ctx.res, 200, holdOut(ctx.store.state.retention, h));
      },
    },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/retention/sweep',
      run(ctx) {
        const r = ctx.store.state.retention;
        const plan = sweepNow(r, ctx.clock.now());
        ctx.store.changed();
        sendJson(ctx.res, 200, { deleted: plan, last_sweep: r.last_sweep });
      },
    },
    {
      method: 'POST', path: '/__demo/retention/records',
      async run(ctx) {
        const body = await ctx.body();
        const r = ctx.store.state.retention;
        const added = { recordings: [] as string[], consents: [] as string[] };
        const list = (v: unknown, field: string) => {
          if (v === undefined) return [];
          if (!Array.isArray(v)) throw new Refusal(400, `${field} is a list.`, field);
          return v as Record<string, unknown>[];
        };
        for (const x of list(body.recordings, 'recordings')) {
          const from = time(x.from_ms, 'from_ms');
          const to = time(x.to_ms, 'to_ms');
          if (from === null || to === null || to <= from) throw new Refusal(400, 'A recording has a from_ms before its to_ms.', 'recordings');
          const id = ctx.store.nextId('rec');
          r.recordings.push({ id, show: typeof x.show === 'string' ? x.show : 'Demo show', from_ms: from, to_ms: to });
          added.recordings.push(id);
        }
        for (const x of list(body.consents, 'consents')) {
          const at = time(x.call_at_ms, 'call_at_ms');
          const ended = time(x.call_ended_ms, 'call_ended_ms');
          if (at === null || ended === null || ended < at) throw new Refusal(400, 'A call has a call_at_ms no later than its call_ended_ms.', 'consents');
          const recording = x.recording_id ?? null;
          if (recording !== null && !r.recordings.some((rec) => rec.id === recording)) throw new Refusal(400, 'No such recording.', 'recording_id');
          const id = ctx.store.nextId('con');
          r.consents.push({
            id, caller: typeof x.caller === 'string' ? x.caller : 'A caller', call_at_ms: at, call_ended_ms: ended,
            recording_id: recording as string | null, recording_gone_ms: recording === null ? ended : null,
          });
          added.consents.push(id);
        }
        ctx.store.changed();
        sendJson(ctx.res, 200, added);
      },
    },
    {
      method: 'POST', path: '/__demo/retention',
      async run(ctx) {
        const body = await ctx.body();
        const r = ctx.store.state.retention;
        if (body.sweep_every_s !== undefined) {
          if (!Number.isSafeInteger(body.sweep_every_s) || (body.sweep_every_s as number) < 0) {
            throw new Refusal(400, 'sweep_every_s is a whole number of seconds.', 'sweep_every_s');
          }
          r.sweep_every_s = body.sweep_every_s as number;
          r.next_sweep_ms = ctx.clock.now() + r.sweep_every_s * 1000;
        }
        if (body.paused !== undefined) {
          if (typeof body.paused !== 'boolean') throw new Refusal(400, 'paused is true or false.', 'paused');
          r.sweeper_paused = body.paused;
        }
        ctx.store.changed();
        sendJson(ctx.res, 200, { sweep_every_s: r.sweep_every_s, next_sweep_ms: r.next_sweep_ms, paused: r.sweeper_paused });
      },
    },
  ],
  start({ store, clock }) {
    // The sweeper: due by the station clock, looked at as it ticks and whenever it is moved.
    const due = () => {
      const r = store.state.retention;
      const now = clock.now();
      if (r.sweeper_paused || r.sweep_every_s <= 0 || now < r.next_sweep_ms) return;
      sweepNow(r, now);
      r.next_sweep_ms = now + r.sweep_every_s * 1000;
      store.changed();
    };
    clock.onTick(due);
    store.listen((news) => {
      if (news.has(CLOCK)) due();
    });
  },
};
