// A show runs at a step, and each step switches parts of the studio on. The
// rules here are pure: the studio store feeds them its view and `showAll`.
import type { Step, StudioView } from './records';

export const STEPS: readonly Step[] = ['solo', 'guests', 'callers', 'full'];

export const STEP_LABELS: Record<Step, string> = {
  solo: 'Solo', guests: 'Guests', callers: 'Callers', full: 'Full',
};

/** The short words of each step in step lists. */
export const STEP_WORDS: Record<Step, string> = {
  solo: 'Just you',
  guests: 'You and guests you invite by link',
  callers: 'Guests, and listeners who call in',
  full: 'A screener on the phones, the picture, the next DJ',
};

/** The least step at which each feature is on. */
export const FEATURES = {
  'tab.screener': 'full',
  waiting: 'guests',
  invite: 'guests',
  'invite.dj': 'full',
  delay: 'callers',
  dump: 'callers',
  'screener-button': 'full',
  picture: 'full',
  handover: 'full',
  'talk-rule': 'guests',
  'talk-screener': 'full',
} as const satisfies Record<string, Step>;

export type Feature = keyof typeof FEATURES;

export const isStep = (x: unknown): x is Step => STEPS.includes(x as Step);

/** 1 for Solo up to 4 for Full. */
export const stepRank = (step: Step) => STEPS.indexOf(step) + 1;

export const stepAtLeast = (step: Step, least: Step) => stepRank(step) >= stepRank(least);

/**
 * The step the station holds the show at. A view without a known step (an
 * older station, or none yet) counts as Full: nothing is switched off.
 */
export function stepOfView(view: StudioView | null | undefined): Step {
  const step = view?.step?.step;
  return isStep(step) ? step : 'full';
}

/** What the window shows: everything while `showAll` is set. */
export const shownStep = (view: StudioView | null | undefined, showAll: boolean): Step =>
  showAll ? 'full' : stepOfView(view);

export const featureOn = (feature: Feature, step: Step) => stepAtLeast(step, FEATURES[feature]);

/** The features that tell the person, once, why a key did nothing. */
export type StepNoteFeature = 'dump' | 'drop' | 'take-caller' | 'screener-tab' | 'talk-screener' | 'handover' | 'picture';

/** The facts of an action that the step gate reads. */
export interface GatedAction {
  type: string;
  /** `tab`: which tab ("chat" opens the Screener tab). */
  tab?: string;
  /** `arm`: what the first press arms. */
  what?: string;
  /** Held keys: true on press, false on release. */
  held?: boolean;
}

/**
 * Whether the show's step refuses an action, and which step note explains
 * it. Showing a panel follows the shown step; acting follows the step in
 * force, so "Show everything" never switches a feature on.
 */
export function stepGate(action: GatedAction, view: StudioView | null, showAll: boolean): StepNoteFeature | null {
  const inForce = stepOfView(view);
  const shown = shownStep(view, showAll);
  const below = (least: Step) => !stepAtLeast(inForce, least);
  // Arming the first press of a two-press key is refused like the action itself.
  switch (action.type === 'arm' ? `arm:${action.what}` : action.type) {
    case 'tab':
      return (action.tab === 'screener' || action.tab === 'chat') && !featureOn('tab.screener', shown) ? 'screener-tab' : null;
    case 'dump':
    case 'arm:dump':
      return below('callers') ? 'dump' : null;
    case 'drop':
    case 'arm:drop': {
      // A caller already on air can always be dropped, whatever the step.
      const callerOnAir = !!view && (view.sources.some((s) => s.role === 'caller') || view.callers.some((c) => c.on_air));
      return below('callers') && !callerOnAir ? 'drop' : null;
    }
    case 'talk-seat':
      // Only the press: letting go of the key must always get through.
      return action.held !== false && below('full') ? 'talk-screener' : null;
    case 'handover':
      return below('full') ? 'handover' : null;
    case 'picture':
      return below('full') ? 'picture' : null;
    case 'take-caller':
      // At Full the screener sends the callers; below Callers the lines are closed.
      return shown !== 'callers' ? 'take-caller' : null;
    default:
      return null;
  }
}

const OFF_NOTES: Record<StepNoteFeature, [title: string, rest: string]> = {
  dump: ['Dump is off at {Step}', 'so there is nothing for Dump to do. It comes on at Callers.'],
  drop: ['Drop is off at {Step}', 'so there is no caller to drop. Call-in comes with Callers.'],
  'take-caller': ['Taking a caller is off at {Step}', 'so the lines are closed. Call-in comes with Callers.'],
  'screener-tab': ['The Screener tab is off at {Step}', 'so nobody is on the phones. The Screener tab comes with Full.'],
  'talk-screener': ['Talk to the screener is off at {Step}', "so the screener's seat is empty. It comes with Full."],
  handover: ['The handover is off at {Step}', 'so there is no next DJ to hand over to. It comes on at Full.'],
  picture: ['The picture is held on the slate at {Step}', 'so the slate holds the picture. Switching it comes with Full.'],
};

/**
 * The step note for a refused feature at the step in force, or null when
 * there is nothing to say: taking a caller at Callers or above is refused
 * because the screener sends them, which is no fault of the step.
 */
export function stepNote(feature: StepNoteFeature, inForce: Step): { title: string; message: string } | null {
  if (feature === 'take-caller' && stepAtLeast(inForce, 'callers')) return null;
  const label = STEP_LABELS[inForce];
  const [title, rest] = OFF_NOTES[feature];
  return { title: title.replace('{Step}', label), message: `This show runs at ${label}, ${rest}` };
}
