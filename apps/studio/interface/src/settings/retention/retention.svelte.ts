// The retention section's state: the view and the holds as the station last
// answered them, the working setting with its day texts and preview, the
// save, the one name every write carries, and the hold form and dialogs.
// Made afresh each time Settings shows the section; only the name outlives it.
import { account } from '../../frame/account.svelte';
import { failureText } from '../../lib/errors';
import { onStationReset } from '../../lib/lifecycle';
import type { Hold, Keep, RetentionPreview, RetentionRow, RetentionView, WorkingSetting } from '../../lib/records';
import { stationJson } from '../../lib/request';
import { KEYS, readStationKey, writeStationKey } from '../../lib/storage';
import { Era } from '../shared/rows.svelte';
import {
  basisOf, changePeriod, choose, extendProposal, fromView, invalidDays, isChanged, keepChoice, keepUntil, previewOf,
  rowsShown, saveDecision, settingText, typeDays, type DayTexts, type Previewed,
} from './setting';
import {
  coverWords, DAYS_INVALID, dateTime, EXTEND, fromField, NAME_PROBLEM, notSaved, PLACE, RELEASE, savedAs, toField,
} from './texts';

/** How long after a change the preview is asked for. */
export const PREVIEW_DELAY_MS = 300;
const HOUR_MS = 3_600_000;

type Problems = Record<string, string>;

function initialPage(now = Date.now()) {
  return {
    view: null as RetentionView | null,
    holds: [] as Hold[],
    loading: false,
    loadError: null as string | null,
    working: null as WorkingSetting | null,
    dayTexts: {} as DayTexts,
    preview: null as Previewed | null,
    saving: false,
    saveError: '',
    saved: '',
    nameProblem: '',
    /** The confirmation, open with what the sweep deletes (null: no count known). */
    confirm: null as { what: string | null } | null,
    place: { from: toField(now - HOUR_MS), to: toField(now), reason: '', problems: {} as Problems, placing: false },
    status: '',
    extend: null as { id: string; until: string; reason: string; problems: Problems; busy: boolean } | null,
    release: null as { id: string; reason: string; problems: Problems; busy: boolean } | null,
  };
}

export const ret = $state({ ...initialPage(), name: '' });

const era = new Era();
let previewCounter = 0;
let previewTimer: ReturnType<typeof setTimeout> | null = null;

/** The retention request: a 204 or an answer that is not JSON is an empty object. */
export async function retentionRequest<T = any>(method: string, path: string, body?: unknown): Promise<T> {
  return ((await stationJson<T>(method, path, body)) ?? {}) as T;
}

export const holdPath = (id: string, what: 'extend' | 'release') => `/api/v1/retention/holds/${encodeURIComponent(id)}/${what}`;

const isView = (v: unknown): v is RetentionView => {
  const o = v as RetentionView | null;
  return !!o && typeof o === 'object' && !!o.setting && typeof o.setting.preset === 'string' && Array.isArray(o.rows) && Array.isArray(o.presets);
};
const isHold = (v: unknown): v is Hold => !!v && typeof v === 'object' && typeof (v as Hold).id === 'string';
const isPreview = (v: unknown): v is RetentionPreview => {
  const s = (v as RetentionPreview | null)?.sweep;
  return !!s && Number.isInteger(s.recordings_deleted) && Number.isInteger(s.consents_deleted);
};
const holdList = (v: unknown): Hold[] | null => (Array.isArray(v) ? v.filter(isHold) : null);

// ---- The name ---------------------------------------------------------------

/** A staff member's own username, which every name field shows read-only; null for the station key. */
export function fixedName(): string | null {
  const me = account.me;
  return me?.kind === 'staff' ? me.account?.username ?? null : null;
}

/** The name a write carries, trimmed. */
export const nameNow = () => (fixedName() ?? ret.name).trim();

function keepName(): void {
  const name = nameNow();
  if (name) writeStationKey(KEYS.settingsName, name);
}

// ---- Derived ----------------------------------------------------------------

export const shownRows = () => rowsShown(ret.view, ret.working);
export const changed = () => isChanged(ret.view, ret.working);
export const invalidKinds = () => invalidDays(shownRows(), ret.dayTexts);
/** The preview of exactly the setting being edited. */
export const currentPreview = () => previewOf(ret.preview, ret.working);
export const basis = () => (ret.view && ret.working ? basisOf(ret.view, ret.working) : null);

// ---- Loading ----------------------------------------------------------------

/** Settings showed the section: everything starts afresh but the name. */
export function retentionShown(): void {
  dropPreview();
  era.next();
  Object.assign(ret, initialPage(), { name: readStationKey(KEYS.settingsName) ?? '' });
}

/** Settings was left: nothing waits to be sent. */
export function retentionLeft(): void {
  dropPreview();
  era.next();
}

/** Reads the view and the holds, two requests at once, and takes them together. */
export async function loadRetention(): Promise<void> {
  if (ret.loading) return;
  const still = era.asked();
  ret.loading = true;
  ret.loadError = null;
  try {
    const [view, holds] = await Promise.all([
      retentionRequest('GET', '/api/v1/retention'),
      retentionRequest('GET', '/api/v1/retention/holds'),
    ]);
    if (!still()) return;
    const list = holdList(holds);
    if (!isView(view) || !list) throw new Error(NOT_RETENTION);
    ret.view = view;
    ret.holds = list;
    ret.working = fromView(view);
    ret.dayTexts = {};
    ret.preview = null;
  } catch (failure) {
    if (still()) ret.loadError = failureText(failure);
  } finally {
    if (still()) ret.loading = false;
  }
}

/** What a load says when the station answers with something that is not the setting or the holds. */
export const NOT_RETENTION = 'The station’s answer was not its retention settings.';

// ---- The preview ------------------------------------------------------------

function dropPreview(): void {
  if (previewTimer !== null) clearTimeout(previewTimer);
  previewTimer = null;
  previewCounter++;
  ret.preview = null;
}

/** After every change of the working setting or the day texts. */
function settingChanged(): void {
  if (previewTimer !== null) clearTimeout(previewTimer);
  previewTimer = null;
  if (!changed() || invalidKinds().length) {
    dropPreview();
    return;
  }
  const number = ++previewCounter;
  const setting = $state.snapshot(ret.working) as WorkingSetting;
  const still = era.asked();
  previewTimer = setTimeout(async () => {
    previewTimer = null;
    let answer: unknown = null;
    try {
      answer = await retentionRequest('POST', '/api/v1/retention/preview', setting);
    } catch {
      answer = null;
    }
    if (!still() || number !== previewCounter) return;
    ret.preview = isPreview(answer) ? { text: settingText(setting), answer } : null;
  }, PREVIEW_DELAY_MS);
}

// ---- Changing the setting -----------------------------------------------------

export function chooseJurisdiction(key: string): void {
  if (!ret.view || !ret.working) return;
  ret.saved = '';
  const { setting, clearDays } = choose(ret.view, ret.working, key);
  ret.working = setting;
  if (clearDays) ret.dayTexts = {};
  settingChanged();
}

export function setLicence(which: 'broadcast_licence' | 'us_statutory_licence', on: boolean): void {
  if (!ret.working) return;
  ret.saved = '';
  ret.working = { ...ret.working, [which]: on };
  settingChanged();
}

/** The chat or consent choice of a row. */
export function chooseKeep(row: RetentionRow, keep: Keep): void {
  if (!ret.view || !ret.working) return;
  ret.saved = '';
  const { [row.kind]: _dropped, ...rest } = ret.dayTexts;
  ret.dayTexts = rest;
  ret.working = changePeriod(ret.view, ret.working, row.kind, keepChoice(keep));
  settingChanged();
}

/** An edit of a row's day field. */
export function typeRowDays(row: RetentionRow, text: string): void {
  if (!ret.view || !ret.working) return;
  ret.saved = '';
  ret.dayTexts = { ...ret.dayTexts, [row.kind]: text };
  ret.working = typeDays(ret.view, ret.working, row, text);
  settingChanged();
}

export function discard(): void {
  if (!ret.view) return;
  ret.working = fromView(ret.view);
  ret.dayTexts = {};
  ret.saveError = '';
  ret.nameProblem = '';
  settingChanged();
}

// ---- Saving -------------------------------------------------------------------

/** Where a refused save puts the focus: a day field by kind, or the name. */
export type SaveFocus = { day: string } | { name: true } | null;

/** The form's submit. Answers where the focus goes when a check stops it. */
export function submitSetting(): SaveFocus | Promise<void> {
  ret.saveError = '';
  if (!changed() || ret.saving) return null;
  const invalid = invalidKinds();
  if (invalid.length) {
    ret.saveError = DAYS_INVALID;
    return { day: invalid[0] };
  }
  if (!nameNow()) {
    ret.nameProblem = NAME_PROBLEM;
    return { name: true };
  }
  ret.nameProblem = '';
  const decision = saveDecision(currentPreview());
  if (decision.confirm) {
    ret.confirm = { what: decision.what };
    return null;
  }
  return saveSetting();
}

export function closeConfirm(): void {
  ret.confirm = null;
}

/** Sends the working setting with the name; the answer becomes the view. */
export async function saveSetting(): Promise<void> {
  ret.confirm = null;
  if (!ret.working || ret.saving) return;
  const still = era.asked();
  ret.saving = true;
  const sent = $state.snapshot(ret.working) as WorkingSetting;
  try {
    let view: unknown = await retentionRequest('PUT', '/api/v1/retention', { ...sent, by: nameNow() });
    // An answer that is not the view says nothing of what was saved: read it.
    if (!isView(view)) view = await retentionRequest('GET', '/api/v1/retention');
    if (!still()) return;
    keepName();
    if (!isView(view)) throw new Error(NOT_RETENTION);
    ret.view = view;
    ret.working = fromView(view);
    ret.dayTexts = {};
    const preset = view.presets.find((p) => p.key === view.setting.preset);
    ret.saved = savedAs(preset?.name ?? view.setting.preset);
    settingChanged();
  } catch (failure) {
    if (still()) ret.saveError = notSaved(failureText(failure));
  } finally {
    if (still()) ret.saving = false;
  }
}

// ---- Holds ----------------------------------------------------------------------

/** Reads the holds again, when a write's answer was not the hold. */
async function rereadHolds(still: () => boolean): Promise<void> {
  try {
    const list = holdList(await retentionRequest('GET', '/api/v1/retention/holds'));
    if (list && still()) ret.holds = list;
  } catch {
    // The list stays as it was; the write itself went through.
  }
}

export const PLACE_ORDER = ['from', 'to', 'reason', 'name'] as const;

export function placeProblems(from: string, to: string, reason: string, name: string): Problems {
  const p: Problems = {};
  const start = fromField(from);
  const end = fromField(to);
  if (start === null) p.from = PLACE.fromProblem;
  if (end === null) p.to = PLACE.toProblem;
  else if (start !== null && end <= start) p.to = PLACE.orderProblem;
  if (!reason.trim()) p.reason = PLACE.reasonProblem;
  if (!name.trim()) p.name = PLACE.nameProblem;
  return p;
}

/** The hold form's submit; answers the first field with a problem, or null. */
export async function placeHold(): Promise<string | null> {
  const f = ret.place;
  if (f.placing) return null;
  ret.status = '';
  f.problems = placeProblems(f.from, f.to, f.reason, nameNow());
  const first = PLACE_ORDER.find((k) => f.problems[k]);
  if (first) return first;
  const still = era.asked();
  f.placing = true;
  try {
    const answer = await retentionRequest('POST', '/api/v1/retention/holds', {
      reason: f.reason.trim(), by: nameNow(), from_ms: fromField(f.from), to_ms: fromField(f.to),
    });
    if (!still()) return null;
    keepName();
    if (isHold(answer)) ret.holds = [answer, ...ret.holds.filter((h) => h.id !== answer.id)];
    else await rereadHolds(still);
    const placed = isHold(answer) ? answer : null;
    f.reason = '';
    ret.status = placed && placed.recordings + placed.consents > 0
      ? PLACE.placed(coverWords(placed.recordings, placed.consents))
      : PLACE.placedEmpty;
  } catch (failure) {
    if (still()) f.problems = { form: PLACE.failed(failureText(failure)) };
  } finally {
    if (still()) f.placing = false;
  }
  return null;
}

const holdOf = (id: string | undefined) => ret.holds.find((h) => h.id === id) ?? null;

function replaceHold(answer: unknown, id: string, still: () => boolean): Promise<void> | void {
  if (isHold(answer) && answer.id === id) {
    ret.holds = ret.holds.map((h) => (h.id === id ? answer : h));
    return;
  }
  return rereadHolds(still);
}

export function openExtend(hold: Hold, now = Date.now()): void {
  ret.release = null;
  ret.extend = { id: hold.id, until: toField(extendProposal(hold, basis(), now)), reason: '', problems: {}, busy: false };
}

export function extendProblems(until: string, reason: string, name: string, current: number | null, now: number): Problems {
  const p: Problems = {};
  const date = fromField(until);
  if (date === null) p.until = EXTEND.dateProblem;
  else if (date <= now) p.until = EXTEND.futureProblem;
  else if (current !== null && date <= current) p.until = EXTEND.laterProblem(dateTime(current));
  if (!reason.trim()) p.reason = EXTEND.reasonProblem;
  if (!name.trim()) p.name = EXTEND.nameProblem;
  return p;
}

/** The extend dialog's submit; answers the first field with a problem, or null. */
export async function submitExtend(now = Date.now()): Promise<string | null> {
  const d = ret.extend;
  const hold = holdOf(d?.id);
  if (!d || !hold || d.busy) return null;
  d.problems = extendProblems(d.until, d.reason, nameNow(), keepUntil(hold, basis()), now);
  const first = ['until', 'reason', 'name'].find((k) => d.problems[k]);
  if (first) return first;
  const until = fromField(d.until)!;
  const still = era.asked();
  d.busy = true;
  try {
    const answer = await retentionRequest('POST', holdPath(hold.id, 'extend'), { until_ms: until, by: nameNow(), reason: d.reason.trim() });
    if (!still()) return null;
    keepName();
    await replaceHold(answer, hold.id, still);
    const date = isHold(answer) && typeof answer.extended_until_ms === 'number' ? answer.extended_until_ms : until;
    ret.status = EXTEND.done(dateTime(date));
    if (ret.extend === d) ret.extend = null;
  } catch (failure) {
    if (still() && ret.extend) ret.extend.problems = { form: EXTEND.failed(failureText(failure)) };
  } finally {
    if (still() && ret.extend) ret.extend.busy = false;
  }
  return null;
}

export function openRelease(hold: Hold): void {
  ret.extend = null;
  ret.release = { id: hold.id, reason: '', problems: {}, busy: false };
}

export function releaseProblems(reason: string, name: string): Problems {
  const p: Problems = {};
  if (!reason.trim()) p.reason = RELEASE.reasonProblem;
  if (!name.trim()) p.name = RELEASE.nameProblem;
  return p;
}

export async function submitRelease(): Promise<string | null> {
  const d = ret.release;
  const hold = holdOf(d?.id);
  if (!d || !hold || d.busy) return null;
  d.problems = releaseProblems(d.reason, nameNow());
  const first = ['reason', 'name'].find((k) => d.problems[k]);
  if (first) return first;
  const still = era.asked();
  d.busy = true;
  try {
    const answer = await retentionRequest('POST', holdPath(hold.id, 'release'), { by: nameNow(), reason: d.reason.trim() });
    if (!still()) return null;
    keepName();
    await replaceHold(answer, hold.id, still);
    ret.status = RELEASE.done;
    if (ret.release === d) ret.release = null;
  } catch (failure) {
    if (still() && ret.release) ret.release.problems = { form: RELEASE.failed(failureText(failure)) };
  } finally {
    if (still() && ret.release) ret.release.busy = false;
  }
  return null;
}

export const closeHoldDialog = () => {
  ret.extend = null;
  ret.release = null;
};

onStationReset('retention', () => {
  retentionLeft();
  Object.assign(ret, initialPage(), { name: '' });
});
