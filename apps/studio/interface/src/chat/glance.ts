// The desk glance's first line: how many reports and held messages wait.
import type { ChatStatus } from '../lib/records';
import { GLANCE } from './texts';

export function needsWords(status: Pick<ChatStatus, 'open_reports' | 'held_messages'> | null, screenerOpen: boolean) {
  const reports = status?.open_reports ?? 0;
  const held = status?.held_messages ?? 0;
  if (reports + held === 0) return null;
  const parts = [];
  if (reports) parts.push(`${reports} ${reports === 1 ? 'report' : 'reports'}`);
  if (held) parts.push(`${held} ${held === 1 ? 'held message' : 'held messages'}`);
  return {
    count: parts.join(', '),
    verb: reports + held === 1 ? 'needs' : 'need',
    ending: screenerOpen ? GLANCE.onScreener : GLANCE.showEverything,
  };
}
