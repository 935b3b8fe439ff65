// Hosts' own studios: show keys, the connections made with them, and the
// station's rules for hosts. A key's secret and its monitor secret are
// answered once, when the key is made; the station keeps only their hashes
// and compares them in constant time. A connection comes through the control
// API (the demo has no Icecast or SRT listener): inside the show's door it
// stands by on the desk as a strip of its own, on air while its show is, and
// outside the door it is a private test, or refused when tests are off. What
// a connection is moves with the station's clock.
import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';
import type {
  HostRules, KeyDetails, KeySource, KeyWay, MadeKey, ShowKey, ShowKeyList, Source, SourcesAnswer,
} from '../../../studio/interface/src/lib/records.ts';
import { holderNameProblem, rulesProblem } from '../../../studio/interface/src/settings/own-studios/rules.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendEmpty, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import type { DeskState } from './desk.ts';
import { onTurnedAway } from './desk.ts';
import { showOf, type ScheduleState } from './schedule.ts';
import { expand } from './schedule-rules.ts';
import type { SetupState } from './setup.ts';
import { canRun, isAdmin, type SignInState, type Who } from './sign-in.ts';
import { STUDIO, type StudioState } from './studio-view.ts';

interface KeyEntry extends ShowKey {
  show: string;
  /** SHA-256 of the secret and of the monitor secret, in hex. */
  hash: string;
  monitor_hash: string;
}

/** A host's software connected with a key. */
interface Connection {
  key_id: string;
  show: string;
  way: KeyWay;
  format: string;
  level: number | null;
  leveller_db: number | null;
  title: string | null;
  monitor_open: boolean;
  since_ms: number;
}

export interface OwnStudiosState {
  own_studios: {
    keys: KeyEntry[];
    /** Shows that come from an own studio. */
    push: string[];
    connections: Connection[];
    listening: boolean;
    /** The address hosts connect to, when the station names one. */
    host: string | null;
    rules: HostRules;
  };
}

type State = OwnStudiosState & DeskState & StudioState & ScheduleState & SetupState & SignInState & CoreState;
type OwnCtx = Ctx<State>;

const MINUTE = 60_000;
const STRIP_PREFIX = 'own-';
const WAYS: KeyWay[] = ['icecast', 'srt'];

const hashOf = (secret: string) => createHash('sha256').update(secret).digest();
/** A secret from a cryptographic source, in the URL-safe alphabet. */
const newSecret = () => randomBytes(24).toString('base64url');

function sameHash(given: string, kept: string): boolean {
  const a = hashOf(given);
  const b = Buffer.from(kept, 'hex');
  return a.length === b.length && timingSafeEqual(a, b);
}

const byName = (who: Who) => (who.kind === 'staff' ? who.account.name : who.kind === 'token' ? who.name : 'the station key');

function publicKey(k: KeyEntry): ShowKey {
  const { show: _show, hash: _hash, monitor_hash: _monitor, ...shown } = k;
  return shown;
}

function detailsFor(state: State, keyId: string): KeyDetails {
  const own = state.own_studios;
  const details: KeyDetails = {
    icecast: { port: own.rules.port_icecast ?? 0, mount: `/live/${keyId}`, user: 'source' },
    srt: { port: own.rules.port_srt ?? 0, streamid: keyId, pbkeylen: 16 },
  };
  if (own.host) details.host = own.host;
  return details;
}

// ---- Rights ----

/** Running rights cover every show; a presenter covers their own. */
function mayKeep(who: Who, state: State, slug: string): void {
  if (canRun(who)) return;
  const show = state.shows.find((s) => s.slug === slug);
  if (who.kind === 'staff' && who.account.role === 'presenter' && show?.presenter_account === who.account.id) return;
  throw new Refusal(403, 'Only staff who run the station, or the show’s own presenter, manage its keys.');
}

// ---- The show's door and what a connection is ----

/** The slot around now: open from the door before its start until its end. */
function slotOf(state: State, slug: string, now: number): { start: number; end: number } | null {
  const show = state.shows.find((s) => s.slug === slug);
  if (!show?.rule) return null;
  const door = state.own_studios.rules.door_before_min * MINUTE;
  const { dates } = expand(show.rule, state.zone.zone, (ds) => ds.some((d) => d.start_ms - door > now), undefined, false);
  const date = dates.find((d) => !d.skipped && d.start_ms - door <= now && now < d.end_ms);
  return date ? { start: date.start_ms, end: date.end_ms } : null;
}

const showOnAir = (state: State, slug: string) => state.view.step?.on_air === true && state.view.step.show?.slug === slug;

function connectionState(state: State, c: Connection, now: number): KeySource['state'] {
  if (showOnAir(state, c.show)) return 'on_air';
  return slotOf(state, c.show, now) ? 'standby' : 'test';
}

const keyOf = (state: State, keyId: string) => state.own_studios.keys.find((k) => k.key_id === keyId);

/** Ends a connection: its strip leaves the desk, and a key that waited for it ends. */
function dropConnection(state: State, keyId: string, now: number): void {
  const own = state.own_studios;
  own.connections = own.connections.filter((c) => c.key_id !== keyId);
  state.view.sources = state.view.sources.filter((s) => s.identity !== STRIP_PREFIX + keyId);
  const key = keyOf(state, keyId);
  if (key?.ends_on_disconnect && key.revoked_ms === null) key.revoked_ms = now;
}

/**
 * Brings the desk in line with the connections at `now`: a connection
 * standing by or on air has a strip, a test has none. Answers whether the
 * studio view changed.
 */
function settle(state: State, now: number): boolean {
  let changed = false;
  for (const c of state.own_studios.connections) {
    const key = keyOf(state, c.key_id)!;
    const identity = STRIP_PREFIX + c.key_id;
    const was = state.view.sources.find((s) => s.identity === identity);
    const kind = connectionState(state, c, now);
    if (kind === 'test') {
      if (was) {
        state.view.sources = state.view.sources.filter((s) => s !== was);
        changed = true;
      }
      continue;
    }
    const onAir = kind === 'on_air';
    if (was) {
      if (was.on_air !== onAir) {
        was.on_air = onAir;
        changed = true;
      }
      continue;
    }
    const taken = new Set(state.view.sources.map((s) => s.slot));
    const slot = [1, 2, 3, 4, 5].find((n) => !taken.has(n));
    if (slot === undefined) continue;
    const strip: Source = {
      identity, name: key.label, role: 'source', slot, on_air: onAir, mute: false, cue: false, present: true, away_ms: 0,
      linked: true, lufs: c.level ?? -20, lufs_peak: c.level === null ? -14 : c.level + 6, caller: null,
      source: {
        key: c.key_id, show: c.show, way: c.way, format: c.format, connected_ms: c.since_ms, leveller_db: c.leveller_db ?? 0,
        monitor: c.monitor_open,
      },
    };
    state.view.sources = [...state.view.sources, strip];
    changed = true;
  }
  return changed;
}

function settled(ctx: OwnCtx): number {
  const now = ctx.clock.now();
  if (settle(ctx.store.state, now)) ctx.store.changed(STUDIO);
  return now;
}

function sourcesAt(state: State, now: number, shows: (slug: string) => boolean): KeySource[] {
  const own = state.own_studios;
  const found: KeySource[] = [];
  for (const c of own.connections) {
    if (!shows(c.show)) continue;
    const strip = state.view.sources.find((s) => s.identity === STRIP_PREFIX + c.key_id);
    found.push({
      key_id: c.key_id, state: connectionState(state, c, now), steady_ms: now - c.since_ms, level: c.level,
      leveller_db: c.leveller_db, monitor_open: c.monitor_open, way: c.way, format: c.format, slot: strip?.slot ?? null,
      title: c.title, door_closes_ms: slotOf(state, c.show, now)?.end ?? null,
    });
  }
  // An open door that nobody has come through yet.
  for (const k of own.keys) {
    if (k.revoked_ms !== null || !shows(k.show) || own.connections.some((c) => c.key_id === k.key_id)) continue;
    const slot = slotOf(state, k.show, now);
    if (!slot) continue;
    found.push({
      key_id: k.key_id, state: 'not_connected', steady_ms: null, level: null, leveller_db: null, monitor_open: false,
      way: k.hint as KeyWay, format: '', slot: null, title: null, door_closes_ms: slot.end,
    });
  }
  return found;
}

// ---- Keys ----

function listOf(state: State, slug: string): ShowKeyList {
  const own = state.own_studios;
  return {
    show: slug, source: own.push.includes(slug) ? 'push' : 'room',
    keys: own.keys.filter((k) => k.show === slug).map(publicKey),
  };
}

function workingKeyAt(ctx: OwnCtx, who: Who): KeyEntry {
  const { state } = ctx.store;
  const show = showOf(state, ctx.params.slug);
  mayKeep(who, state, show.slug);
  const key = state.own_studios.keys.find((k) => k.show === show.slug && k.key_id === ctx.params.key_id);
  if (!key) throw new Refusal(404, 'That show has no such key.');
  if (key.revoked_ms !== null) throw new Refusal(409, 'That key has ended.');
  return key;
}

function make(ctx: OwnCtx, who: Who, slug: string, label: string, hint: KeyWay, staffId: string | null): MadeKey {
  const { state } = ctx.store;
  const own = state.own_studios;
  const now = ctx.clock.now();
  const keyId = ctx.store.nextId('hk');
  const secret = newSecret();
  const monitorSecret = newSecret();
  const details = detailsFor(state, keyId);
  const entry: KeyEntry = {
    id: ctx.store.nextId('showkey'), key_id: keyId, label, hint, staff_id: staffId, created_ms: now, created_by: byName(who),
    revoked_ms: null, last_used_ms: null, last_refusal: null, turned_away_until_ms: null, turned_away_by: null,
    ends_on_disconnect: false, details, show: slug, hash: hashOf(secret).toString('hex'),
    monitor_hash: hashOf(monitorSecret).toString('hex'),
  };
  own.keys.push(entry);
  if (!own.push.includes(slug)) own.push.push(slug);
  return { key: publicKey(entry), details, secret, monitor_secret: monitorSecret };
}

function endKey(state: State, key: KeyEntry, now: number): void {
  key.revoked_ms = now;
  key.ends_on_disconnect = false;
  if (state.own_studios.connections.some((c) => c.key_id === key.key_id)) dropConnection(state, key.key_id, now);
  const own = state.own_studios;
  if (!own.keys.some((k) => k.show === key.show && k.revoked_ms === null)) own.push = own.push.filter((s) => s !== key.show);
}

async function makeKey(ctx: OwnCtx, who: Who): Promise<void> {
  const { state } = ctx.store;
  const show = showOf(state, ctx.params.slug);
  mayKeep(who, state, show.slug);
  const body = await ctx.body();
  if (typeof body.label !== 'string') throw new Refusal(400, 'Say who the key is for: their name, as it will read on the desk.', 'label');
  const problem = holderNameProblem(body.label);
  if (problem) throw new Refusal(400, problem, 'label');
  if (!WAYS.includes(body.hint as KeyWay)) throw new Refusal(400, 'hint is icecast or srt.', 'hint');
  let staffId: string | null = null;
  if (body.staff_id !== undefined && body.staff_id !== null) {
    const account = state.accounts.find((a) => a.id === body.staff_id && a.disabled_ms === null);
    if (!account) throw new Refusal(400, 'There is no such member of staff, or their account is off.', 'staff_id');
    staffId = account.id;
  }
  if (!canRun(who) && who.kind === 'staff' && staffId !== null && staffId !== who.account.id) {
    throw new Refusal(403, 'A presenter ties a key to their own account only.', 'staff_id');
  }
  const made = make(ctx, who, show.slug, body.label.trim(), body.hint as KeyWay, staffId);
  ctx.store.changed();
  sendJson(ctx.res, 201, made);
}

async function renewKey(ctx: OwnCtx, who: Who): Promise<void> {
  const old = workingKeyAt(ctx, who);
  const { state } = ctx.store;
  if (old.ends_on_disconnect) throw new Refusal(409, 'A new key was made already: this one ends when its connection closes.');
  const body = await ctx.body();
  if (body.old !== 'on_disconnect' && body.old !== 'now') throw new Refusal(400, 'old is on_disconnect or now.', 'old');
  const now = ctx.clock.now();
  const made = make(ctx, who, old.show, old.label, old.hint as KeyWay, old.staff_id);
  const connected = state.own_studios.connections.some((c) => c.key_id === old.key_id);
  if (body.old === 'on_disconnect' && connected) old.ends_on_disconnect = true;
  else endKey(state, old, now);
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 201, made);
}

// ---- Connections (the control API stands in for the listeners) ----

function refuse(ctx: OwnCtx, key: KeyEntry, reason: string, sentence: string): never {
  key.last_refusal = { at_ms: ctx.clock.now(), reason, detail: null };
  ctx.store.changed();
  throw new Refusal(409, sentence, 'reason');
}

async function connect(ctx: OwnCtx): Promise<void> {
  const { state } = ctx.store;
  const own = state.own_studios;
  const body = await ctx.body();
  if (typeof body.key_id !== 'string' || typeof body.secret !== 'string') throw new Refusal(400, 'key_id and secret are text.', 'key_id');
  if (!own.listening) throw new Refusal(503, 'The station is not listening for hosts.');
  const key = keyOf(state, body.key_id);
  if (!key) throw new Refusal(404, 'There is no such key.', 'key_id');
  const way = body.way ?? key.hint;
  if (!WAYS.includes(way as KeyWay)) throw new Refusal(400, 'way is icecast or srt.', 'way');
  // Icecast sends the stream id, a dash and the secret as its password.
  const secret = way === 'icecast' && body.secret.startsWith(`${key.key_id}-`) ? body.secret.slice(key.key_id.length + 1) : body.secret;
  const now = settled(ctx);
  if (!sameHash(secret, key.hash)) refuse(ctx, key, 'wrong_key', 'The key is wrong.');
  if (key.revoked_ms !== null) refuse(ctx, key, 'ended', 'The key has ended.');
  if (key.turned_away_until_ms !== null && key.turned_away_until_ms > now) refuse(ctx, key, 'turned_away', 'The key was turned away from the desk.');
  if (own.connections.some((c) => c.key_id === key.key_id)) refuse(ctx, key, 'in_use', 'Another connection is using the key.');
  const inDoor = showOnAir(state, key.show) || slotOf(state, key.show, now) !== null;
  if (!inDoor && !own.rules.test_outside) refuse(ctx, key, 'not_your_slot', 'It is not the show’s slot, and tests are off.');
  const number = (field: string) => {
    const v = body[field];
    if (v === undefined || v === null) return null;
    if (typeof v !== 'number') throw new Refusal(400, `${field} is a number or null.`, field);
    return v;
  };
  const connection: Connection = {
    key_id: key.key_id, show: key.show, way: way as KeyWay, format: typeof body.format === 'string' ? body.format : 'AAC 128k',
    level: number('level'), leveller_db: number('leveller_db') ?? number('leveller'), title: typeof body.title === 'string' ? body.title : null,
    monitor_open: body.monitor === true, since_ms: now,
  };
  if (connectionState(state, connection, now) !== 'test' && state.view.sources.filter((s) => s.role !== 'caller').length >= 5) {
    refuse(ctx, key, 'desk_full', 'Every place on the desk is taken.');
  }
  own.connections.push(connection);
  key.last_used_ms = now;
  settle(state, now);
  ctx.store.changed(STUDIO);
  sendJson(ctx.res, 200, { source: sourcesAt(state, now, (s) => s === key.show).find((s) => s.key_id === key.key_id) });
}

export const ownStudiosArea: Area<OwnStudiosState, DeskState & StudioState & ScheduleState & SetupState & SignInState & CoreState, Who> = {
  name: 'own-studios',
  seed: () => ({
    own_studios: {
      keys: [], push: [], connections: [], listening: true, host: null,
      rules: { door_before_min: 30, test_outside: true, test_max_min: 20, grace_s: 120, late_count_s: 0, port_icecast: 8010, port_srt: 9010 },
    },
  }),
  start(core) {
    // Turned away from the desk: the connection ends, and the key stays out until the show's slot ends.
    onTurnedAway(core.store, (keyId, by) => {
      const state = core.store.state as State;
      const key = keyOf(state, keyId);
      if (!key) return;
      const now = core.clock.now();
      const slot = slotOf(state, key.show, now);
      key.turned_away_until_ms = slot?.end ?? now + 60 * MINUTE;
      key.turned_away_by = by;
      dropConnection(state, keyId, now);
    });
  },
  api: [
    {
      method: 'GET', path: `${api}/shows/{slug}/keys`,
      run(ctx, who) {
        const show = showOf(ctx.store.state, ctx.params.slug);
        mayKeep(who, ctx.store.state, show.slug);
        sendJson(ctx.res, 200, listOf(ctx.store.state, show.slug));
      },
    },
    { method: 'POST', path: `${api}/shows/{slug}/keys`, run: makeKey },
    { method: 'POST', path: `${api}/shows/{slug}/keys/{key_id}/renew`, run: renewKey },
    {
      method: 'DELETE', path: `${api}/shows/{slug}/keys/{key_id}`,
      run(ctx, who) {
        const key = workingKeyAt(ctx, who);
        endKey(ctx.store.state, key, ctx.clock.now());
        ctx.store.changed(STUDIO);
        sendEmpty(ctx.res);
      },
    },
    {
      method: 'GET', path: `${api}/sources`,
      run(ctx, who) {
        const { state } = ctx.store;
        const mine = (slug: string) => canRun(who)
          || (who.kind === 'staff' && state.shows.some((s) => s.slug === slug && s.presenter_account === who.account.id));
        if (!canRun(who) && !(who.kind === 'staff' && who.account.role === 'presenter')) {
          throw new Refusal(403, 'Only staff who run the station, or a presenter, see the hosts’ connections.');
        }
        const now = settled(ctx);
        const answer: SourcesAnswer = { listening: state.own_studios.listening, sources: sourcesAt(state, now, mine) };
        sendJson(ctx.res, 200, answer);
      },
    },
    {
      method: 'DELETE', path: `${api}/sources/{key_id}/disconnect`,
      run(ctx, who) {
        const { state } = ctx.store;
        const key = keyOf(state, ctx.params.key_id);
        if (!key) throw new Refusal(404, 'There is no such key.');
        mayKeep(who, state, key.show);
        key.turned_away_until_ms = null;
        key.turned_away_by = null;
        state.desk_sim.turned_away = state.desk_sim.turned_away.filter((k) => k !== key.key_id);
        ctx.store.changed();
        sendEmpty(ctx.res);
      },
    },
    {
      method: 'GET', path: `${api}/settings/sources`,
      run(ctx, who) {
        if (!canRun(who)) throw new Refusal(403, 'Only staff who run the station see the rules for hosts.');
        sendJson(ctx.res, 200, ctx.store.state.own_studios.rules);
      },
    },
    {
      method: 'PUT', path: `${api}/settings/sources`,
      async run(ctx, who) {
        if (!isAdmin(who)) throw new Refusal(403, 'Only an admin changes the rules for hosts.');
        const body = await ctx.body();
        const problem = rulesProblem(body);
        if (problem) throw new Refusal(400, problem.message, problem.field);
        const rules = ctx.store.state.own_studios.rules;
        // The ports are set where the station is installed: they stay as they are.
        Object.assign(rules, {
          door_before_min: Number(body.door_before_min), test_outside: body.test_outside, test_max_min: Number(body.test_max_min),
          grace_s: body.grace_s, late_count_s: Number(body.late_count_s),
        });
        ctx.store.changed();
        sendJson(ctx.res, 200, rules);
      },
    },
  ],
  controls: [
    { method: 'POST', path: '/__demo/sources/connect', run: connect },
    {
      method: 'POST', path: '/__demo/sources/drop',
      async run(ctx) {
        const body = await ctx.body();
        const { state } = ctx.store;
        if (typeof body.key_id !== 'string' || !state.own_studios.connections.some((c) => c.key_id === body.key_id)) {
          throw new Refusal(404, 'No host is connected with that key.', 'key_id');
        }
        dropConnection(state, body.key_id, ctx.clock.now());
        ctx.store.changed(STUDIO);
        sendEmpty(ctx.res);
      },
    },
    {
      method: 'POST', path: '/__demo/own-studios',
      async run(ctx) {
        const body = await ctx.body();
        const own = ctx.store.state.own_studios;
        if (body.listening !== undefined && typeof body.listening !== 'boolean') throw new Refusal(400, 'listening is true or false.', 'listening');
        if (body.host !== undefined && body.host !== null && typeof body.host !== 'string') throw new Refusal(400, 'host is text or null.', 'host');
        for (const f of ['port_icecast', 'port_srt'] as const) {
          const v = body[f];
          if (v !== undefined && v !== null && !(Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 65535)) {
            throw new Refusal(400, `${f} is a port number, 0 or null.`, f);
          }
          if (v !== undefined) own.rules[f] = v as number | null;
        }
        if (body.listening !== undefined) own.listening = body.listening as boolean;
        if (body.host !== undefined) own.host = body.host as string | null;
        ctx.store.changed();
        sendJson(ctx.res, 200, { listening: own.listening, host: own.host, port_icecast: own.rules.port_icecast, port_srt: own.rules.port_srt });
      },
    },
  ],
};
