// "Demo FM" as it stands when the demo station starts or is reset: a show on
// air with its presenter and a guest, a caller waiting, carts, and a week of
// shows around it. Times are laid out around the moment of seeding.
import type { Cart, CartBank, CartMode, Role, Source } from '../../studio/interface/src/lib/records.ts';
import { nextShow, ruleWords, weeklyRule } from './shows.ts';
import type { AccountEntry, ShowEntry, StationState } from './state.ts';
import { addDays, hhmm, wallTime } from './zone.ts';

export const STATION_NAME = 'Demo FM';
export const ZONE = 'Europe/London';
export const DEMO_PASSWORD = 'fern-demo-password';
export const ON_AIR_SLUG = 'live-from-the-fern';

function account(id: string, username: string, name: string, role: Role): AccountEntry {
  return {
    id, username, name, role, disabled_ms: null, has_email: true,
    email: `${username}@demo-fm.test`, password: DEMO_PASSWORD,
  };
}

/** One account per role; the presenter is the one on air. */
export function demoAccounts(): AccountEntry[] {
  return [
    account('acc-ada', 'ada', 'Ada Fenwick', 'admin'),
    account('acc-rowan', 'rowan', 'Rowan Hale', 'producer'),
    account('acc-pat', 'pat', 'Pat Quill', 'presenter'),
    account('acc-sky', 'sky', 'Sky Morgan', 'screener'),
  ];
}

function strip(identity: string, name: string, role: Source['role'], slot: number, lufs: number): Source {
  return {
    identity, name, role, slot, on_air: true, mute: false, cue: false, present: true,
    away_ms: 0, linked: true, lufs, lufs_peak: lufs + 8, source: null, caller: null,
  };
}

type ShowSeed = [slug: string, name: string, presenter: string, account: string | null,
  weekdays: number[], start: number, minutes: number, colour: number, description: string];

function show([slug, name, presenter, acc, weekdays, start, minutes, colour, description]: ShowSeed,
  startsOn: string, step: ShowEntry['step'], station: string): ShowEntry {
  const rule = weeklyRule(startsOn, weekdays, start, minutes);
  return {
    slug, name, description, tags: [], explicit: false, colour_slot: colour, layout: 'poster', step,
    presenter, contact: '', links: [], commercial_music: false, presenter_account: acc,
    rule, rule_words: ruleWords(rule), cards: { alt: `${name} with ${presenter} on ${station}` },
  };
}

function cartSet(bank: number, show: string | null, mode: CartMode, labels: string[], seconds: number): Cart[] {
  return labels.map((label, i) => {
    const id = `${show ?? 'station'}-${bank}-${i + 1}`;
    const missing = label.endsWith('(lost)');
    return {
      id, bank, slot: i + 1, show, label: label.replace(' (lost)', ''), mode,
      duration_ms: (seconds + i * 3) * 1000, file: missing ? '' : `carts/${id}.flac`, missing,
    };
  });
}

export function seed(now: number, stationName = STATION_NAME): StationState {
  const here = wallTime(now, ZONE);
  const today = here.date;
  const hourStart = here.minutes - (here.minutes % 60);
  const weekStart = addDays(today, 1 - here.weekday);

  const shows: ShowEntry[] = [
    show([ON_AIR_SLUG, 'Live from the Fern', 'Pat Quill', 'acc-pat', [1, 2, 3, 4, 5, 6, 7], hourStart, 120, 1,
      'Talk, tunes and your calls.'], weekStart, 'callers', stationName),
    show(['morning-brew', 'Morning Brew', 'Jo Bright', null, [1, 2, 3, 4, 5], 7 * 60, 120, 3,
      'Wake up with the news and the weather.'], weekStart, 'guests', stationName),
    show(['night-shift', 'Night Shift', 'Kit Vale', null, [4, 5, 6], 22 * 60, 120, 7,
      'Late records for late people.'], weekStart, 'solo', stationName),
    show(['sunday-archive', 'The Sunday Archive', 'Dee Marsh', null, [7], 10 * 60, 120, 11,
      'Old sessions from the station’s shelves.'], weekStart, 'full', stationName),
  ];
  const onAir = shows[0];
  const at = (m: number) => hhmm(hourStart + m);

  const banks: CartBank[] = [
    { number: 1, show: null, name: 'Jingles', colour_slot: 3 },
    { number: 2, show: null, name: 'Beds', colour_slot: 6 },
    { number: 3, show: null, name: 'Sweepers', colour_slot: 11 },
    { number: 4, show: ON_AIR_SLUG, name: 'Fern extras', colour_slot: 1 },
  ];
  const carts = [
    ...cartSet(1, null, 'one_shot', ['Station ID', 'Demo FM short', 'Phone lines open', 'News in', 'Weather in', 'Traffic in'], 5),
    ...cartSet(2, null, 'bed', ['Talk bed', 'News bed', 'Quiet bed'], 60),
    ...cartSet(3, null, 'sweeper', ['More music', 'Into the hour', 'Back to back', 'Your calls'], 4),
    ...cartSet(4, ON_AIR_SLUG, 'one_shot', ['Fern theme', 'Applause', 'Big finish (lost)'], 8),
  ];

  return {
    version: '1.1.0',
    clock_offset_ms: 0,
    zone: { zone: ZONE, set: true },
    setup: { status: 'done', missing: [] },
    accounts: demoAccounts(),
    keys: [],
    codes: [],
    outbox: [],
    shows,
    carts: { version: 1, loudness_lufs: -16, banks, carts },
    counter: 1,
    view: {
      station: stationName,
      mode: 'live',
      step: {
        step: onAir.step, show: { name: onAir.name, slug: onAir.slug }, on_air: true, may_change: false,
        next: nextShow(shows, ZONE, now, ON_AIR_SLUG),
      },
      sources: [
        strip('pat-quill', 'Pat Quill', 'presenter', 1, -18),
        strip('guest-ria', 'Ria Moss', 'guest', 2, -20),
      ],
      callers: [{
        identity: 'caller-sam', name: 'Sam from Leeds', name_on_air: '', ordinal: 1,
        topic: 'The new bin collection days', line: '', note: '',
        arrived_ms: now - 180_000, since_ms: now - 180_000, dropped_ms: null,
        consent: { by: 'caller', at_ms: now - 179_000 }, state: 'waiting', slot: null,
        on_air: false, cue: false, declined: null, present: true, linked: true,
        banned_before: null, lufs: -24,
      }],
      desk: {
        reachable: true, error: null,
        playout: { connected: true, for_ms: 3 * 3_600_000 },
        delay: { delay_ms: 20_000, target_ms: 20_000, rebuilding: false, dumps: 0, dumped_at_ms: null },
        picture: null,
      },
      post: null,
      seats: { presenter: 'pat-quill', presenter_name: 'Pat Quill', screener: null, screener_name: null },
      show: {
        title: onAir.name,
        rundown: [
          { at: at(0), title: 'Hello and the headlines', detail: 'Pat opens', key: '', hard_post: false },
          { at: at(20), title: 'In the studio: Ria Moss', detail: 'Her new book', key: '', hard_post: false },
          { at: at(40), title: 'Your calls', detail: 'Lines open', key: '', hard_post: false },
          { at: at(60), title: 'News on the hour', detail: 'Network news', key: 'F1', hard_post: true },
          { at: at(90), title: 'Last calls and the weather', detail: '', key: '', hard_post: false },
        ],
      },
      carts: {
        version: 1, missing: [`${ON_AIR_SLUG}-4-3`], mic_open: true, ducked: true,
        desk: true, desk_error: null,
        sounding: [{
          cart: 'station-2-1', label: 'Talk bed', cue: false, stopping: false,
          started_ms: now - 45_000, ends_ms: null, player: 'p1', pool: 'beds',
        }],
      },
      chat: {
        slow: false, hold_new: false, links_trusted: false, influx: false, influx_since_ms: null,
        open_reports: 0, held_messages: 1,
      },
      notices: [],
      audience: {
        listeners: 42, edges: false, error: null,
        by_mount: [{ mount: '/live', listeners: 30 }, { mount: '/live.aac', listeners: 12 }],
      },
      listener_delay: { ms: 23_500, basis: 'measured', desk_ms: 20_000, process_ms: 1_500, rest_ms: 2_000 },
      default_fallback: false,
      desk_taking_callers: true,
    },
  };
}
