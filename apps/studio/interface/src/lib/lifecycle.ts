// The stop and reset lists: what a station change must end (streams,
// sockets) and what it must forget (stores, flags), so that nothing of the
// old station leaks into the new one. Modules register under a name.
import { station } from './station.svelte';
import { KEYS, removeKey } from './storage';

type Task = () => unknown;

const stops = new Map<string, Task>();
const resets = new Map<string, Task>();

/** Records a stop; the unregister function removes it only while it is still this one. */
export function onStationStop(name: string, stop: Task): () => void {
  stops.set(name, stop);
  return () => {
    if (stops.get(name) === stop) stops.delete(name);
  };
}

export function onStationReset(name: string, reset: Task): void {
  resets.set(name, reset);
}

function runAll(tasks: Map<string, Task>): void {
  for (const [name, task] of [...tasks]) {
    try {
      const result = task();
      // A failing task must not keep the others from running.
      if (result instanceof Promise) result.catch((e) => console.warn(`station change: ${name} failed`, e));
    } catch (e) {
      console.warn(`station change: ${name} failed`, e);
    }
  }
}

export function runStationStops(): void {
  runAll(stops);
}

export function runStationResets(): void {
  runAll(resets);
}

/**
 * The part of a station change that belongs to this window: end every live
 * link, refuse every further request, forget the old station's state. The
 * caller releases held keys before and runs the host command and the reload
 * after.
 */
export function leaveCurrentStation(): void {
  runStationStops();
  station.changing = true;
  runStationResets();
  removeKey(KEYS.prepareSettled, 'session');
}
