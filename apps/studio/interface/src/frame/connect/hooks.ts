// What the connection screens need from the studio frame around them: who
// this window runs as, whether it is preparing, the studio note, and the
// release of held keys before a station change. The frame hands these over
// when it starts (setFrameHooks); until then the screens get by without.
import type { SessionRecord } from '../../lib/records';

export type NoteTone = 'good' | 'warning' | 'serious' | 'plain';

export interface FrameHooks {
  /** The session record of this window, or null while none is known. Read reactively. */
  session(): SessionRecord | null;
  /** Whether this window is preparing. Read reactively. */
  preparing(): boolean;
  /** Lets go of every studio key held down, before the station changes. */
  releaseHeldKeys(): unknown;
  /** Shows the studio note. */
  notify(tone: NoteTone, title: string, message: string, durationMs?: number): void;
}

const defaults: FrameHooks = {
  session: () => null,
  preparing: () => false,
  releaseHeldKeys: () => undefined,
  notify: () => undefined,
};

export const frame: FrameHooks = { ...defaults };

export function setFrameHooks(given: Partial<FrameHooks>): void {
  Object.assign(frame, given);
}

/** Back to the defaults (tests). */
export function resetFrameHooks(): void {
  Object.assign(frame, defaults);
}

/** Reloads the document, which boots again on whatever station the host now holds. */
export const documentReload = {
  run: (): void => {
    location.reload();
  },
};
