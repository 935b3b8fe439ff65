// The words of the step control and its menu. Pure: given the step record,
// the view and the picked step, they say what the person reads.
import type { Step, StepRecord, StudioView } from '../lib/records';
import { STEP_LABELS, STEPS, stepAtLeast, stepRank } from '../lib/steps';

/** A piece of a line: plain text, or text in bold. */
export type Seg = string | { bold: string };
export type Line = Seg[];

export const lineText = (line: Line) => line.map((s) => (typeof s === 'string' ? s : s.bold)).join('');

export function stepButtonName(step: Step): string {
  return `Step: ${STEP_LABELS[step]}, ${stepRank(step)} of 4. Change the step`;
}

export function stepTooltip(record: StepRecord | null | undefined): string {
  const show = record?.show;
  if (!show) return 'No show has been on air yet: the studio shows everything';
  return record!.on_air ? `The step of ${show.name}` : `No show is on air: the step of ${show.name}, the show last on air`;
}

export function menuHeading(record: StepRecord | null | undefined): string {
  const show = record?.show;
  if (!show) return 'Step';
  return record!.on_air ? `Step for ${show.name}` : `Step from ${show.name}`;
}

/** HH:MM on the station's clock; our own zone when the station's is not known. */
export function clockTime(ms: number, zone: string): string {
  const options: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' };
  try {
    return new Intl.DateTimeFormat('en-GB', { ...options, timeZone: zone || undefined }).format(ms);
  } catch {
    return new Intl.DateTimeFormat('en-GB', options).format(ms);
  }
}

export function menuLead(record: StepRecord | null | undefined, inForce: Step, presenter: string | null, zone: string): Line {
  const show = record?.show;
  if (!record || !show) {
    return ['Steps belong to a show, and no show has been on air yet, so the studio shows everything and there is no step to change. Make a show and give it an episode on the ',
      { bold: 'Schedule' }, ' tab: a new show starts at Solo, and its step applies while it is on air.'];
  }
  const label = STEP_LABELS[inForce];
  if (!record.may_change) {
    return [
      record.on_air ? `On air now, at ${label}. ` : `No show is on air; the station keeps ${show.name}’s step, ${label}. `,
      presenter ? { bold: presenter } : 'The show’s presenter',
      ', a producer or an admin can change the step. You can look at the whole studio without changing anything.',
    ];
  }
  if (record.on_air) {
    return ['On air now. A step shows the parts of the studio this show uses and switches the rest off, so nothing can wait unseen.'];
  }
  const next = record.next;
  return [
    'No show is on air. The station keeps the step of the show last on air',
    ...(next ? [' until ', { bold: next.name }, ` starts at ${clockTime(next.start_ms, zone)}, which runs at ${STEP_LABELS[next.step] ?? next.step}`] : []),
    `. A change here changes ${show.name}.`,
  ];
}

export function lockReason(record: StepRecord | null | undefined, presenter: string | null): string {
  const show = record?.show;
  if (!show) return 'Locked until a show has been on air: make a show with an episode on the Schedule tab (⌃5), and its step can be changed here.';
  return `Locked: only ${presenter || 'the show’s presenter'}, a producer or an admin can change ${show.name}’s step.`;
}

/** Names as a list: commas, and "and" before the last. */
function listed(names: string[]): Line {
  const line: Line = [];
  names.forEach((name, i) => {
    if (i > 0) line.push(i === names.length - 1 ? ' and ' : ', ');
    line.push({ bold: name });
  });
  return line;
}

const UP: Record<Step, Line[]> = {
  solo: [],
  guests: [
    [{ bold: 'Invite someone…' }, ' appears on the desk, and a guest can join by link.'],
    ['The Not on air row and talkback appear.'],
  ],
  callers: [
    ['The call-in page opens: listeners can call from now.'],
    ['Callers wait in a new panel on the desk, and Dump comes on.'],
  ],
  full: [
    ['The Screener tab opens, and its seat can be taken.'],
    ['The picture can be switched, and the next DJ can be invited.'],
  ],
};

export interface Changes {
  heading: string;
  lines: Line[];
  closing: string;
  /** Some line names people: the block asks for care. */
  people: boolean;
}

/** What moving the show from one step to another changes, in the order the person should read it. */
export function stepChanges(from: Step, to: Step, view: StudioView | null, showName: string): Changes {
  const onAir = !!view?.step?.on_air;
  const lines: Line[] = [];
  let people = false;
  if (stepRank(to) > stepRank(from)) {
    for (const step of STEPS) {
      if (stepRank(step) > stepRank(from) && stepRank(step) <= stepRank(to)) lines.push(...UP[step]);
    }
    if (to === 'guests') lines.push(['Call-in stays closed. The screener’s seat, the picture and the handover stay off.']);
    if (to === 'callers') lines.push(['The screener’s seat, the picture and the handover stay off.']);
  } else {
    const leaving = (least: Step) => stepAtLeast(from, least) && !stepAtLeast(to, least);
    if (leaving('full')) {
      lines.push(['The Screener tab closes, and its seat cannot be taken. The picture is held on the slate, and the handover goes off.']);
    }
    if (leaving('callers')) {
      lines.push(['The call-in page says the lines are closed.']);
      const waiting = onAir ? (view?.callers ?? []).filter((c) => c.slot === null && !c.on_air && !c.cue) : [];
      if (waiting.length > 0) {
        const names = waiting.map((c) => c.name_on_air || c.name);
        lines.push([...listed(names), names.length === 1
          ? ' is waiting: they are told the lines have closed.'
          : ' are waiting: they are told the lines have closed.']);
        people = true;
      }
    }
    if (leaving('guests')) lines.push([{ bold: 'Invite someone…' }, ' and the Not on air row go: no guest can join by link.']);
    if (onAir && view) {
      const sources = view.sources;
      const stays = [
        ...(stepAtLeast(to, 'callers') ? [] : sources.filter((s) => s.role === 'caller')
          .map((s) => `${s.name} stays on strip ${s.slot} until you drop the call`)),
        ...(stepAtLeast(to, 'guests') ? [] : sources.filter((s) => s.role === 'guest')
          .map((s) => `${s.name} stays until you end their pass`)),
        ...(stepAtLeast(to, 'full') ? [] : sources.filter((s) => s.role === 'dj')
          .map((s) => `${s.name} stays until you end their pass`)),
      ];
      if (stays.length > 0) {
        lines.push([`${stays.join(', and ')}. Nobody new can join.`]);
        people = true;
      }
    }
    if (leaving('callers')) lines.push(['Dump goes off.']);
  }
  return {
    heading: `Moving to ${STEP_LABELS[to]}${onAir ? ', at once' : ''}:`,
    lines,
    closing: `Saved to ${showName}. Each show keeps its own step.`,
    people,
  };
}

/** The banner while everything is shown, around its "off at {Step}" tag. */
export function showAllWords(record: StepRecord | null | undefined, inForce: Step): { before: string; tag: string; after: string } {
  const label = STEP_LABELS[inForce];
  const show = record?.show;
  return {
    before: show ? ` ${show.name} still runs at ${label}, so the parts marked ` : ` The station is still at ${label}, so the parts marked `,
    tag: `off at ${label}`,
    after: ' stay switched off. To switch one on, move the show up a step.',
  };
}
