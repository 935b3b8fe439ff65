// The rule dialog of a show or one of its series: the questions with their
// preview, "Before you save" with the change plan, the save, and the line
// that tells of someone else's change while it is open. One at a time.
import { account } from '../../frame/account.svelte';
import { stationNow, studio } from '../../frame/studio.svelte';
import { formProblem } from '../../lib/errors';
import { onStationReset } from '../../lib/lifecycle';
import type { Notice, Rule, RuleSaveAnswer, WeeklySlot, ZoneAnswer } from '../../lib/records';
import { stationJson } from '../../lib/request';
import { stationTakesChangeIds } from '../../lib/request-state';
import { hasAdminRights } from '../../lib/roles';
import { stationKeepsRules, stationVersion } from '../../lib/versions';
import { todayIn } from '../../lib/zone';
import { isDate } from './calendar';
import { fitsQuickChoice } from './choices';
import { formToRule, newForm, ruleToForm, type RuleForm } from './form';
import { RuleEditor } from './editor.svelte';
import { changeId, OwnChanges } from './own';
import { ruleToSlot, slotToRule } from './single';
import { saveRule, saveSlot } from './station';
import { moving, planListsEpisodes } from './words';

/** What the dialog is opened for. */
export interface RuleSubject {
  slug: string;
  /** The show's name. */
  name: string;
  /** A series of the show, or null for the show's own rule. */
  series: number | null;
  rule: Rule | null;
  /** On stations that keep no rules. */
  slot?: WeeklySlot | null;
  /** The show's next date (YYYY-MM-DD), when it has one. */
  nextOn?: string | null;
  /** Episodes aired, and since when, as far as the opener knows. */
  aired?: number;
  since?: string | null;
  /** Told the station's answer once saved. */
  onSaved?: (answer: RuleSaveAnswer | null) => void;
  /**
   * The reset form: a series goes back to the show's rule (given as `rule`).
   * It opens at "Before you save" with what that changes, and saves no rule
   * of the series' own.
   */
  reset?: boolean;
}

export type Stage = 'questions' | 'before' | 'saving';

export const DISCARD = {
  title: 'Discard these changes?',
  lead: 'Nothing has been saved.',
  discard: 'Discard the changes',
  keep: 'Keep editing',
} as const;

function initial() {
  return {
    subject: null as RuleSubject | null,
    editor: null as RuleEditor | null,
    stage: 'questions' as Stage,
    drafted: 'move' as 'move' | 'leave',
    /** The station's words on a refused save. */
    error: null as string | null,
    /** Someone else changed this show's rule while the dialog was open. */
    otherChange: null as string | null,
    asking: false,
    keepsRules: true,
    zone: { zone: '', set: true } as ZoneAnswer,
  };
}

export const ruleDialog = $state(initial());

/** This window's own rule saves, so their notices are told apart. */
export const ownChanges = new OwnChanges();

let opened = '';
const seenNotices = new Set<string>();

/** The station's zone, and whether someone has confirmed it. */
async function readZone(): Promise<ZoneAnswer> {
  try {
    const answer = await stationJson<ZoneAnswer>('GET', '/api/v1/playout/zone');
    if (typeof answer?.zone === 'string') return { zone: answer.zone, set: answer.set !== false };
  } catch {
    // The frame's zone stands in.
  }
  return { zone: studio.zone || 'UTC', set: true };
}

/** The form the dialog opens with: the rule's, its first date kept only when still to come. */
export function openingForm(subject: RuleSubject, today: string, keepsRules: boolean): RuleForm {
  const rule = subject.rule ?? (subject.slot ? slotToRule(subject.slot) : null);
  if (!rule) return newForm(today);
  const kept = isDate(rule.starts_on) && rule.starts_on >= today;
  const first = kept ? rule.starts_on : subject.nextOn && isDate(subject.nextOn) ? subject.nextOn : today;
  const form = ruleToForm(rule, fitsQuickChoice, { first });
  return keepsRules ? form : { ...form, mode: 'list' };
}

export async function openRuleDialog(subject: RuleSubject): Promise<void> {
  closeRuleDialog();
  ruleDialog.asking = true;
  if (studio.stationVersion === null) {
    const version = await stationVersion();
    if (version !== null) studio.stationVersion = version;
  }
  const zone = await readZone();
  const keepsRules = studio.stationVersion === null || stationKeepsRules(studio.stationVersion);
  const me = account.me;
  const today = todayIn(zone.zone, stationNow());
  // The reset form previews the show's rule as it stands, its first date and all.
  const form = subject.reset && subject.rule
    ? ruleToForm(subject.rule, fitsQuickChoice, { first: subject.rule.starts_on })
    : openingForm(subject, today, keepsRules);
  const editor = new RuleEditor(form, {
    show: subject.slug,
    series: subject.series,
    keepsRules,
    role: me?.kind === 'staff' ? me.role : null,
    zone: zone.zone,
    account: me ? (me.kind === 'station' ? 'station' : me.account?.id ?? null) : null,
    aired: subject.aired ?? 0,
  });
  opened = JSON.stringify(editor.form);
  seenNotices.clear();
  for (const n of studio.view?.notices ?? []) seenNotices.add(n.id);
  Object.assign(ruleDialog, initial(), { subject, editor, keepsRules, zone, asking: false });
  if (subject.reset) {
    ruleDialog.stage = 'before';
    // The plan of following the show's rule; a show without one has no dates to move to.
    if (subject.rule && keepsRules) editor.changed();
  }
}

export function closeRuleDialog(): void {
  ruleDialog.editor?.stop();
  Object.assign(ruleDialog, initial());
}

/** Whether the answers differ from those the dialog opened with. */
export const unsaved = () => !!ruleDialog.editor && JSON.stringify(ruleDialog.editor.form) !== opened;

export function mayChooseZone(): boolean {
  return hasAdminRights(account.me);
}

/** The plan of the latest preview, when it lists episodes: saving then asks first. */
export function asksFirst(): boolean {
  return ruleDialog.keepsRules && planListsEpisodes(ruleDialog.editor?.preview?.plan ?? null);
}

/** "Save" (or "Save…"): straight to the save, or to "Before you save". */
export function saveAsked(): void {
  const editor = ruleDialog.editor;
  if (!editor || editor.held || ruleDialog.stage !== 'questions') return;
  ruleDialog.error = null;
  if (asksFirst()) {
    ruleDialog.stage = 'before';
    return;
  }
  void save();
}

export function backToQuestions(): void {
  if (ruleDialog.stage === 'before') ruleDialog.stage = 'questions';
}

/** Saves the rule (or the slot), with drafted episodes moved or left as chosen. */
export async function save(): Promise<void> {
  const { editor, subject } = ruleDialog;
  if (!editor || !subject || ruleDialog.stage === 'saving') return;
  const rule = subject.reset ? null : formToRule(editor.form);
  const plan = editor.preview?.plan ?? null;
  const drafted = plan && moving(plan).length && ruleDialog.drafted === 'leave' ? 'leave' : 'move';
  const target = { slug: subject.slug, series: subject.series };
  ruleDialog.stage = 'saving';
  const id = ruleDialog.keepsRules && stationTakesChangeIds() ? changeId() : null;
  const record = ownChanges.record(subject.slug, subject.name, id);
  try {
    let answer: RuleSaveAnswer | null = null;
    if (ruleDialog.keepsRules) {
      answer = (await saveRule(target, { rule, drafted, ...(id ? { change: id } : {}) })) ?? null;
    } else {
      const slot = rule ? ruleToSlot(rule) : null;
      if (rule && !slot) throw 'This station keeps a weekly time only.';
      await saveSlot(target, slot);
    }
    subject.onSaved?.(answer);
    closeRuleDialog();
  } catch (failure) {
    ownChanges.drop(record);
    ruleDialog.error = formProblem(failure, []).message;
    ruleDialog.stage = subject.reset ? 'before' : 'questions';
  }
}

/** A rule change notice is about this show: by its subject, or the end of its title. */
const aboutShow = (n: Notice, s: RuleSubject) => n.subject === s.slug || n.title.endsWith(` changed when ${s.name} airs.`);

/** New notices of the studio view: someone else's change of this show's rule is told. */
export function takeNotices(notices: readonly Notice[] | undefined): void {
  const subject = ruleDialog.subject;
  if (!subject) return;
  for (const n of notices ?? []) {
    if (seenNotices.has(n.id)) continue;
    seenNotices.add(n.id);
    if (n.kind !== 'rule.changed' || ownChanges.claim(n)) continue;
    if (aboutShow(n, subject)) ruleDialog.otherChange = `${n.title} Saving puts this rule in its place.`;
  }
}

onStationReset('rule notice', () => {
  ownChanges.clear();
  seenNotices.clear();
  closeRuleDialog();
});
