// Letting go of every key held down in this window (talkback and the like),
// before the window stops driving the desk or leaves the station.
import { studio } from './studio.svelte';

let releaseModel: () => Promise<void> | void = () => {};

/** The keyboard model says how its held keys are let go. */
export function setHeldKeyRelease(release: () => Promise<void> | void): void {
  releaseModel = release;
}

/** Sends the release of every held key and drops the armed first press. */
export async function releaseHeldKeys(): Promise<void> {
  try {
    await releaseModel();
  } finally {
    studio.armed = null;
  }
}
