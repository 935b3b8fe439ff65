// A button held down by pointer or by Space/Enter (talkback): its press
// joins the keys' held list under `name`, and letting go sends the release.
import type { Action } from './actions';
import { holdPointer, letGoPointer } from './routing';

export function heldButton(name: string, press: Action): { down(e: PointerEvent | KeyboardEvent): void; up(): void } {
  let holding = false;
  return {
    down(e) {
      if (e instanceof KeyboardEvent && e.key !== ' ' && e.key !== 'Enter') return;
      if (holding) return;
      holding = true;
      void holdPointer(name, press);
    },
    up() {
      if (!holding) return;
      holding = false;
      void letGoPointer(name);
    },
  };
}
