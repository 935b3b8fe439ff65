// Where the programme goes besides the station's own listeners, and the
// clock it runs by: the relay to another Icecast server, the RTMP video
// destinations, and the playout settings with the station's time zone.
// Connections move on the station clock and are worked out whenever they
// are asked for: connecting, then connected a moment later, sending at their
// bitrate. Stream keys are kept and never answered; the control API lists
// what each write received, with a key's length in place of the key.
import type {
  DestinationFields, IcecastMode, IcecastOut, PlayoutSettings, RtmpDeskState, RtmpDestination, RtmpEncoder, RtmpPlatform,
  RtmpState,
} from '../../../studio/interface/src/lib/records.ts';
import { destinationProblems } from '../../../studio/interface/src/settings/outputs/destination.ts';
import { knownZone } from '../../../studio/interface/src/lib/zone.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendEmpty, sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { nextShow } from './schedule-rules.ts';
import type { ScheduleState } from './schedule.ts';
import type { SetupState } from './setup.ts';
import { isAdmin, type SignInState, type Who } from './sign-in.ts';
import { STUDIO, type StudioState } from './studio-view.ts';

export interface IcecastEntry extends Pick<IcecastOut, 'configured' | 'mode' | 'bitrate' | 'host' | 'port' | 'mount' | 'tls' | 'last_error'> {
  /** The other server cannot be reached (a control sets it). */
  unreachable: boolean;
  /** Since when the station has wanted to send; null while it does not. */
  wanted_since_ms: number | null;
  /** What earlier connections sent. */
  bytes_before: number;
}

export interface DestinationEntry extends Omit<RtmpDestination, 'desk'> {
  /** Kept, never answered. */
  key: string;
  /** When the desk took it up: turned on, or changed while on. */
  started_ms: number | null;
  /** A control made it fail. */
  failing: { since_ms: number; error: string } | null;
}

/** One write this area received, as the control API lists it. */
export interface WriteSeen {
  at_ms: number;
  method: string;
  path: string;
  body: Record<string, unknown>;
}

export interface OutputsState {
  icecast_out: IcecastEntry;
  rtmp: { video: boolean; destinations: DestinationEntry[] };
  /** The playout settings but the time zone, which is the setup's `zone`. */
  playout_settings: Record<string, unknown>;
  output_writes: WriteSeen[];
}

type State = OutputsState & StudioState & ScheduleState & SetupState & SignInState & CoreState;

const ICECAST_CONNECT_MS = 1500;
const ICECAST_RETRY_MS = 5000;
const RTMP_TAKE_MS = 500;
const RTMP_CONNECT_MS = 1500;
const RTMP_FIRST_PICTURE_MS = 2500;
const RTMP_RETRY_MS = 10_000;
const WRITES_KEPT = 100;

const PLATFORMS: RtmpPlatform[] = [
  {
    platform: 'rumble', name: 'Rumble', url: 'rtmp://live.rumble.com/live',
    where_to_find: 'On Rumble: Go Live, then Stream settings. The server URL and the stream key are there.',
  },
  {
    platform: 'odysee', name: 'Odysee', url: 'rtmp://stream.odysee.com/live',
    where_to_find: 'On Odysee: Go Live, then Streaming software. Copy the Stream server and the Stream key.',
  },
  {
    platform: 'peertube', name: 'PeerTube', url: 'rtmp://peertube.example.org:1935/live',
    where_to_find: 'On your PeerTube: Publish, then Go live. The RTMP URL and the live stream key show once the live is made.',
  },
  {
    platform: 'custom', name: 'Another RTMP server', url: '',
    where_to_find: 'Ask whoever runs the server for its RTMP address and a stream key.',
  },
];

const PROFILES: Record<string, Omit<RtmpEncoder, 'profile'> & { audio_kbps: number }> = {
  compatible: { width: 1280, height: 720, fps: 30, video_kbps: 2500, audio_kbps: 160, encoder: 'x264' },
  open: { width: 1280, height: 720, fps: 30, video_kbps: 2000, audio_kbps: 128, encoder: 'SVT-AV1' },
};

function seed(): OutputsState {
  return {
    icecast_out: {
      configured: true, mode: 'auto', bitrate: 128, host: 'relay.azuracast.example', port: 8000, mount: 'live', tls: false,
      unreachable: false, wanted_since_ms: null, bytes_before: 0, last_error: null,
    },
    rtmp: { video: true, destinations: [] },
    playout_settings: { crossfade_ms: 4000, fallback: 'station-loop', loudness_lufs: -16, jingles_every_min: 20 },
    output_writes: [],
  };
}

function adminOnly(who: Who, what: string): void {
  if (!isAdmin(who)) throw new Refusal(403, `Only an admin changes ${what}.`);
}

/** Keeps what a write received, the key's length in place of the key. */
function seen(ctx: Ctx<State>, body: Record<string, unknown>): void {
  const shown = { ...body };
  if (typeof shown.key === 'string') shown.key = `(${shown.key.length} characters)`;
  const writes = ctx.store.state.output_writes;
  writes.push({ at_ms: ctx.clock.now(), method: ctx.req.method ?? '', path: ctx.url.pathname, body: shown });
  writes.splice(0, Math.max(0, writes.length - WRITES_KEPT));
}

// ---- Icecast ------------------------------------------------------------------

/** Why it is not sending, in the station's words. */
function icecastReason(out: IcecastEntry, onAir: boolean): string {
  if (!out.configured) return 'not set up';
  if (out.mode === 'off') return 'set to never send';
  if (out.mode === 'auto' && !onAir) return 'the desk is not on air';
  return out.unreachable ? 'the other server cannot be reached' : 'starting';
}

/** The output now; moves its connection on the station clock. */
function icecastNow(state: State, now: number): IcecastOut {
  const out = state.icecast_out;
  const onAir = state.view.step?.on_air === true;
  const wanted = out.configured && (out.mode === 'on' || (out.mode === 'auto' && onAir));
  const sentSince = (since: number) =>
    Math.max(0, Math.floor(((now - since - ICECAST_CONNECT_MS) * out.bitrate * 1000) / 8 / 1000));
  if (!wanted && out.wanted_since_ms !== null) {
    if (!out.unreachable) out.bytes_before += sentSince(out.wanted_since_ms);
    out.wanted_since_ms = null;
  } else if (wanted && out.wanted_since_ms === null) {
    out.wanted_since_ms = now;
  }
  const since = out.wanted_since_ms;
  const connected = since !== null && !out.unreachable && now - since >= ICECAST_CONNECT_MS;
  const failures = since !== null && out.unreachable ? 1 + Math.floor((now - since) / ICECAST_RETRY_MS) : 0;
  if (failures > 0) out.last_error = `Could not connect to ${out.host}:${out.port}: connection refused.`;
  const { configured, mode, bitrate, host, port, mount, tls, last_error } = out;
  return {
    configured, mode, bitrate, host, port, mount, tls, connected, wanted, failures, last_error,
    reason: connected ? '' : icecastReason(out, onAir),
    bytes_sent: out.bytes_before + (connected && since !== null ? sentSince(since) : 0),
  };
}

// ---- RTMP ---------------------------------------------------------------------

function deskOf(d: DestinationEntry, video: boolean, now: number): RtmpDeskState | null {
  if (!d.enabled || !video || !d.key_readable || d.started_ms === null) return null;
  if (d.failing) {
    const waited = (now - d.failing.since_ms) % RTMP_RETRY_MS;
    return { state: 'retrying', connected_ms: null, bytes: null, last_error: d.failing.error, retry_in_ms: RTMP_RETRY_MS - waited };
  }
  const t = now - d.started_ms;
  if (t < RTMP_TAKE_MS) return null;
  const idle = { connected_ms: null, bytes: null, last_error: null, retry_in_ms: null };
  if (t < RTMP_CONNECT_MS) return { state: 'connecting', ...idle };
  if (t < RTMP_FIRST_PICTURE_MS) return { state: 'waiting', ...idle };
  const connected = t - RTMP_FIRST_PICTURE_MS;
  const profile = PROFILES[d.profile] ?? PROFILES.compatible;
  const bytes = Math.floor((connected * (profile.video_kbps + profile.audio_kbps)) / 8);
  return { state: 'live', connected_ms: connected, bytes, last_error: null, retry_in_ms: null };
}

function publicDestination(d: DestinationEntry, video: boolean, now: number): RtmpDestination {
  const { id, name, platform, url, profile, enabled, key_readable } = d;
  return { id, name, platform, url, profile, enabled, key_readable, desk: deskOf(d, video, now) };
}

function rtmpNow(state: State, now: number): RtmpState {
  const { video, destinations } = state.rtmp;
  const shown = destinations.map((d) => publicDestination(d, video, now));
  const encoding = new Set(shown.filter((d) => d.desk && d.desk.state !== 'retrying').map((d) => d.profile));
  const encoders: RtmpEncoder[] = [...encoding].filter((p) => PROFILES[p]).map((profile) => {
    const { width, height, fps, video_kbps, encoder } = PROFILES[profile];
    return { profile, width, height, fps, video_kbps, encoder };
  });
  return { destinations: shown, platforms: PLATFORMS, video, encoders };
}

function destinationAt(ctx: Ctx<State>): DestinationEntry {
  const found = ctx.store.state.rtmp.destinations.find((d) => d.id === ctx.params.id);
  if (!found) throw new Refusal(404, 'There is no such destination.');
  return found;
}

/** A destination's fields, checked by the program's own rules; the key only when given. */
function destinationFields(body: Record<string, unknown>, adding: boolean): DestinationFields {
  for (const field of ['name', 'platform', 'url', 'profile'] as const) {
    if (typeof body[field] !== 'string') throw new Refusal(400, `Give the destination’s ${field}.`, field);
  }
  if (typeof body.enabled !== 'boolean') throw new Refusal(400, 'enabled is true or false.', 'enabled');
  if (body.key !== undefined && typeof body.key !== 'string') throw new Refusal(400, 'The stream key is text.', 'key');
  // A key member that is blank would leave the destination with no key at all.
  if (!adding && typeof body.key === 'string' && body.key.trim() === '') {
    throw new Refusal(400, 'Paste the stream key the platform shows, or leave the key out to keep it.', 'key');
  }
  const fields = body as unknown as DestinationFields;
  const form = { ...fields, key: fields.key ?? '' };
  const problems = destinationProblems(form, adding);
  const first = (['name', 'url', 'key'] as const).find((f) => problems[f]);
  if (first) throw new Refusal(400, problems[first], first);
  if (!PLATFORMS.some((p) => p.platform === fields.platform)) throw new Refusal(400, 'That platform is not one this station offers.', 'platform');
  if (!PROFILES[fields.profile]) throw new Refusal(400, 'The format is compatible or open.', 'profile');
  return {
    name: fields.name.trim(), platform: fields.platform, url: fields.url.trim(), profile: fields.profile, enabled: fields.enabled,
    ...(fields.key !== undefined ? { key: fields.key.trim() } : {}),
  };
}

/** The desk takes a destination up again when it is turned on or changed while on. */
function restartIf(d: DestinationEntry, restart: boolean, now: number): void {
  if (!d.enabled) {
    d.started_ms = null;
    d.failing = null;
  } else if (restart || d.started_ms === null) {
    d.started_ms = now;
    d.failing = null;
  }
}

function byIdOrName(state: State, v: unknown, field: string): DestinationEntry {
  const d = state.rtmp.destinations.find((x) => x.id === v || x.name === v);
  if (!d) throw new Refusal(400, `${field} is the id or the name of a destination.`, field);
  return d;
}

// ---- Playout settings --------------------------------------------------------

function settingsNow(state: State): PlayoutSettings {
  return { ...state.playout_settings, time_zone: state.zone.zone };
}

function putSettings(ctx: Ctx<State>, body: Record<string, unknown>): PlayoutSettings {
  const { state } = ctx.store;
  const zone = body.time_zone;
  if (typeof zone !== 'string' || !zone.trim() || !knownZone(zone.trim())) {
    throw new Refusal(400, 'The time zone is an IANA name, such as Europe/London.', 'time_zone');
  }
  const kept = { ...state.playout_settings };
  for (const [name, value] of Object.entries(kept)) {
    if (body[name] === undefined) continue;
    if (typeof body[name] !== typeof value) throw new Refusal(400, `${name} is ${typeof value}.`, name);
    kept[name] = body[name];
  }
  state.playout_settings = kept;
  state.zone = { zone: zone.trim(), set: true };
  // The next show, as the studio tells it, follows the zone.
  const step = state.view.step;
  if (step) {
    const except = step.on_air ? step.show?.slug : undefined;
    state.view.step = { ...step, next: nextShow(state.shows, state.zone.zone, ctx.clock.now(), except) };
  }
  ctx.store.changed(STUDIO);
  return settingsNow(state);
}

// ---- Controls -------------------------------------------------------------------

function icecastControl(ctx: Ctx<State>, body: Record<string, unknown>): void {
  const out = ctx.store.state.icecast_out;
  const kinds: Record<string, 'boolean' | 'string' | 'number'> = {
    configured: 'boolean', unreachable: 'boolean', tls: 'boolean', host: 'string', mount: 'string', port: 'number', bitrate: 'number',
  };
  for (const [name, value] of Object.entries(body)) {
    if (!kinds[name]) throw new Refusal(400, `The Icecast output has no ${name}.`, name);
    if (typeof value !== kinds[name]) throw new Refusal(400, `${name} is ${kinds[name]}.`, name);
  }
  Object.assign(out, body);
  if (body.unreachable !== undefined) out.wanted_since_ms = null;
}

function rtmpControl(ctx: Ctx<State>, body: Record<string, unknown>): void {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  if (body.video !== undefined) {
    if (typeof body.video !== 'boolean') throw new Refusal(400, 'video is true or false.', 'video');
    if (body.video && !state.rtmp.video) for (const d of state.rtmp.destinations) restartIf(d, true, now);
    state.rtmp.video = body.video;
  }
  if (body.fail !== undefined) {
    if (body.error !== undefined && typeof body.error !== 'string') throw new Refusal(400, 'error is text.', 'error');
    byIdOrName(state, body.fail, 'fail').failing = {
      since_ms: now, error: (body.error as string | undefined) ?? 'The server closed the connection: the stream key was refused.',
    };
  }
  if (body.recover !== undefined) restartIf(byIdOrName(state, body.recover, 'recover'), true, now);
  if (body.keys_unreadable !== undefined) {
    if (body.keys_unreadable !== true) throw new Refusal(400, 'keys_unreadable is true.', 'keys_unreadable');
    for (const d of state.rtmp.destinations) d.key_readable = false;
  }
}

export const outputsArea: Area<OutputsState, StudioState & ScheduleState & SetupState & SignInState & CoreState, Who> = {
  name: 'outputs',
  seed,
  api: [
    {
      method: 'GET', path: `${api}/icecast-out`,
      run(ctx) {
        const out = icecastNow(ctx.store.state, ctx.clock.now());
        ctx.store.changed();
        sendJson(ctx.res, 200, out);
      },
    },
    {
      method: 'PUT', path: `${api}/icecast-out`,
      async run(ctx, who) {
        adminOnly(who, 'when the station sends to another server');
        const body = await ctx.body();
        seen(ctx, body);
        if (!['auto', 'on', 'off'].includes(body.mode as string)) throw new Refusal(400, 'The mode is auto, on or off.', 'mode');
        const { state } = ctx.store;
        if (!state.icecast_out.configured) throw new Refusal(409, 'This station does not send to another Icecast server.');
        icecastNow(state, ctx.clock.now());
        state.icecast_out.mode = body.mode as IcecastMode;
        const out = icecastNow(state, ctx.clock.now());
        ctx.store.changed();
        sendJson(ctx.res, 200, out);
      },
    },
    { method: 'GET', path: `${api}/rtmp`, run: (ctx) => sendJson(ctx.res, 200, rtmpNow(ctx.store.state, ctx.clock.now())) },
    {
      method: 'POST', path: `${api}/rtmp/destinations`,
      async run(ctx, who) {
        adminOnly(who, 'RTMP destinations');
        const body = await ctx.body();
        seen(ctx, body);
        const fields = destinationFields(body, true);
        const { state } = ctx.store;
        const d: DestinationEntry = {
          id: ctx.store.nextId('rtmp'), name: fields.name, platform: fields.platform, url: fields.url, profile: fields.profile,
          enabled: fields.enabled, key: fields.key!, key_readable: true, started_ms: null, failing: null,
        };
        restartIf(d, true, ctx.clock.now());
        state.rtmp.destinations.push(d);
        ctx.store.changed();
        sendJson(ctx.res, 201, publicDestination(d, state.rtmp.video, ctx.clock.now()));
      },
    },
    {
      method: 'PUT', path: `${api}/rtmp/destinations/{id}`,
      async run(ctx, who) {
        adminOnly(who, 'RTMP destinations');
        const d = destinationAt(ctx);
        const body = await ctx.body();
        seen(ctx, body);
        const fields = destinationFields(body, false);
        const changed = fields.url !== d.url || fields.profile !== d.profile || fields.key !== undefined || (fields.enabled && !d.enabled);
        Object.assign(d, { name: fields.name, platform: fields.platform, url: fields.url, profile: fields.profile, enabled: fields.enabled });
        if (fields.key !== undefined) {
          d.key = fields.key;
          d.key_readable = true;
        }
        restartIf(d, changed, ctx.clock.now());
        ctx.store.changed();
        sendJson(ctx.res, 200, publicDestination(d, ctx.store.state.rtmp.video, ctx.clock.now()));
      },
    },
    {
      method: 'PUT', path: `${api}/rtmp/destinations/{id}/enabled`,
      async run(ctx, who) {
        adminOnly(who, 'RTMP destinations');
        const d = destinationAt(ctx);
        const body = await ctx.body();
        seen(ctx, body);
        if (typeof body.enabled !== 'boolean') throw new Refusal(400, 'enabled is true or false.', 'enabled');
        const turningOn = body.enabled && !d.enabled;
        d.enabled = body.enabled;
        restartIf(d, turningOn, ctx.clock.now());
        ctx.store.changed();
        sendJson(ctx.res, 200, publicDestination(d, ctx.store.state.rtmp.video, ctx.clock.now()));
      },
    },
    {
      method: 'DELETE', path: `${api}/rtmp/destinations/{id}`,
      run(ctx, who) {
        adminOnly(who, 'RTMP destinations');
        const d = destinationAt(ctx);
        seen(ctx, {});
        const { rtmp } = ctx.store.state;
        rtmp.destinations = rtmp.destinations.filter((x) => x !== d);
        ctx.store.changed();
        sendEmpty(ctx.res);
      },
    },
    {
      method: 'GET', path: `${api}/playout/settings`,
      run(ctx, who) {
        adminOnly(who, 'the playout settings');
        sendJson(ctx.res, 200, settingsNow(ctx.store.state));
      },
    },
    {
      method: 'PUT', path: `${api}/playout/settings`,
      async run(ctx, who) {
        adminOnly(who, 'the playout settings');
        const body = await ctx.body();
        seen(ctx, body);
        sendJson(ctx.res, 200, putSettings(ctx, body));
      },
    },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/icecast-out',
      async run(ctx) {
        icecastControl(ctx, await ctx.body());
        const out = icecastNow(ctx.store.state, ctx.clock.now());
        ctx.store.changed();
        sendJson(ctx.res, 200, out);
      },
    },
    {
      method: 'POST', path: '/__demo/rtmp',
      async run(ctx) {
        rtmpControl(ctx, await ctx.body());
        ctx.store.changed();
        sendJson(ctx.res, 200, rtmpNow(ctx.store.state, ctx.clock.now()));
      },
    },
    { method: 'GET', path: '/__demo/outputs', run: (ctx) => sendJson(ctx.res, 200, { writes: ctx.store.state.output_writes }) },
  ],
};
