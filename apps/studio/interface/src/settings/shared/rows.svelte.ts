// What the sections with a table share: reading the list, with its load
// error, and a write on one row, busy meanwhile with its refusal under it.
// `still()` says an answer is still wanted (the station has not changed).
import { failureText } from '../../lib/errors';

/**
 * The station a section's answers belong to. A station change moves it on;
 * `asked()` taken before then says no to answers that come after.
 */
export class Era {
  private at = 0;

  next(): void {
    this.at++;
  }

  asked(): () => boolean {
    const at = this.at;
    return () => at === this.at;
  }
}

export interface Loaded {
  loading: boolean;
  loadError: string | null;
}

export interface Rows {
  /** Rows with a write in flight. */
  busy: string[];
  rowError: { id: string; message: string } | null;
}

/** A section's table before anything is read: not loading, no error, no status, no row busy. */
export function emptyRows(): Loaded & Rows & { status: string } {
  return { loading: false, loadError: null, status: '', busy: [], rowError: null };
}

/** Reads into the section: `take` gets the answer; a failure's words become the load error. */
export async function readInto<T>(state: Pick<Loaded, 'loadError'>, still: () => boolean, read: () => Promise<T>, take: (answer: T) => void): Promise<void> {
  try {
    const answer = await read();
    if (!still()) return;
    take(answer);
    state.loadError = null;
  } catch (failure) {
    if (still()) state.loadError = failureText(failure);
  }
}

/** A load the section shows as loading; one at a time. */
export async function loadInto<T>(state: Loaded, still: () => boolean, read: () => Promise<T>, take: (answer: T) => void): Promise<void> {
  if (state.loading) return;
  state.loading = true;
  state.loadError = null;
  try {
    await readInto(state, still, read, take);
  } finally {
    if (still()) state.loading = false;
  }
}

/** A write on one row; answers what the station answered, or null when it refused or the answer is no longer wanted. */
export async function writeRow<T>(rows: Rows, id: string, still: () => boolean, run: () => Promise<T>): Promise<{ answer: T } | null> {
  if (rows.busy.includes(id)) return null;
  rows.busy.push(id);
  rows.rowError = null;
  try {
    const answer = await run();
    return still() ? { answer } : null;
  } catch (failure) {
    if (still()) rows.rowError = { id, message: failureText(failure) };
    return null;
  } finally {
    if (still()) rows.busy = rows.busy.filter((x) => x !== id);
  }
}
