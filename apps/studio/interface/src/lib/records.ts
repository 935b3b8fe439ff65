// The records a station server sends and the studio reads. One definition,
// shared by the interface and the demo station, so the two cannot drift.
// Types only: nothing here runs.

/** Milliseconds since the epoch, on the station's clock. */
export type EpochMs = number;

/** Any failure answer: `error` is shown to the person unchanged. */
export interface ErrorAnswer {
  error: string;
  field?: string;
}

/** GET /health, outside the API prefix. */
export interface HealthAnswer {
  version: string;
  station?: string;
}

// ---- Accounts and sign-in -------------------------------------------------

export type Role = 'admin' | 'producer' | 'presenter' | 'screener';
export type SessionKind = 'staff' | 'station';

export interface AccountRef {
  id: string;
  name: string;
  username: string;
}

/** One account of GET /api/v1/staff (`accounts`). */
export interface StaffAccount extends AccountRef {
  role: Role;
  disabled_ms: EpochMs | null;
  has_email: boolean;
}

/** 201 answer of the password and code sign-ins. */
export interface SignInAnswer {
  token: string;
  account?: StaffAccount;
  expires_ms?: EpochMs;
}

/** Sign-in bodies, members in the order the host writes them. */
export interface PasswordSignIn { password: string; username: string }
export interface CodeAsk { email: string; username: string }
export interface CodeFinish { code: string; email: string; username: string }

/** GET /api/v1/sessions/me and PUT /api/v1/sessions/me/mode. */
export interface SessionRecord {
  kind: SessionKind;
  role: Role;
  /** Staff sessions only. */
  account?: AccountRef;
  /** Present only where the station offers window modes (staff sessions). */
  preparing?: boolean;
}

export interface ModeChange { preparing: boolean }
export interface PasswordChange { current: string; new: string }

// ---- The studio view --------------------------------------------------------

export type Step = 'solo' | 'guests' | 'callers' | 'full';
export type SourceRole = 'presenter' | 'dj' | 'guest' | 'caller' | 'source';

export interface ShowRef { name: string; slug: string }

export interface StepRecord {
  step: Step;
  show: ShowRef | null;
  on_air: boolean;
  may_change: boolean;
  next: (ShowRef & { start_ms: EpochMs; step: Step }) | null;
}

/** Facts of a host's own studio, on a source of role "source". */
export interface OwnStudioFacts {
  key: string;
  show: string;
  way: 'icecast' | 'srt';
  format: string;
  connected_ms: number;
  leveller_db: number;
  monitor: boolean;
}

/** Facts of a caller who sits on a strip. */
export interface CallerFacts {
  name_on_air: string;
  sent: boolean;
  taken: boolean;
  line: string;
  note: string;
}

export interface Source {
  identity: string;
  name: string;
  role: SourceRole;
  slot: number;
  on_air: boolean;
  mute: boolean;
  cue: boolean;
  present: boolean;
  away_ms: number;
  linked: boolean;
  lufs: number | null;
  lufs_peak: number | null;
  source: OwnStudioFacts | null;
  caller: CallerFacts | null;
}

export type CallerState = 'waiting' | 'screening' | 'ready';

export interface Caller {
  identity: string;
  name: string;
  name_on_air: string;
  ordinal: number;
  topic: string;
  line: string;
  note: string;
  arrived_ms: EpochMs;
  since_ms: EpochMs;
  dropped_ms: EpochMs | null;
  consent: { by: string; at_ms: EpochMs } | null;
  state: CallerState;
  slot: number | null;
  on_air: boolean;
  cue: boolean;
  declined: { at_ms: EpochMs; reason: string } | null;
  present: boolean;
  linked: boolean;
  banned_before: { date: string; reason: string } | null;
  lufs: number | null;
}

export interface DeskDelay {
  delay_ms: number;
  target_ms: number;
  rebuilding: boolean;
  dumps: number;
  dumped_at_ms: EpochMs | null;
}

export interface DeskPicture {
  mode: { mode: 'auto' | 'slate' };
  shot: 'slate' | 'person';
  identity: string | null;
  cameras: string[];
  hls: boolean;
  still: boolean;
}

export interface Desk {
  reachable: boolean;
  error: string | null;
  playout: { connected: boolean; for_ms: number | null };
  delay: DeskDelay | null;
  picture: DeskPicture | null;
}

export type PostState = 'on_air' | 'standing_by' | 'connecting' | 'not_connected' | 'link_lost';

export interface Post {
  show: ShowRef & { start_ms: EpochMs; started: boolean };
  state: PostState | null;
  source: string | null;
  source_name: string | null;
  held_by: string | null;
  standing_since_ms?: EpochMs;
  grace_ends_ms?: EpochMs;
  late_ends_ms?: EpochMs;
  on_air_at_ms?: EpochMs;
  holders: string[];
  link_lost: {
    key_id: string;
    name: string;
    lost_ms: EpochMs;
    place_kept_until_ms: EpochMs;
    covered: boolean;
    covers_ms: EpochMs;
  } | null;
}

export interface Seats {
  presenter: string | null;
  presenter_name: string | null;
  screener: string | null;
  screener_name: string | null;
}

export interface RundownRow {
  /** HH:MM or HH:MM:SS, today in the station's zone. */
  at: string;
  title: string;
  detail: string;
  key: string;
  hard_post: boolean;
}

export interface SoundingEntry {
  cart: string;
  label: string;
  cue: boolean;
  stopping: boolean;
  started_ms: EpochMs;
  ends_ms: EpochMs | null;
  player: string;
  pool: string;
}

/** The `carts` member of the view. */
export interface CartsStatus {
  version: number | string;
  sounding: SoundingEntry[];
  missing: string[];
  mic_open: boolean;
  ducked: boolean;
  desk: boolean;
  desk_error: string | null;
  importing?: [number, number];
}

export interface ChatStatus {
  slow: boolean;
  hold_new: boolean;
  links_trusted: boolean;
  influx: boolean;
  influx_since_ms: EpochMs | null;
  open_reports: number;
  held_messages: number;
}

export interface Notice {
  id: string;
  surface: 'desk' | 'screener';
  kind: string;
  at_ms: EpochMs;
  tone: string;
  title: string;
  message: string;
  /** Kind "rule.changed" only. */
  subject?: string;
  change?: string;
}

export interface Audience {
  listeners: number | null;
  by_mount: { mount: string; listeners: number }[];
  edges: boolean;
  error: string | null;
}

/** How far behind the room listeners hear; the parts are given when known. */
export interface ListenerDelay {
  /** 15000 when the station does not say. */
  ms?: number | null;
  /** "measured", or another word for an estimate. */
  basis?: string;
  /** Older stations: true for a measured delay. */
  measured?: boolean;
  desk_ms?: number | null;
  process_ms?: number | null;
  rest_ms?: number | null;
}

/** The whole live state of the studio, sent whole on every change. */
export interface StudioView {
  now_ms: EpochMs;
  station: string;
  /** "auto" while automation holds the air; absent or null without playout. */
  mode?: string | null;
  step: StepRecord | null;
  sources: Source[];
  callers: Caller[];
  desk: Desk;
  post: Post | null;
  seats: Seats;
  show: { title: string; rundown: RundownRow[] };
  /** Absent when the station has no carts. */
  carts?: CartsStatus;
  chat: ChatStatus | null;
  notices: Notice[];
  audience: Audience | null;
  listener_delay: ListenerDelay;
  default_fallback: boolean;
  desk_taking_callers: boolean;
}

// ---- Desk commands and calls ----------------------------------------------

/** POST /api/v1/desk/commands; the answer is the studio view. */
export type DeskCommand =
  | { op: 'on_air' | 'cue' | 'mute'; identity: string; on: boolean }
  | { op: 'talk_to'; identity: string; to: string; on: boolean }
  | { op: 'talk'; identity: string; on: boolean }
  | { op: 'dump' }
  | { op: 'picture'; mode: 'auto' | 'slate' };

export type DeskOp = DeskCommand['op'];

/** POST /api/v1/passes/end; the answer is the studio view. */
export interface PassEnd { identity: string }

/** POST /api/v1/playout/restart (body {}). */
export interface PlayoutRestartAnswer { words: string }

/** GET /api/v1/video/thumbs: camera identity to a base64 JPEG. */
export interface ThumbsAnswer { thumbs: Record<string, string> }

/** GET, PUT and DELETE /api/v1/video/still: the station's slate picture. */
export interface StillFacts {
  present: boolean;
  width: number | null;
  height: number | null;
  bytes: number | null;
  set_at_ms: EpochMs | null;
}

/** PUT /api/v1/shows/{slug}/step answer. */
export interface StepChangeAnswer { station: StepRecord }

// ---- Carts ------------------------------------------------------------------

export type CartMode = 'one_shot' | 'bed' | 'sweeper';

export interface CartBank {
  number: number;
  show: string | null;
  name: string;
  colour_slot?: number;
}

export interface Cart {
  id: string;
  bank: number;
  slot: number;
  show: string | null;
  label: string;
  detail?: string;
  mode: CartMode;
  duration_ms: number;
  ramp_ms?: number;
  file?: string;
  missing: boolean;
}

/** POST /api/v1/carts/commands; the answer is the studio view. */
export type CartCommand =
  | { op: 'toggle' | 'cue'; cart: string }
  | { op: 'stop_last' | 'fade_all' | 'clear_cue' };

/** GET /api/v1/carts[?show=slug]. */
export interface CartCatalogue {
  version: number | string;
  show: string | null;
  loudness_lufs: number;
  banks: CartBank[];
  carts: Cart[];
}

// ---- Shows and the station's setup -----------------------------------------

export type Repeat =
  | { kind: 'once' }
  | { kind: 'weekly'; every: number; weekdays: number[] }
  | { kind: 'monthly_nth'; every: number; nth: number; weekday: number }
  | { kind: 'monthly_day'; every: number; day: number }
  | { kind: 'yearly'; month: number; day: number }
  | { kind: 'dates'; dates: string[] };

export type RuleEnd =
  | { kind: 'never' }
  | { kind: 'until'; until: string }
  | { kind: 'count'; count: number };

/** A single date moved elsewhere: `to` is YYYY-MM-DDTHH:MM:00 in station time. */
export interface RuleMove { from: string; to: string; minutes: number | null }

/** A show's rule; times are wall times in the station's zone. */
export interface Rule {
  /** YYYY-MM-DD; empty for a rule made from a weekly slot. */
  starts_on: string;
  /** Minutes from midnight, 0 to 1439. */
  start: number;
  minutes: number;
  repeat: Repeat;
  end: RuleEnd;
  skip: string[];
  moves: RuleMove[];
}

export type RepeatKind = Repeat['kind'];

// ---- Rule previews and saves --------------------------------------------------

/** POST /api/v1/schedule/rule/preview. */
export interface PreviewRequest {
  rule: Rule;
  show?: string;
  series?: number;
  /** Dates wanted, 1 to 60. */
  limit: number;
}

/** A field the station blames, with its words. */
export interface FieldMessage { field: string; message: string }

export interface Clash {
  show?: string;
  name?: string;
  slug?: string;
  /** Epoch seconds. */
  start?: number;
  minutes?: number;
  overlap_minutes?: number;
  overlap?: number;
  when?: string;
  short?: string;
  with?: string[];
  hosts?: string[];
  presenter?: string;
  /** The station will not allow this one. */
  refused?: boolean;
}

export type DateState = 'airs' | 'skipped' | 'filled';

export interface PreviewDate {
  /** YYYY-MM-DD in station time. */
  on: string;
  number?: number | null;
  /** Epoch seconds (or `start_ms`). */
  start?: number;
  start_ms?: number;
  minutes?: number | null;
  /** Epoch seconds. */
  end?: number | null;
  state: DateState;
  now?: boolean;
  under_way?: boolean;
  moved_from?: string | null;
  clock?: 'forward' | 'back' | null;
  episode?: { series: number; number: number; aired: boolean } | null;
  clashes?: Clash[];
}

export interface RuleWordsAnswer {
  sentence?: string;
  short?: string;
  notes?: string[];
}

/** One episode in a change plan; times are station times YYYY-MM-DDTHH:MM:00 (or epoch seconds). */
export interface PlanEpisode {
  series: number;
  number: number;
  from?: string | number | null;
  to?: string | number | null;
  start?: string | number | null;
  clash?: Clash | null;
}

export interface ChangePlan {
  aired: number;
  since?: string | null;
  drafted: PlanEpisode[];
  moved?: PlanEpisode[];
  no_date?: PlanEpisode[];
  left?: PlanEpisode[];
  by_hand: { series: number; number: number; at: string | number }[];
}

/** The preview answer; several members have older spellings the interface still reads. */
export interface PreviewAnswer {
  sentence?: string;
  short?: string;
  words?: RuleWordsAnswer;
  last?: string | { words?: string; on?: string } | null;
  dates: PreviewDate[];
  more?: boolean | null;
  total?: number | null;
  clear?: { start: number; minutes?: number } | null;
  offered?: { start: number; minutes?: number } | null;
  problems?: FieldMessage[];
  hints?: FieldMessage[];
  notes?: string[];
  dropped?: { skip: string[]; moves: string[] } | null;
  change?: ChangePlan | null;
}

export type Drafted = 'move' | 'leave';

/** PUT /api/v1/shows/{slug}/rule and /series/{n}/rule. */
export interface RuleSave {
  rule: Rule | null;
  drafted: Drafted;
  change?: string;
}

export interface RuleSaveAnswer {
  rule: Rule | null;
  rule_words: RuleWords | null;
  moved: { series: number; number: number; from: string; to: string }[];
}

// ---- The schedule the station keeps ----------------------------------------

/** A series of a show: its own rule, or none to follow the show's. */
export interface SeriesRecord {
  number: number;
  rule: Rule | null;
  starts_on: string | null;
  planned_episodes: number | null;
  /** Its own public text; null (or absent) inherits the show's. */
  title?: string | null;
  description?: string | null;
  hosts?: string[] | null;
  tags?: string[] | null;
}

/** An episode: the date of its rule it fills, when it airs, and whether it has. */
export interface EpisodeRecord {
  series: number;
  number: number;
  title?: string;
  /** The rule's date it fills (YYYY-MM-DD); null once placed by hand. */
  occurrence: string | null;
  /** Station time YYYY-MM-DDTHH:MM:00. */
  air_at: string;
  minutes: number;
  aired_at: EpochMs | null;
  /** A pre-recorded episode; live when absent. */
  kind?: 'prerecorded' | 'live';
  /** The public text set on the episode; hosts and tags null (or absent) while inherited. */
  description?: string | null;
  hosts?: string[] | null;
  tags?: string[] | null;
  guests?: string[];
  /** What it went out with, written in when it went on air; corrections change it. */
  frozen?: EpisodePublic | null;
}

/** An episode's public text as it stands after inheritance. */
export interface EpisodePublic {
  title: string | null;
  description: string | null;
  hosts: string[];
  guests: string[];
  tags: string[];
}

/** A logged change to an aired episode's public text. */
export interface CorrectionRecord {
  id: string;
  /** Epoch seconds. */
  made_at: number;
  made_by: string;
  reason: string;
  old_values: Partial<EpisodePublic>;
  new_values: Partial<EpisodePublic>;
  /** A name was erased from this line. */
  redacted: boolean;
}

/** The weekly slot of stations that keep no rules. */
export interface WeeklySlot { weekday: number; start: number; minutes: number | null }

export interface RuleWords {
  sentence: string;
  short: string;
  last: string | null;
  last_on: string | null;
  notes: string[];
}

export interface NextOn {
  on: string | null;
  /** Epoch seconds. */
  start: number | null;
  minutes: number | null;
  reason?: 'none' | 'once_passed' | 'ended' | 'complete';
  last_on?: string | null;
}

export interface Show {
  slug: string;
  name: string;
  description: string;
  tags: string[];
  explicit: boolean;
  colour_slot: number;
  layout: 'poster' | 'slate';
  step: Step;
  presenter: string;
  contact: string;
  links: string[];
  commercial_music: boolean;
  presenter_account: string | null;
  rule: Rule | null;
  slot?: WeeklySlot | null;
  rule_words: RuleWords | null;
  next_on: NextOn;
  cards: { alt: string };
}

/** GET /api/v1/shows. */
export interface ShowsAnswer { shows: Show[] }

/** GET /api/v1/shows/{slug}. */
export interface ShowAnswer {
  show: Show;
  resolved: { show: string; hosts: string[]; colour_slot: number };
  series: { number: number }[];
}

/** GET /api/v1/setup. */
export interface SetupAnswer {
  status: 'pending' | 'done';
  missing: string[];
}

/** GET /api/v1/playout/zone. */
export interface ZoneAnswer {
  zone: string;
  set: boolean;
}

// ---- Staff, API tokens and outputs -----------------------------------------

/** GET /api/v1/staff. */
export interface StaffAnswer { accounts: StaffAccount[] }

/** POST /api/v1/staff. */
export interface NewAccount { username: string; name: string; role: Role; password: string }

/** PUT /api/v1/staff/{id}: one of the two. */
export type AccountChange = { role: Role } | { disabled: boolean };

/** PUT /api/v1/staff/{id}/email: null takes the address away. */
export interface EmailChange { email: string | null }

/** One scope a token may be given: `name` is group:action. */
export interface ScopeOffer { name: string; description: string }

/** One token of GET /api/v1/tokens; the secret is never among them. */
export interface ApiToken {
  id: string;
  name: string;
  /** The first characters of the secret. */
  prefix: string;
  created_by: string;
  created_ms: EpochMs;
  expires_ms: EpochMs | null;
  revoked_ms: EpochMs | null;
  last_used_ms: EpochMs | null;
  scopes: string[];
}

/** GET /api/v1/tokens. */
export interface TokensAnswer { tokens: ApiToken[]; scopes: ScopeOffer[] }

/** POST /api/v1/tokens: no `expires_in_days` for a token that never ends. */
export interface NewToken { name: string; scopes: string[]; expires_in_days?: number }

/** The answer of POST /api/v1/tokens: the only time the secret is sent. */
export interface MadeToken { token: ApiToken; secret: string }

export type IcecastMode = 'auto' | 'on' | 'off';

/** GET and PUT /api/v1/icecast-out. */
export interface IcecastOut {
  configured: boolean;
  mode: IcecastMode;
  bitrate: number;
  host: string;
  port: number;
  mount: string;
  tls: boolean;
  connected: boolean;
  wanted: boolean;
  failures: number;
  reason: string;
  last_error: string | null;
  bytes_sent: number;
}

export type RtmpProfile = 'compatible' | 'open';

export interface RtmpPlatform {
  platform: string;
  name: string;
  /** An example server address. */
  url: string;
  where_to_find: string;
}

export interface RtmpDeskState {
  state: string;
  connected_ms: number | null;
  bytes: number | null;
  last_error: string | null;
  retry_in_ms: number | null;
}

/** One destination; its stream key is never sent back. */
export interface RtmpDestination {
  id: string;
  name: string;
  platform: string;
  url: string;
  profile: string;
  enabled: boolean;
  key_readable: boolean;
  desk: RtmpDeskState | null;
}

export interface RtmpEncoder {
  profile: string;
  width: number;
  height: number;
  fps: number;
  video_kbps: number;
  encoder: string;
}

/** GET /api/v1/rtmp. */
export interface RtmpState {
  destinations: RtmpDestination[];
  platforms: RtmpPlatform[];
  video: boolean;
  encoders: RtmpEncoder[];
}

/** POST /api/v1/rtmp/destinations, and PUT with `key` only when a new one was typed. */
export interface DestinationFields {
  name: string;
  platform: string;
  url: string;
  profile: string;
  enabled: boolean;
  key?: string;
}

/** GET and PUT /api/v1/playout/settings: passed back whole, `time_zone` replaced. */
export interface PlayoutSettings {
  time_zone: string;
  [other: string]: unknown;
}

// ---- Retention and holds ----------------------------------------------------

export type Keep = 'days' | 'with_archive' | 'after_recordings' | 'with_call' | 'no_limit';

/** How long one kind of record is kept; `days` for `days` and `after_recordings`. */
export interface Period {
  keep: Keep;
  days?: number;
}

export interface RetentionFloor {
  days: number;
  condition?: string;
}

export interface RetentionRow {
  kind: string;
  label: string;
  period: Period;
  swept: boolean;
  source: string;
  floor: RetentionFloor | null;
}

export interface ComplaintHold {
  days: number;
  rule: string;
}

export interface RetentionPreset {
  key: string;
  name: string;
  summary: string;
  rows: RetentionRow[];
  complaint_hold: ComplaintHold | null;
}

export interface RetentionWarning {
  level: string;
  kind?: string;
  title: string;
  message: string;
  source: string;
}

export interface SavedSetting {
  preset: string;
  based_on: string | null;
  broadcast_licence: boolean;
  us_statutory_licence: boolean;
  updated_by?: string;
  updated_at_ms?: number | null;
}

export interface SweepCounts {
  recordings_deleted: number;
  consents_deleted: number;
}

export interface LastSweep extends SweepCounts {
  finished_at_ms: number;
  held: number;
}

/** GET and PUT /api/v1/retention. */
export interface RetentionView {
  setting: SavedSetting;
  rows: RetentionRow[];
  presets: RetentionPreset[];
  presets_as_of: string | number;
  warnings: RetentionWarning[];
  last_sweep: LastSweep | null;
  sweep_every_s?: number;
}

/** What is edited and sent, its members in this order. */
export interface WorkingSetting {
  preset: string;
  based_on: string | null;
  periods: Record<string, Period> | null;
  broadcast_licence: boolean;
  us_statutory_licence: boolean;
}

/** POST /api/v1/retention/preview. */
export interface RetentionPreview {
  warnings: RetentionWarning[];
  sweep: SweepCounts;
}

export interface Hold {
  id: string;
  reason: string;
  from_ms: number | null;
  to_ms: number | null;
  placed_by: string;
  placed_at_ms: number;
  extended_until_ms: number | null;
  extended_by?: string | null;
  extended_at_ms?: number | null;
  extend_reason?: string | null;
  released_at_ms: number | null;
  released_by?: string | null;
  release_reason?: string | null;
  recordings: number;
  consents: number;
}

// ---- The chat room (the chat's socket and its requests) ----------------------

export type ChatAvatar = { kind: 'stock' | 'upload'; id: string };

export interface ChatAuthor {
  id: string;
  name: string;
  avatar: ChatAvatar | null;
  /** `staff` marks staff. */
  standing: string;
  guest: boolean;
}

export interface ChatAttachment {
  id: string;
  kind: 'picture' | 'document';
  name: string;
  label: string;
  width: number | null;
  height: number | null;
  thumb_width: number | null;
  thumb_height: number | null;
  bytes: number;
}

/** A room line: one message as the chat sends it. */
export interface ChatLine {
  id: number;
  server_ms: EpochMs;
  body: string;
  author: ChatAuthor;
  /** `request` for a request to the studio. */
  kind: string | null;
  featured: boolean;
  pinned: boolean;
  reply_to: { name: string } | null;
  /** `visible` when listeners see it. */
  state: string;
  attachment: ChatAttachment | null;
  reactions?: unknown;
}

/** A listener's private message to the studio. */
export interface StudioMessage {
  m: ChatLine;
  passed_ms: EpochMs | null;
  invited_ms: EpochMs | null;
  reply: string | null;
  account_since_ms: EpochMs;
}

export interface ChatRules {
  slow: boolean;
  slow_s: number;
  max_chars: number;
}

export interface ChatResume {
  epoch: string;
  offset: number;
}

/** The queues of the moderation list, as the welcome carries them. */
export interface ChatModeration {
  items: unknown[];
  held: unknown[];
  avatars: unknown[];
  studio: StudioMessage[];
}

/** GET /api/v1/chat/info. */
export interface ChatInfo {
  reasons: { reason: string; words: string }[];
  retention: { moderation: string };
  avatars: { uploads: boolean };
  attachments: { uploads: boolean };
}

/** POST /api/v1/chat/staff/session. */
export interface ChatSessionAnswer {
  session: string;
  me: { name: string; [other: string]: unknown };
}

/** POST /api/v1/chat/mod, the operations of the room. */
export type ChatRoomOp =
  | { op: 'post'; body: string; pin?: true }
  | { op: 'reply'; id: number; body: string }
  | { op: 'pass' | 'invite' | 'feature' | 'pin'; id: number }
  | { op: 'unpin' };

// ---- Callers, the screener and invitations -----------------------------------

/** POST /api/v1/screener/commands; the answer is the studio view. */
export type ScreenerCommand =
  | { op: 'screen' | 'send' | 'back' | 'drop' | 'release'; identity: string }
  | { op: 'decline'; identity: string; reason: string }
  | { op: 'notes'; identity: string; line: string; note: string; name_on_air: string };

export type ScreenerOp = ScreenerCommand['op'];

export type InviteRole = 'dj' | 'guest' | 'presenter';

/** POST /api/v1/invites: an invitation, or one's own microphone link. */
export type InviteAsk = { role: InviteRole; name: string } | { for_me: true };

/** The made invitation: `link` is absolute, or a path on the station. */
export interface Invitation {
  link: string;
  name: string;
  role: InviteRole;
  expires_at_ms: EpochMs;
}

// ---- Own studios: show keys, the sources they connect, the rules for hosts ----

export type KeyWay = 'icecast' | 'srt';

/** Why the station last refused a key's connection. */
export interface KeyRefusal {
  at_ms: EpochMs;
  reason: string | null;
  detail: string | null;
}

/** How to connect with a key, without its secret. */
export interface KeyDetails {
  host?: string;
  icecast: { port: number; mount: string; user: string };
  srt: { port: number; streamid: string; pbkeylen: number };
}

/** One show key. */
export interface ShowKey {
  id: string;
  key_id: string;
  label: string;
  hint: KeyWay | string;
  staff_id: string | null;
  created_ms: EpochMs;
  created_by: string;
  revoked_ms: EpochMs | null;
  last_used_ms: EpochMs | null;
  last_refusal: KeyRefusal | null;
  turned_away_until_ms: EpochMs | null;
  turned_away_by: string | null;
  ends_on_disconnect: boolean;
  details: KeyDetails;
}

/** GET /api/v1/shows/{slug}/keys. */
export interface ShowKeyList {
  show: string;
  source: 'room' | 'push';
  keys: ShowKey[];
}

/** POST /api/v1/shows/{slug}/keys and …/renew: the only answer that holds the secrets. */
export interface MadeKey {
  key: ShowKey;
  details: KeyDetails;
  secret: string;
  monitor_secret: string;
}

/** POST /api/v1/shows/{slug}/keys. */
export interface NewKey {
  label: string;
  hint: KeyWay;
  staff_id?: string;
}

export type SourceState = 'on_air' | 'standby' | 'test' | 'not_connected';

/** One own studio as the station sees it. */
export interface KeySource {
  key_id: string;
  state: SourceState;
  steady_ms: number | null;
  level: number | null;
  leveller_db: number | null;
  monitor_open: boolean;
  way: KeyWay;
  format: string;
  slot: number | null;
  title: string | null;
  door_closes_ms: EpochMs | null;
}

/** GET /api/v1/sources. */
export interface SourcesAnswer {
  listening: boolean;
  sources: KeySource[];
}

/** GET and PUT /api/v1/settings/sources. */
export interface HostRules {
  door_before_min: number;
  test_outside: boolean;
  test_max_min: number;
  grace_s: 0 | 60 | 120 | 300;
  late_count_s: number;
  port_icecast: number | null;
  port_srt: number | null;
}

// ---- The moderation queue and the chat's picture settings --------------------

/** An account as the moderation queue names it. */
export interface ModAccount {
  id: string;
  name: string;
  since_ms: EpochMs;
  guest?: boolean;
  standing?: string;
  /** The restriction in words, or null. */
  restricted: string | null;
  avatar: ChatAvatar | null;
}

/** A moderation item: a report, a notice, or (any other kind) a request for review. */
export interface ModItem {
  id: string | number;
  kind: string;
  status: string;
  created_ms: EpochMs;
  due_ms: EpochMs | null;
  reason: string;
  count: number;
  message: ChatLine | null;
  account: ModAccount | null;
  picture: boolean;
  attachment: string | null;
  detail: string;
  automated: string | null;
  contact: { name: string; email: string } | null;
  location: string | null;
}

export interface HeldMessage {
  m: ChatLine;
  why: string;
  flagged: string | null;
  release_at_ms: EpochMs | null;
}

/** A picture or document posted in the chat, or an avatar, waiting for approval. */
export interface WaitingPicture {
  id: string;
  uploaded_ms: EpochMs;
  /** `picture` or `document` when posted in the chat; anything else an avatar. */
  kind: string;
  attachment: ChatAttachment | null;
  message: ChatLine | null;
  account: ModAccount;
}

/** GET and PUT /api/v1/chat/admin/settings: other fields are kept as they are. */
export interface ChatSettings {
  avatar_uploads?: boolean;
  attachments?: boolean;
  evidence_viewer?: string | null;
  [other: string]: unknown;
}

export interface KeptPicture {
  id: string;
  account: { name: string };
  /** `document`, `picture` (posted in the chat), anything else an avatar. */
  kind: string;
  file_name: string;
  evidence: boolean;
  has_original: boolean;
  reason_words: string | null;
  decided_by: string | null;
  decided_ms: EpochMs | null;
  keep_until_ms: EpochMs | null;
}

/** GET /api/v1/chat/mod/kept-pictures. */
export interface KeptPictures {
  evidence_viewer: { id: string; name: string } | null;
  you_are_the_evidence_viewer: boolean;
  pictures: KeptPicture[];
}

// ---- The week: the schedule as the Schedule tab reads it ----------------------

/** One scheduled episode of GET /api/v1/schedule/episodes. */
export interface ScheduledEpisode {
  episode: {
    id: string;
    /** Epoch seconds, or null when not placed. */
    air_at: number | null;
    minutes: number | null;
    number: number;
    title: string | null;
    aired_at: EpochMs | null;
    kind?: 'prerecorded' | 'live';
    /** The rule's date it fills, YYYY-MM-DD. */
    occurrence?: string | null;
  };
  series: { number: number };
  show: Partial<Show> & { slug: string };
  resolved: {
    show?: string;
    slug?: string;
    colour_slot?: number;
    hosts?: string[];
    episode?: { minutes?: number | null; title?: string | null };
    rule?: { start: number; minutes: number } | null;
    slot?: { weekday: number; start: number; minutes: number | null } | null;
  };
}

/** An undrafted date of a show's rule. */
export interface RuleDateRecord {
  show?: string;
  series?: number | null;
  on?: string;
  number?: number | null;
  /** Epoch seconds. */
  start?: number;
  minutes?: number | null;
  end?: number | null;
  moved_from?: string | null;
  clock?: 'forward' | 'back' | null;
}

/** GET /api/v1/schedule/episodes. */
export interface WeekEpisodesAnswer {
  zone?: string;
  episodes: ScheduledEpisode[];
  /** Absent on stations that keep no rules. */
  dates?: RuleDateRecord[];
  public_url?: string | null;
}

/** GET /api/v1/schedule/week: which clock plays at each hour. */
export interface WeekHour { weekday: number; hour: number; clock: string }

export interface ClockRecord { id: string; name: string }

/** PATCH /api/v1/shows/{slug}/series/{n}/episodes/{number}. */
export interface EpisodeMove { air_at: string; minutes: number }

// ---- The automation log ------------------------------------------------------------

/** One entry of the automation log, as GET /api/v1/schedule/log gives it. */
export interface LogItem {
  id: string;
  planned_at_ms: number;
  title: string | null;
  artist: string | null;
  /** `track`, `cart`, or another kind the station names. */
  kind: string;
  category: string | null;
  duration_ms: number;
  /** `planned`, or what happened (`played`, `playing` …). */
  status: string;
  /** The rules it breaks; those ending "(US)" are the US statutory licence's. */
  breaches: string[];
  note: string | null;
}

export interface LogAnswer { items: LogItem[] }

/** A track of the station's library. */
export interface LibraryTrack {
  id: string;
  title: string;
  artist: string;
  category: string;
  enabled: boolean;
  album?: string | null;
  duration_ms?: number;
}

export interface LibraryAnswer { tracks: LibraryTrack[] }

/** A slot the generator could not fill: `slot` counts from 0 within its hour. */
export interface GenerateGap { at_ms: number; slot: number; reason: string }

/** POST /api/v1/schedule/generate. */
export interface GenerateAnswer { gaps: GenerateGap[]; items?: LogItem[] }
// ---- Calendar files: import and export ----------------------------------------

export type ImportMapping = 'exact' | 'dates' | 'refused';

/** One proposed show of an import preview; its place in the list is its index. */
export interface ImportItem {
  name: string;
  description?: string;
  mapping: ImportMapping;
  rule?: Rule | null;
  reason?: string | null;
  notes?: string[];
  zone?: string;
  clock_differs?: boolean;
  events?: number;
  slug?: string;
  words?: { sentence?: string; short?: string; last?: string | null } | null;
  dates?: PreviewDate[];
  more?: boolean | null;
  clash_count?: number;
  already?: { slug: string; name: string } | null;
  overlaps?: number[];
}

/** POST /api/v1/schedule/import/preview. */
export interface ImportPreview {
  zone?: string;
  events?: number;
  notes?: string[];
  items: ImportItem[];
  ready?: number;
}

/** POST /api/v1/schedule/import: one show to make. */
export interface ImportAsk { name: string; description: string; rule: Rule }

export interface ImportWarning { show: string; name: string; clashes: (Clash & { on?: string })[] }

export interface ImportResult { made: Show[]; warnings: ImportWarning[] }

// ---- One episode, as its editor reads it ------------------------------------------

/** An episode with its own public text and what it resolves to (the episode PATCH, air and read). */
export interface EpisodeAnswer extends ScheduledEpisode {
  episode: ScheduledEpisode['episode'] & {
    description: string | null;
    /** Null while inherited. */
    hosts: string[] | null;
    tags: string[] | null;
    guests: string[];
  };
  series: {
    number: number;
    hosts?: string[] | null;
    tags?: string[] | null;
    planned_episodes?: number | null;
    rule?: Rule | null;
    rule_words?: RuleWords | null;
    /** The highest episode number in the series. */
    last_number?: number | null;
  };
  resolved: ScheduledEpisode['resolved'] & {
    description?: string | null;
    tags?: string[];
    guests?: string[];
    layout?: 'poster' | 'slate';
    /** Names of the fields it inherits. */
    inherited?: string[];
    /** Where the inherited hosts and tags come from. */
    hosts_from?: 'show' | 'series';
    tags_from?: 'show' | 'series';
  };
}

/** POST …/corrections. */
export interface CorrectionAnswer {
  correction: CorrectionRecord;
  files_retagged?: boolean;
  files_problem?: string;
}
