// The staff section's state: the accounts as the station last told them,
// the row being changed, the status line, and the one dialog open with its
// fields. Rows change only from the answers of this section's own writes.
import { onStationReset } from '../../lib/lifecycle';
import type { AccountChange, EmailChange, NewAccount, Role, StaffAccount, StaffAnswer } from '../../lib/records';
import { stationRequest } from '../../lib/request';
import { refusalMessages, type Messages } from '../shared/form';
import { emptyRows, Era, loadInto, writeRow } from '../shared/rows.svelte';
import { passwordProblem, personNameProblem, staffEmailProblem, usernameProblem } from './checks';
import { suggestPassword, usernameFromName } from './suggest';
import { added, emailSet, emailTakenAway, passwordSet, roleChanged, turnedOff, turnedOn } from './texts';

export type StaffDialogKind = 'off' | 'password' | 'email' | 'add';

/** The Add dialog's fields in the order a failing one takes the focus. */
export const ADD_ORDER = ['name', 'username', 'password'] as const;

function initialList() {
  return {
    accounts: null as StaffAccount[] | null,
    ...emptyRows(),
  };
}

function initialDialog() {
  return {
    kind: null as StaffDialogKind | null,
    /** The account the dialog works on; none for Add. */
    id: null as string | null,
    name: '',
    username: '',
    role: 'producer' as Role,
    password: '',
    email: '',
    messages: {} as Messages,
    busy: false,
  };
}

export const staff = $state(initialList());
export const staffDialog = $state(initialDialog());

// Bumped on a station change: answers of the old station are dropped.
const era = new Era();
// Bumped whenever a dialog opens or closes: a late answer speaks only to its own.
let dialogSeq = 0;

const collator = new Intl.Collator('en-GB');
const accountPath = (id: string) => `/api/v1/staff/${encodeURIComponent(id)}`;

/** Accounts that are on first, then by name. */
export function sortAccounts(accounts: readonly StaffAccount[]): StaffAccount[] {
  return [...accounts].sort((a, b) =>
    Number(a.disabled_ms !== null) - Number(b.disabled_ms !== null) || collator.compare(a.name, b.name));
}

export function counts(accounts: readonly StaffAccount[]): { on: number; off: number } {
  const off = accounts.filter((a) => a.disabled_ms !== null).length;
  return { on: accounts.length - off, off };
}

const isAccount = (v: unknown): v is StaffAccount =>
  !!v && typeof v === 'object' && typeof (v as StaffAccount).id === 'string';

function takeRow(answer: unknown): void {
  if (!isAccount(answer) || !staff.accounts) return;
  const at = staff.accounts.findIndex((a) => a.id === answer.id);
  if (at >= 0) staff.accounts[at] = answer;
}

export const accountOf = (id: string | null) => staff.accounts?.find((a) => a.id === id) ?? null;
export const rowBusy = (id: string) => staff.busy.includes(id);

/** The section was shown: it reads the list afresh. */
export function staffShown(): Promise<void> {
  Object.assign(staff, initialList());
  return loadStaff();
}

export function loadStaff(): Promise<void> {
  return loadInto(staff, era.asked(), () => stationRequest<StaffAnswer>('GET', '/api/v1/staff'), (answer) => {
    staff.accounts = Array.isArray(answer?.accounts) ? answer.accounts.filter(isAccount) : [];
  });
}

/** A write on one row: busy meanwhile, its failure under the row. Answers whether it went through. */
async function rowWrite(account: StaffAccount, write: () => Promise<unknown>, said: (a: StaffAccount) => string): Promise<boolean> {
  const done = await writeRow(staff, account.id, era.asked(), write);
  if (!done) return false;
  takeRow(done.answer);
  staff.status = said(isAccount(done.answer) ? done.answer : account);
  return true;
}

function put(account: StaffAccount, change: AccountChange): Promise<StaffAccount | undefined> {
  return stationRequest<StaffAccount>('PUT', accountPath(account.id), change);
}

/** A new role from the row's selector: sent only when it differs; the selector shows the station's role until the answer. */
export function changeRole(account: StaffAccount, role: Role): Promise<boolean> {
  if (role === account.role) return Promise.resolve(false);
  return rowWrite(account, () => put(account, { role }), (a) => roleChanged(a.name, a.role));
}

export function turnOn(account: StaffAccount): Promise<boolean> {
  return rowWrite(account, () => put(account, { disabled: false }), (a) => turnedOn(a.name));
}

export function openDialog(kind: StaffDialogKind, account: StaffAccount | null = null): void {
  dialogSeq++;
  Object.assign(staffDialog, initialDialog(), { kind, id: account?.id ?? null });
}

/** Closes the dialog and forgets what was typed in it. */
export function closeDialog(): void {
  dialogSeq++;
  Object.assign(staffDialog, initialDialog());
}

/** Runs a dialog's request once: later submits are ignored while it is in flight. */
async function dialogWrite(fields: readonly string[], marked: readonly string[], write: () => Promise<void>): Promise<Messages | null> {
  if (staffDialog.busy) return null;
  const seq = dialogSeq;
  staffDialog.busy = true;
  staffDialog.messages = {};
  try {
    await write();
    if (seq === dialogSeq) closeDialog();
    return null;
  } catch (failure) {
    const messages = refusalMessages(failure, fields, marked);
    if (seq === dialogSeq) staffDialog.messages = messages;
    return messages;
  } finally {
    if (seq === dialogSeq) staffDialog.busy = false;
  }
}

/** The turn-off dialog's Turn off: the dialog closes; a refusal shows under the row. */
export async function confirmTurnOff(): Promise<void> {
  const account = accountOf(staffDialog.id);
  if (!account || staffDialog.busy) return;
  staffDialog.busy = true;
  const write = rowWrite(account, () => put(account, { disabled: true }), (a) => turnedOff(a.name));
  await write;
  closeDialog();
}

/** Fills the password field of the open dialog with a suggestion. */
export function suggestInto(): void {
  staffDialog.password = suggestPassword();
}

/** The new-password dialog's Set password; answers the messages shown, none when it went through. */
export function submitPassword(): Promise<Messages | null> {
  const account = accountOf(staffDialog.id);
  if (!account || staffDialog.busy) return Promise.resolve(null);
  const problem = passwordProblem(staffDialog.password, account.username);
  if (problem) return Promise.resolve((staffDialog.messages = { password: problem }));
  const password = staffDialog.password;
  return dialogWrite(['password'], ['password'], async () => {
    await stationRequest('POST', `${accountPath(account.id)}/password`, { password });
    staff.status = passwordSet(account.name);
  });
}

async function putEmail(account: StaffAccount, email: string | null, said: (name: string) => string): Promise<void> {
  const body: EmailChange = { email };
  const answer = await stationRequest<StaffAccount>('PUT', `${accountPath(account.id)}/email`, body);
  takeRow(answer);
  staff.status = said(isAccount(answer) ? answer.name : account.name);
}

export function submitEmail(): Promise<Messages | null> {
  const account = accountOf(staffDialog.id);
  if (!account || staffDialog.busy) return Promise.resolve(null);
  const problem = staffEmailProblem(staffDialog.email);
  if (problem) return Promise.resolve((staffDialog.messages = { email: problem }));
  const email = staffDialog.email.trim();
  return dialogWrite(['email'], ['email'], () => putEmail(account, email, emailSet));
}

/** "Take it away": null, whatever the field holds. */
export function takeEmailAway(): Promise<Messages | null> {
  const account = accountOf(staffDialog.id);
  if (!account || staffDialog.busy) return Promise.resolve(null);
  return dialogWrite(['email'], ['email'], () => putEmail(account, null, emailTakenAway));
}

/** Leaving the name field suggests a username while that is still empty. */
export function nameLeft(): void {
  if (staffDialog.username.trim() !== '') return;
  const suggested = usernameFromName(staffDialog.name);
  if (suggested) staffDialog.username = suggested;
}

export function submitAdd(): Promise<Messages | null> {
  if (staffDialog.busy) return Promise.resolve(null);
  const checks: Messages = {};
  const name = personNameProblem(staffDialog.name);
  const username = usernameProblem(staffDialog.username);
  const password = passwordProblem(staffDialog.password, staffDialog.username);
  if (name) checks.name = name;
  if (username) checks.username = username;
  if (password) checks.password = password;
  if (Object.keys(checks).length) return Promise.resolve((staffDialog.messages = checks));
  const body: NewAccount = {
    username: staffDialog.username.trim(), name: staffDialog.name.trim(), role: staffDialog.role, password: staffDialog.password,
  };
  const still = era.asked();
  return dialogWrite(['name', 'username', 'role', 'password'], ['name', 'username', 'role', 'password'], async () => {
    const answer = await stationRequest<StaffAccount>('POST', '/api/v1/staff', body);
    if (!still()) return;
    const account = isAccount(answer) ? answer : null;
    if (account && staff.accounts && !staff.accounts.some((a) => a.id === account.id)) staff.accounts.push(account);
    staff.status = added(account?.name ?? body.name, account?.username ?? body.username);
  });
}

onStationReset('staff', () => {
  era.next();
  closeDialog();
  Object.assign(staff, initialList());
});
