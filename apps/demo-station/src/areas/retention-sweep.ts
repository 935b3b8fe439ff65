// The one sweep: which kept records a setting's periods have run out for,
// and which of those an open hold keeps. The preview asks it of a proposed
// setting and changes nothing; the sweeper asks it of the saved setting and
// deletes exactly what it answers, so the two never disagree.
import type { Hold, RetentionRow } from '../../../studio/interface/src/lib/records.ts';
import { DAY_MS } from '../../../studio/interface/src/settings/retention/rules.ts';

/** A programme recording and the broadcast it holds. */
export interface RecordingEntry {
  id: string;
  show: string;
  from_ms: number;
  to_ms: number;
}

/** A caller's consent record, tied to the call and the recording it was made in. */
export interface ConsentEntry {
  id: string;
  caller: string;
  call_at_ms: number;
  call_ended_ms: number;
  /** The recording of the call; null when the call was never recorded. */
  recording_id: string | null;
  /** When the recording of the call went: swept, or the end of an unrecorded call. Null while it exists. */
  recording_gone_ms: number | null;
}

/** A hold as the station keeps it: what it answers but the live counts. */
export type HoldEntry = Required<Omit<Hold, 'recordings' | 'consents'>>;

export interface Kept {
  recordings: RecordingEntry[];
  consents: ConsentEntry[];
  holds: HoldEntry[];
}

/** What one sweep deletes, and how many records it would have deleted but for a hold. */
export interface SweepPlan {
  recordings: string[];
  consents: string[];
  held: number;
  /** Released holds whose record has outlived the moderation records' period. */
  holds: string[];
}

/**
 * Whether an open hold keeps what happened between `from` and `to`. A hold
 * keeps by time only when it knows both ends of its broadcast.
 */
export function heldBy(holds: readonly HoldEntry[], from: number, to: number): boolean {
  return holds.some((h) => h.released_at_ms === null && h.from_ms !== null && h.to_ms !== null && h.from_ms <= to && h.to_ms >= from);
}

/** How many kept recordings and consent records a hold covers. */
export function covered(kept: Kept, hold: HoldEntry): { recordings: number; consents: number } {
  if (hold.from_ms === null || hold.to_ms === null) return { recordings: 0, consents: 0 };
  const open = [{ ...hold, released_at_ms: null }];
  return {
    recordings: kept.recordings.filter((r) => heldBy(open, r.from_ms, r.to_ms)).length,
    consents: kept.consents.filter((c) => heldBy(open, c.call_at_ms, c.call_ended_ms)).length,
  };
}

const rowOf = (rows: readonly RetentionRow[], kind: string) => rows.find((r) => r.kind === kind)?.period ?? null;

/** Whether a period counted from `since` has run out at `now`: `days` whole days, or at once. */
const ranOut = (since: number, days: number, now: number) => since + days * DAY_MS <= now;

/** What a sweep at `now` under these rows deletes. */
export function planSweep(kept: Kept, rows: readonly RetentionRow[], now: number): SweepPlan {
  const plan: SweepPlan = { recordings: [], consents: [], held: 0, holds: [] };
  const recordingsPeriod = rowOf(rows, 'programme_recordings');
  const gone = new Set<string>();
  for (const r of kept.recordings) {
    const due = recordingsPeriod?.keep === 'days' ? ranOut(r.to_ms, recordingsPeriod.days ?? 0, now)
      : recordingsPeriod?.keep === 'with_call' ? r.to_ms <= now : false;
    if (!due) continue;
    if (heldBy(kept.holds, r.from_ms, r.to_ms)) plan.held++;
    else {
      plan.recordings.push(r.id);
      gone.add(r.id);
    }
  }
  const consent = rowOf(rows, 'consent');
  for (const c of kept.consents) {
    const recordingGone = c.recording_gone_ms ?? (c.recording_id !== null && gone.has(c.recording_id) ? now : null);
    let due = false;
    switch (consent?.keep) {
      case 'days':
        due = ranOut(c.call_ended_ms, consent.days ?? 0, now);
        break;
      case 'with_call':
        due = c.call_ended_ms <= now;
        break;
      case 'after_recordings':
        due = recordingGone !== null && ranOut(recordingGone, consent.days ?? 0, now);
        break;
      case 'with_archive':
        due = recordingGone !== null && recordingGone <= now;
        break;
      default:
        due = false;
    }
    if (!due) continue;
    if (heldBy(kept.holds, c.call_at_ms, c.call_ended_ms)) plan.held++;
    else plan.consents.push(c.id);
  }
  const moderation = rowOf(rows, 'moderation_records');
  for (const h of kept.holds) {
    if (h.released_at_ms === null) continue;
    const due = moderation?.keep === 'days' ? ranOut(h.released_at_ms, moderation.days ?? 0, now)
      : moderation?.keep === 'with_call' ? true : false;
    if (due) plan.holds.push(h.id);
  }
  return plan;
}

/** Deletes what the plan names; a consent record whose recording went keeps the time it went. */
export function applySweep(kept: Kept, plan: SweepPlan, now: number): void {
  const recordings = new Set(plan.recordings);
  const consents = new Set(plan.consents);
  const holds = new Set(plan.holds);
  kept.recordings = kept.recordings.filter((r) => !recordings.has(r.id));
  kept.consents = kept.consents.filter((c) => !consents.has(c.id));
  for (const c of kept.consents) {
    if (c.recording_gone_ms === null && c.recording_id !== null && recordings.has(c.recording_id)) c.recording_gone_ms = now;
  }
  kept.holds = kept.holds.filter((h) => !holds.has(h.id));
}
