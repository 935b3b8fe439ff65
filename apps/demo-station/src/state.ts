// The station's whole state: one plain JSON object, so saving it is one write
// and a reset is one assignment.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import type {
  Cart, CartBank, SetupAnswer, Show, StaffAccount, StudioView, ZoneAnswer,
} from '../../studio/interface/src/lib/records.ts';

export interface AccountEntry extends StaffAccount {
  password: string;
  email: string | null;
}

/** A key handed out at sign-in. */
export interface IssuedKey {
  token: string;
  account_id: string;
  issued_ms: number;
  expires_ms: number;
  revoked_ms: number | null;
  preparing: boolean;
}

export interface CodeEntry {
  username: string;
  email: string;
  code: string;
  expires_ms: number;
  used: boolean;
}

/** A mail the station would have sent; the demo keeps it instead. */
export interface Mail {
  id: number;
  to: string;
  username: string;
  subject: string;
  text: string;
  code: string;
  sent_ms: number;
}

/** A show as kept; its next date is worked out when asked. */
export type ShowEntry = Omit<Show, 'next_on'>;

/** The view as kept: the clock and the per-session parts are added on the way out. */
export type StoredView = Omit<StudioView, 'now_ms'>;

export interface StationState {
  version: string;
  clock_offset_ms: number;
  zone: ZoneAnswer;
  setup: SetupAnswer;
  accounts: AccountEntry[];
  keys: IssuedKey[];
  codes: CodeEntry[];
  outbox: Mail[];
  view: StoredView;
  shows: ShowEntry[];
  carts: { version: number; loudness_lufs: number; banks: CartBank[]; carts: Cart[] };
  counter: number;
}

export function loadState(path: string): StationState | null {
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch {
    return null;
  }
  const parsed = JSON.parse(text) as StationState;
  if (!parsed || typeof parsed !== 'object' || !parsed.view || !Array.isArray(parsed.accounts)) {
    throw new Error(`${path} does not hold a demo station's state`);
  }
  return parsed;
}

/** Replaces the file whole, so a crash mid-write never leaves half a state. */
export function saveState(path: string, state: StationState): void {
  const tmp = `${path}.tmp`;
  writeFileSync(tmp, JSON.stringify(state, null, 1));
  renameSync(tmp, path);
}
