// The show setup's checks, its link splitting, and what a presenter's show
// record sends.
import type { Show, Step } from '../../lib/records';
import { slugOf } from './slugs';

export interface SetupForm {
  presenter: string;
  contact: string;
  show: string;
  links: string;
  commercial_music: boolean;
  step: Step;
}

export type SetupField = 'presenter' | 'contact' | 'show' | 'links' | 'form';
export type Messages = Partial<Record<SetupField, string>>;

/** The account's show when there is one, else a new show under the account's name. */
export function prefill(own: Show | null, accountName: string): SetupForm {
  if (!own) return { presenter: accountName, contact: '', show: '', links: '', commercial_music: false, step: 'solo' };
  return {
    presenter: own.presenter ?? '', contact: own.contact ?? '', show: own.name, links: (own.links ?? []).join('\n'),
    commercial_music: !!own.commercial_music, step: own.step,
  };
}

/** Links split at new lines, commas and semicolons, trimmed, empty ones dropped. */
export const splitLinks = (text: string) => text.split(/[\n,;]/).map((l) => l.trim()).filter(Boolean);

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

export function aboutProblems(f: Pick<SetupForm, 'presenter' | 'contact'>): Messages {
  const out: Messages = {};
  const presenter = f.presenter.trim();
  const contact = f.contact.trim();
  if (!presenter) out.presenter = 'Add the name you go by on air.';
  else if (presenter.length > 120) out.presenter = 'At most 120 characters.';
  else if (CONTROL.test(presenter)) out.presenter = 'One line, please.';
  if (contact.length > 200) out.contact = 'At most 200 characters.';
  else if (CONTROL.test(contact)) out.contact = 'One line, please.';
  return out;
}

export function showProblems(f: Pick<SetupForm, 'show' | 'links'>): Messages {
  const out: Messages = {};
  const name = f.show.trim();
  if (!name) out.show = 'Add your show\'s name.';
  else if (name.length > 160) out.show = 'At most 160 characters.';
  else if (!slugOf(name)) out.show = 'The name needs at least one letter or digit.';
  const links = splitLinks(f.links);
  if (links.length > 10) out.links = 'At most 10 links.';
  else {
    const bad = links.find((l) => l.length > 400 || /\s/.test(l));
    if (bad) out.links = `“${[...bad].slice(0, 40).join('')}” is not a link: one address per line, with no spaces.`;
  }
  return out;
}

/** Where a refused save goes back to: the part and the field. */
export function refusalPlace(field: string | null): { part: 1 | 2 | null; field: SetupField } {
  if (field === 'presenter' || field === 'contact') return { part: 1, field };
  if (field === 'name') return { part: 2, field: 'show' };
  if (field === 'links') return { part: 2, field: 'links' };
  return { part: null, field: 'form' };
}

/** The record a setup saves: the existing show's other fields kept, a new show's defaults. */
export function setupRecord(f: SetupForm, existing: Show | null, showCount: number, accountId: string): Record<string, unknown> {
  const kept = existing
    ? { description: existing.description, colour_slot: existing.colour_slot, layout: existing.layout, hosts: (existing as { hosts?: string[] }).hosts ?? [], tags: existing.tags, explicit: existing.explicit }
    : { description: '', colour_slot: (showCount % 12) + 1, layout: 'poster', hosts: [], tags: [], explicit: false };
  return {
    name: f.show.trim(), ...kept, presenter: f.presenter.trim(), contact: f.contact.trim(), links: splitLinks(f.links),
    commercial_music: f.commercial_music, presenter_account: accountId, step: f.step,
  };
}
