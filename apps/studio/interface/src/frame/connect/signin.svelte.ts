// The sign-in form: by username and password, by an e-mailed code, or by the
// station key. Each way checks what it can here, asks the host, and on
// success goes on to the station (afterConnect).
import { failureText, formProblem } from '../../lib/errors';
import {
  stationCheck, stationCodeAsk, stationCodeFinish, stationLast, stationSave, stationSignIn,
} from '../../lib/host-commands';
import { KEYS, readKey, writeKey } from '../../lib/storage';
import { checkAddress, isPrivateLink } from './address';
import { checkCode, emailProblem } from './checks';
import { afterConnect, refreshList } from './switcher.svelte';

export type Mode = 'password' | 'key' | 'code';
export type Field = 'url' | 'username' | 'password' | 'email' | 'code' | 'key';

/** The order in which a failed check looks for the field to focus. */
export const FIELD_ORDER: Field[] = ['url', 'username', 'password', 'email', 'code', 'key'];

export const NO_STATION = 'No station answered at that address.';
export const KEY_REFUSED = 'The station refused that key.';

function initial() {
  return {
    url: '',
    username: '',
    password: '',
    email: '',
    code: '',
    key: '',
    mode: 'password' as Mode,
    /** A code was sent: the form asks for it. */
    asked: false,
    busy: false,
    /** Messages by field, and `form` for the form as a whole. */
    messages: {} as Partial<Record<Field | 'form', string>>,
    /** The field that should have the focus; `n` changes on every request, so the same field can be asked again. */
    focus: { field: null as Field | null, n: 0 },
  };
}

export const signIn = $state(initial());

/** Back to a fresh form (tests). */
export function resetSignIn(): void {
  Object.assign(signIn, initial());
}

// Each attempt has a number; a failure that arrives after the person moved
// on (changed mode) is not shown over what they are doing now.
let attempt = 0;

function focusOn(field: Field): void {
  signIn.focus = { field, n: signIn.focus.n + 1 };
}

/** Where focus goes when the form opens or changes mode. */
function focusStart(): void {
  if (signIn.mode === 'key') focusOn('key');
  else focusOn(signIn.url.trim() ? 'username' : 'url');
}

/** A fresh form. Outside adding, the address is the signed-out station's, when there is one. */
export async function openSignIn(adding: boolean): Promise<void> {
  Object.assign(signIn, initial());
  attempt++;
  void refreshList();
  if (!adding) {
    const last = await stationLast();
    if (last && signIn.url === '') signIn.url = last;
  }
  focusStart();
}

export function setMode(mode: Mode): void {
  attempt++;
  signIn.mode = mode;
  signIn.code = '';
  signIn.messages = {};
  signIn.asked = false;
  signIn.busy = false;
  focusStart();
}

/** Back from the code to the address form. */
export function useDifferentAddress(): void {
  attempt++;
  signIn.asked = false;
  signIn.code = '';
  signIn.messages = {};
  signIn.busy = false;
  focusOn('email');
}

function seenNotes(): string[] {
  try {
    const seen = JSON.parse(readKey(KEYS.tailscaleNoteSeen) ?? '[]');
    return Array.isArray(seen) ? seen.filter((s): s is string => typeof s === 'string') : [];
  } catch {
    return [];
  }
}

/** Whether the private-link note shows under the address field now. */
export function showPrivateLinkNote(): boolean {
  if (signIn.messages.url) return false;
  const check = checkAddress(signIn.url);
  return check.ok && isPrivateLink(check) && !seenNotes().includes(check.base);
}

/** After a successful sign-in or key save: the note has done its work for this address. */
function noteAddress(base: string): void {
  const check = checkAddress(base);
  if (!check.ok || !isPrivateLink(check)) return;
  const seen = seenNotes();
  if (!seen.includes(check.base)) writeKey(KEYS.tailscaleNoteSeen, JSON.stringify([...seen, check.base]));
}

/** Shows the check's messages; answers whether all passed. */
function passed(messages: Partial<Record<Field, string | null>>): boolean {
  const shown = Object.fromEntries(Object.entries(messages).filter(([, m]) => m)) as Partial<Record<Field, string>>;
  signIn.messages = shown;
  const first = FIELD_ORDER.find((f) => shown[f]);
  if (first) focusOn(first);
  return !first;
}

/** Shows a refusal over the given fields, unless the person has moved on since. */
function refused(mine: number, failure: unknown, fields: Field[]): void {
  if (mine !== attempt) return;
  const { field, message } = formProblem(failure, fields);
  signIn.messages = { [field ?? 'form']: message };
  if (field) focusOn(field as Field);
  signIn.busy = false;
}

function addressAndUser(): { base: string | null; messages: Partial<Record<Field, string | null>> } {
  const check = checkAddress(signIn.url);
  return {
    base: check.ok ? check.base : null,
    messages: {
      url: check.ok ? null : check.message,
      username: signIn.username.trim() ? null : 'Enter your username.',
    },
  };
}

async function submitPassword(): Promise<void> {
  const { base, messages } = addressAndUser();
  if (!passed({ ...messages, password: signIn.password ? null : 'Enter your password.' })) return;
  const mine = ++attempt;
  signIn.busy = true;
  try {
    const result = await stationSignIn(base!, signIn.username.trim(), signIn.password);
    noteAddress(base!);
    signIn.password = '';
    await afterConnect(result.station);
  } catch (failure) {
    refused(mine, failure, ['username', 'password']);
  }
}

async function submitKey(): Promise<void> {
  const check = checkAddress(signIn.url);
  const key = signIn.key.trim();
  if (!passed({ url: check.ok ? null : check.message, key: key ? null : 'Enter the station key.' }) || !check.ok) return;
  const mine = ++attempt;
  signIn.busy = true;
  let status: number;
  try {
    status = await stationCheck(check.base, key);
  } catch (failure) {
    refused(mine, typeof failure === 'string' ? failure : NO_STATION, []);
    return;
  }
  if (mine !== attempt) return;
  if (status === 401 || status === 403) {
    signIn.messages = { key: KEY_REFUSED };
    focusOn('key');
    signIn.busy = false;
    return;
  }
  if (!(status >= 200 && status <= 299)) {
    refused(mine, `The station answered ${status}.`, []);
    return;
  }
  try {
    const saved = await stationSave(check.base, key);
    noteAddress(check.base);
    signIn.key = '';
    await afterConnect(saved);
  } catch (failure) {
    refused(mine, `The key could not be kept on this computer: ${failureText(failure)}`, []);
  }
}

/** Asks the station to e-mail a code (also "Send another code"). */
export async function askForCode(): Promise<void> {
  if (signIn.busy) return;
  const { base, messages } = addressAndUser();
  if (!passed({ ...messages, email: emailProblem(signIn.email) })) return;
  const mine = ++attempt;
  signIn.busy = true;
  try {
    await stationCodeAsk(base!, signIn.username.trim(), signIn.email.trim());
  } catch (failure) {
    refused(mine, failure, ['email']);
    return;
  }
  if (mine !== attempt) return;
  signIn.asked = true;
  signIn.code = '';
  signIn.busy = false;
  focusOn('code');
}

async function submitCode(): Promise<void> {
  const checked = checkCode(signIn.code);
  if (!passed({ code: 'problem' in checked ? checked.problem : null }) || 'problem' in checked) return;
  const check = checkAddress(signIn.url);
  if (!check.ok) {
    // The address was checked when the code was asked for; it cannot have changed since.
    useDifferentAddress();
    return;
  }
  const mine = ++attempt;
  signIn.busy = true;
  try {
    const result = await stationCodeFinish(check.base, signIn.username.trim(), signIn.email.trim(), checked.code);
    noteAddress(check.base);
    signIn.code = '';
    await afterConnect(result.station);
  } catch (failure) {
    refused(mine, failure, ['code']);
  }
}

/** The form's submit, whatever the mode; ignored while a request is under way. */
export async function submitSignIn(): Promise<void> {
  if (signIn.busy) return;
  signIn.messages = {};
  if (signIn.mode === 'password') return submitPassword();
  if (signIn.mode === 'key') return submitKey();
  return signIn.asked ? submitCode() : askForCode();
}
