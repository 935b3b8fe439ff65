// What Your show says about the person's show, as text.
import type { Show, WeeklySlot } from '../../lib/records';
import { hhmm } from '../../lib/zone';
import { WEEKDAYS, YOUR_SHOW } from './texts';

/** "Fri, 20:00–21:30": an end past midnight wraps; without a length, the start alone. */
export function slotText(slot: WeeklySlot): string {
  const day = WEEKDAYS[slot.weekday - 1] ?? '';
  const start = hhmm(slot.start);
  return slot.minutes === null || slot.minutes === undefined ? `${day}, ${start}` : `${day}, ${start}–${hhmm(slot.start + slot.minutes)}`;
}

export interface Fact {
  label: string;
  lines: string[];
}

export function showFacts(show: Show): Fact[] {
  const when = show.rule_words?.sentence || (show.slot ? slotText(show.slot) : YOUR_SHOW.noDates);
  return [
    { label: YOUR_SHOW.show, lines: [show.name] },
    { label: YOUR_SHOW.onAirName, lines: [show.presenter || YOUR_SHOW.noPresenter] },
    { label: YOUR_SHOW.contact, lines: [show.contact ? YOUR_SHOW.contactThen(show.contact) : YOUR_SHOW.stationAlone] },
    { label: YOUR_SHOW.links, lines: show.links?.length ? show.links : [YOUR_SHOW.noLinks] },
    { label: YOUR_SHOW.when, lines: [when] },
    { label: YOUR_SHOW.music, lines: [show.commercial_music ? YOUR_SHOW.musicYes : YOUR_SHOW.musicNo] },
  ];
}
