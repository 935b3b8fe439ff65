// What the rule editor and dialog ask of the station: the live preview, and
// the saves of a rule, or of a weekly slot where the station keeps no rules.
import { StationError } from '../../lib/errors';
import type {
  PreviewAnswer, PreviewRequest, RuleSave, RuleSaveAnswer, Show, WeeklySlot,
} from '../../lib/records';
import { stationRequest } from '../../lib/request';

export type Outcome =
  | { kind: 'answer'; answer: PreviewAnswer }
  | { kind: 'refused'; message: string; field: string | null }
  | { kind: 'unreachable' };

/** Refusals that are the rule's fault: shown at their field, not as a lost station. */
const REFUSALS = [400, 409, 422];

export async function askPreview(request: PreviewRequest): Promise<Outcome> {
  try {
    const answer = await stationRequest<PreviewAnswer>('POST', '/api/v1/schedule/rule/preview', request);
    return { kind: 'answer', answer: answer ?? { dates: [] } };
  } catch (failure) {
    if (failure instanceof StationError && REFUSALS.includes(failure.status)) {
      return { kind: 'refused', message: failure.message, field: failure.field };
    }
    return { kind: 'unreachable' };
  }
}

/** Where a show's rule lives, or one of its series'. */
export interface RuleTarget {
  slug: string;
  series: number | null;
}

const base = (t: RuleTarget) =>
  `/api/v1/shows/${encodeURIComponent(t.slug)}${t.series !== null ? `/series/${t.series}` : ''}`;

export function saveRule(target: RuleTarget, body: RuleSave): Promise<RuleSaveAnswer | undefined> {
  return stationRequest<RuleSaveAnswer>('PUT', `${base(target)}/rule`, body);
}

/** On a station that keeps no rules: the show (or series) as read, with its slot set (null: none of its own). */
export async function saveSlot(target: RuleTarget, slot: WeeklySlot | null): Promise<void> {
  const read = await stationRequest<Record<string, unknown>>('GET', base(target));
  const record = (target.series === null ? read?.show : read?.series ?? read) as Partial<Show> | undefined;
  await stationRequest('PUT', base(target), { ...(record ?? {}), slot });
}
