// The presenter as the chat's private messages name them: the first word of
// the presenter's name, else the seat, else "the presenter".
import type { StudioView } from '../lib/records';
import { STUDIO } from './texts';

export function presenterWord(view: StudioView | null): string {
  const name = view?.seats?.presenter_name?.trim();
  if (name) return name.split(/\s+/)[0];
  return view?.seats?.presenter || STUDIO.thePresenter;
}
