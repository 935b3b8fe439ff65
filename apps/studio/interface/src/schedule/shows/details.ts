// The show editor's Details as a form, and what a save sends.
import type { Show, Step } from '../../lib/records';

export interface DetailsForm {
  name: string;
  step: Step;
  colour_slot: number;
  layout: 'poster' | 'slate';
  hosts: string;
  /** The presenter's account id, or "" for a name only. */
  account: string;
  presenter: string;
  contact: string;
  links: string;
  commercial_music: boolean;
  description: string;
  tags: string;
  explicit: boolean;
}

export const NAME_MOST = 160;
export const PRESENTER_MOST = 120;
export const CONTACT_MOST = 200;

export function formOf(show: Show & { hosts?: string[] }, hosts: readonly string[] = show.hosts ?? []): DetailsForm {
  return {
    name: show.name, step: show.step, colour_slot: show.colour_slot, layout: show.layout,
    hosts: hosts.join(', '), account: show.presenter_account ?? '', presenter: show.presenter ?? '',
    contact: show.contact ?? '', links: (show.links ?? []).join('\n'), commercial_music: !!show.commercial_music,
    description: show.description ?? '', tags: (show.tags ?? []).join(', '), explicit: !!show.explicit,
  };
}

const byComma = (text: string) => text.split(',').map((x) => x.trim()).filter(Boolean);
const byLine = (text: string) => text.split('\n').map((x) => x.trim()).filter(Boolean);

/**
 * The body of "Save show": the fields, hosts and tags trimmed with empty
 * ones dropped; the rule (with its slot) on stations with rules, else the
 * slot alone; the step and the presenter's account only when changed (an
 * emptied account as null).
 */
export function saveBody(form: DetailsForm, read: Show, keepsRules: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = {
    name: form.name.trim(), description: form.description, colour_slot: form.colour_slot, layout: form.layout,
    hosts: byComma(form.hosts), tags: byComma(form.tags), explicit: form.explicit,
    presenter: form.presenter.trim(), contact: form.contact.trim(), links: byLine(form.links),
    commercial_music: form.commercial_music,
  };
  if (keepsRules) Object.assign(body, { rule: read.rule, slot: read.slot ?? null });
  else body.slot = read.slot ?? null;
  if (form.step !== read.step) body.step = form.step;
  if (form.account !== (read.presenter_account ?? '')) body.presenter_account = form.account || null;
  return body;
}

export const sameForm = (a: DetailsForm, b: DetailsForm) => JSON.stringify(a) === JSON.stringify(b);

/** The name checks of New show. */
export function nameProblem(name: string, slug: string): string | null {
  const t = name.trim();
  if (!t) return 'Give the show a name.';
  if (t.length > NAME_MOST) return 'At most 160 characters.';
  if (!slug) return 'The name needs at least one letter or digit.';
  return null;
}

/** The delete dialog's sentence of what goes with the show; counts null while they are read. */
export function deleteWords(series: number | null, drafted: number | null): string {
  const things = 'cart banks and cards';
  if (series === null || drafted === null) return `Its series, drafted episodes, ${things} go with it.`;
  if (series === 0) return `Its ${things} go with it.`;
  const goes = series === 1 ? 'goes' : 'go';
  if (drafted === 0) return `Its ${series} series ${goes} with it, and its ${things}.`;
  return `Its ${series} series and ${drafted} drafted ${drafted === 1 ? 'episode' : 'episodes'} go with it, and its ${things}.`;
}
