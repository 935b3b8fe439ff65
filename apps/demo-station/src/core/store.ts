// The one store: the station's whole state as one plain JSON object. Each
// area owns some of its top-level members (its slice) and says how they
// begin; the store seeds them in the order the areas are registered, keeps
// the whole in the state file when there is one, and tells whoever listens
// what changed, by name ("studio", "sign-ins", "clock", "reset").
import { closeSync, fsyncSync, openSync, readFileSync, renameSync, rmSync, writeSync } from 'node:fs';

/** What the core itself keeps: the clock's offset, the id counter and the station's name. */
export interface CoreState {
  clock_offset_ms: number;
  counter: number;
  station_name: string;
}

/** The news sent on a reset: every part of the state is new. */
export const RESET = 'reset';

type Listener = (news: ReadonlySet<string>) => void;

export class Store<S = CoreState> {
  state: S;
  private listeners = new Set<Listener>();
  private saveFailing = false;

  constructor(
    private seed: (now: number) => S,
    readonly file: string | undefined,
    private log: (line: string) => void,
  ) {
    this.state = (file && loadState(file, seed(Date.now()))) || seed(Date.now());
    this.save();
  }

  /** Keeps a change; the names given say what changed to whoever listens. */
  changed(...news: string[]): void {
    this.save();
    if (news.length === 0) return;
    const set = new Set(news);
    for (const fn of this.listeners) fn(set);
  }

  listen(fn: Listener): void {
    this.listeners.add(fn);
  }

  /** Back to the seed, every slice at once. */
  reset(): void {
    this.state = this.seed(Date.now());
    this.changed(RESET);
  }

  nextId(prefix: string): string {
    const core = this.state as unknown as CoreState;
    return `${prefix}-${core.counter++}`;
  }

  /**
   * Writes the state file, when there is one. A failed write is logged and
   * the station goes on from memory: the old file stays whole.
   */
  save(): void {
    if (!this.file) return;
    try {
      saveState(this.file, this.state);
      if (this.saveFailing) this.log(`the state is saved to ${this.file} again`);
      this.saveFailing = false;
    } catch (e) {
      if (!this.saveFailing) this.log(`could not save the state to ${this.file}: ${(e as Error).message}`);
      this.saveFailing = true;
    }
  }
}

/**
 * The state kept in `path`, or null when there is no such file. Members the
 * file lacks (an area added since it was written) come from `seeded`.
 */
export function loadState<S>(path: string, seeded: S): S | null {
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch {
    return null;
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = null;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) {
    throw new Error(`${path} does not hold a demo station's state`);
  }
  return { ...seeded, ...parsed };
}

/**
 * Replaces the file whole: the state goes to a temporary file beside it,
 * reaches the disk, and is then moved over the old one, so a crash or a
 * failed write never leaves half a state. It holds passwords and keys, so
 * only its owner may read it.
 */
export function saveState(path: string, state: unknown): void {
  const tmp = `${path}.tmp`;
  let fd: number | null = null;
  try {
    fd = openSync(tmp, 'w', 0o600);
    writeSync(fd, JSON.stringify(state, null, 1));
    fsyncSync(fd);
    closeSync(fd);
    fd = null;
    renameSync(tmp, path);
  } catch (e) {
    if (fd !== null) closeSync(fd);
    try {
      rmSync(tmp, { force: true });
    } catch { /* the write's own failure is the one to report */ }
    throw e;
  }
}
