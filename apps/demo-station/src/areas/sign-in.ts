// Sign-in: who is asking (the station key, or a staff member's issued key),
// the three sign-in requests that hand out keys, the session endpoints, and
// the control requests that read the mailed codes and end sign-ins.
import { randomBytes, randomInt } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type {
  Role, SessionRecord, SignInAnswer, StaffAccount,
} from '../../../studio/interface/src/lib/records.ts';
// The station holds a new password to the rule the program's forms check first.
import { passwordProblem } from '../../../studio/interface/src/frame/connect/checks.ts';
import { api, contract } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendEmpty, sendJson, text } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { DEMO_PASSWORD } from '../seed.ts';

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

export interface SignInState {
  accounts: AccountEntry[];
  keys: IssuedKey[];
  codes: CodeEntry[];
  outbox: Mail[];
}

type State = SignInState & CoreState;

/** A program's API token, as the tokens area tells it: it may do what its scopes allow. */
export interface TokenHolder {
  kind: 'token';
  id: string;
  name: string;
  scopes: string[];
}

export type Who =
  | { kind: 'station' }
  | { kind: 'staff'; account: AccountEntry; key: IssuedKey }
  | TokenHolder;

/**
 * Tells a bearer credential that is not a sign-in's key: answers who holds
 * it, null when it is none of its own, or refuses. `request` is the method
 * and path being asked for; none when a stream already open is re-checked.
 */
export type OtherBearers = (token: string, request: { method: string; path: string } | null) => Who | null;

// Per station (its store), as a later area registers it.
const otherBearers = new WeakMap<object, OtherBearers>();

/** A later area (the API tokens) tells its own credentials apart here. */
export function acceptOtherBearers(store: object, tell: OtherBearers): void {
  otherBearers.set(store, tell);
}

/** The news sent when sign-ins end: their events streams close. */
export const SIGN_INS = 'sign-ins';

const CODE_LIFE_MS = 10 * 60_000;
const WRONG_PASSWORD = 'That username and password do not match an account here.';
const WRONG_CODE = 'That code does not match, or has run out. Ask for a new one.';

function account(id: string, username: string, name: string, role: Role): AccountEntry {
  return {
    id, username, name, role, disabled_ms: null, has_email: true,
    email: `${username}@demo-fm.test`, password: DEMO_PASSWORD,
  };
}

/** One account per role; the presenter is the one on air. */
export function demoAccounts(): AccountEntry[] {
  return [
    account('acc-ada', 'ada', 'Ada Fenwick', 'admin'),
    account('acc-rowan', 'rowan', 'Rowan Hale', 'producer'),
    account('acc-pat', 'pat', 'Pat Quill', 'presenter'),
    account('acc-sky', 'sky', 'Sky Morgan', 'screener'),
  ];
}

export function bearer(req: IncomingMessage): string | null {
  const m = /^Bearer\s+(\S+)\s*$/i.exec(req.headers.authorization ?? '');
  return m ? m[1] : null;
}

/**
 * Resolves a bearer credential, or refuses with 401 and the reason. With the
 * request at hand (`req` and `url`), a credential limited to some requests is
 * held to them.
 */
export function identify(
  ctx: Pick<Ctx<State>, 'store' | 'clock' | 'config'> & Partial<Pick<Ctx<State>, 'req' | 'url'>>, token: string | null,
): Who {
  const { state } = ctx.store;
  if (!token) throw new Refusal(401, 'This station needs a key: sign in first.');
  if (token === ctx.config.stationKey) return { kind: 'station' };
  const key = state.keys.find((k) => k.token === token);
  if (!key) {
    const request = ctx.req && ctx.url ? { method: ctx.req.method ?? 'GET', path: ctx.url.pathname } : null;
    const other = otherBearers.get(ctx.store)?.(token, request);
    if (other) return other;
    throw new Refusal(401, 'That key is not one this station knows. Sign in again.');
  }
  if (key.revoked_ms !== null) throw new Refusal(401, 'This sign-in was ended. Sign in again.');
  if (ctx.clock.now() >= key.expires_ms) throw new Refusal(401, 'This sign-in has run out. Sign in again.');
  const account = state.accounts.find((a) => a.id === key.account_id);
  if (!account) throw new Refusal(401, 'This account no longer exists.');
  if (account.disabled_ms !== null) throw new Refusal(401, 'This account has been turned off.');
  return { kind: 'staff', account, key };
}

// A token never has a person's rights: what it may do, its scopes said when it was let in.
export const isAdmin = (who: Who) => who.kind === 'station' || (who.kind === 'staff' && who.account.role === 'admin');
export const canRun = (who: Who) => isAdmin(who) || (who.kind === 'staff' && who.account.role === 'producer')
  || who.kind === 'token';

export function publicAccount(a: AccountEntry): StaffAccount {
  return { id: a.id, name: a.name, username: a.username, role: a.role, disabled_ms: a.disabled_ms, has_email: a.has_email };
}

export function sessionRecord(who: Who): SessionRecord {
  if (who.kind === 'token') throw new Refusal(403, 'An API token is not a sign-in: it has no session.');
  if (who.kind === 'station') return { kind: 'station', role: 'admin' };
  const { id, name, username } = who.account;
  return { kind: 'staff', role: who.account.role, account: { id, name, username }, preparing: who.key.preparing };
}

function findAccount(state: State, username: string): AccountEntry | undefined {
  const u = username.trim().toLowerCase();
  return state.accounts.find((a) => a.username.toLowerCase() === u && a.disabled_ms === null);
}

function issue(ctx: Ctx<State>, account: AccountEntry): void {
  const now = ctx.clock.now();
  const key: IssuedKey = {
    token: contract.sign_in_key_prefix + randomBytes(24).toString('base64url'),
    account_id: account.id, issued_ms: now, expires_ms: now + ctx.config.sessionTtlMs,
    revoked_ms: null, preparing: false,
  };
  ctx.store.state.keys.push(key);
  ctx.store.changed();
  const answer: SignInAnswer = { token: key.token, account: publicAccount(account), expires_ms: key.expires_ms };
  sendJson(ctx.res, 201, answer);
}

/** The three sign-in requests: they carry the sign-in word, never a key. */
async function signIn(ctx: Ctx<State>, which: 'password' | 'code' | 'finish'): Promise<void> {
  if (bearer(ctx.req) !== contract.sign_in_word) {
    throw new Refusal(401, 'Sign-in requests carry the sign-in word, not a key.');
  }
  const body = await ctx.body();
  const { state } = ctx.store;
  const username = text(body, 'username', 'your username').trim();
  if (which === 'password') {
    const password = text(body, 'password', 'your password');
    const account = findAccount(state, username);
    if (!account || account.password !== password) throw new Refusal(401, WRONG_PASSWORD);
    return issue(ctx, account);
  }
  const email = text(body, 'email', 'your email address').trim().toLowerCase();
  const account = findAccount(state, username);
  const matches = !!account && account.email?.toLowerCase() === email;
  if (which === 'code') {
    // The answer is the same either way, so nobody learns which accounts exist.
    if (matches) mailCode(ctx, account!, email);
    return sendJson(ctx.res, 202, {});
  }
  const code = text(body, 'code', 'the code from the email').replace(/\s+/g, '');
  const now = ctx.clock.now();
  const entry = state.codes.find((c) => !c.used && c.code === code && c.email === email
    && c.username === account?.username && now < c.expires_ms);
  if (!matches || !entry) throw new Refusal(401, WRONG_CODE);
  entry.used = true;
  issue(ctx, account!);
}

function mailCode(ctx: Ctx<State>, account: AccountEntry, email: string): void {
  const { state } = ctx.store;
  const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
  const now = ctx.clock.now();
  state.codes.push({ username: account.username, email, code, expires_ms: now + CODE_LIFE_MS, used: false });
  state.outbox.push({
    id: state.outbox.length + 1, to: email, username: account.username,
    subject: `Your sign-in code for ${state.station_name}`,
    text: `Your code is ${code}. It works for ten minutes, once.`, code, sent_ms: now,
  });
  ctx.store.changed();
  ctx.config.log(`mail to ${email}: sign-in code ${code}`);
}

function staffOnly(who: Who, what: string): Extract<Who, { kind: 'staff' }> {
  if (who.kind !== 'staff') throw new Refusal(409, `The station key has no ${what}: sign in with a staff account.`);
  return who;
}

/**
 * Ends every live sign-in of one account but `keep`; their events streams
 * close. Answers how many ended.
 */
export function endSignInsOf(ctx: Pick<Ctx<State>, 'store' | 'clock'>, accountId: string, keep?: IssuedKey): number {
  const now = ctx.clock.now();
  let ended = 0;
  for (const k of ctx.store.state.keys) {
    if (k.account_id !== accountId || k === keep || k.revoked_ms !== null) continue;
    k.revoked_ms = now;
    ended++;
  }
  ctx.store.changed(SIGN_INS);
  return ended;
}

/** Ends every live sign-in, or those of one username; answers how many ended. */
function endSignIns(ctx: Ctx<State>, username: unknown): number {
  if (username !== undefined && typeof username !== 'string') throw new Refusal(400, 'username is text.', 'username');
  const { state } = ctx.store;
  const wanted = typeof username === 'string' ? username.trim().toLowerCase() : null;
  const now = ctx.clock.now();
  let ended = 0;
  for (const key of state.keys) {
    if (key.revoked_ms !== null) continue;
    const owner = state.accounts.find((a) => a.id === key.account_id);
    if (wanted !== null && owner?.username.toLowerCase() !== wanted) continue;
    key.revoked_ms = now;
    ended++;
  }
  ctx.store.changed(SIGN_INS);
  return ended;
}

export const signInArea: Area<SignInState, CoreState, Who> = {
  name: 'sign-in',
  seed: () => ({ accounts: demoAccounts(), keys: [], codes: [], outbox: [] }),
  open: [
    { method: 'POST', path: `${api}/sessions`, run: (ctx) => signIn(ctx, 'password') },
    { method: 'POST', path: `${api}/sessions/code`, run: (ctx) => signIn(ctx, 'code') },
    { method: 'POST', path: `${api}/sessions/code/finish`, run: (ctx) => signIn(ctx, 'finish') },
  ],
  api: [
    { method: 'GET', path: `${api}/sessions/me`, run: (ctx, who) => sendJson(ctx.res, 200, sessionRecord(who)) },
    {
      method: 'DELETE', path: `${api}/sessions/me`,
      run(ctx, who) {
        staffOnly(who, 'sign-in to give back').key.revoked_ms = ctx.clock.now();
        ctx.store.changed(SIGN_INS);
        sendEmpty(ctx.res);
      },
    },
    {
      method: 'PUT', path: `${api}/sessions/me/mode`,
      async run(ctx, who) {
        const staff = staffOnly(who, 'window mode');
        const body = await ctx.body();
        if (typeof body.preparing !== 'boolean') throw new Refusal(400, 'Say whether the window is preparing.', 'preparing');
        staff.key.preparing = body.preparing;
        ctx.store.changed();
        sendJson(ctx.res, 200, sessionRecord(staff));
      },
    },
    {
      method: 'POST', path: `${api}/sessions/me/password`,
      async run(ctx, who) {
        const staff = staffOnly(who, 'password');
        const body = await ctx.body();
        const current = text(body, 'current', 'your current password');
        const next = text(body, 'new', 'a new password');
        // Not 401: a wrong current password must not end the sign-in in use.
        if (current !== staff.account.password) throw new Refusal(403, 'That is not your current password.', 'current');
        const problem = passwordProblem(next, staff.account.username);
        if (problem) throw new Refusal(422, problem, 'new');
        staff.account.password = next;
        endSignInsOf(ctx, staff.account.id, staff.key);
        sendEmpty(ctx.res);
      },
    },
  ],
  controls: [
    { method: 'GET', path: '/__demo/outbox', run: (ctx) => sendJson(ctx.res, 200, { mails: ctx.store.state.outbox }) },
    {
      method: 'POST', path: '/__demo/sign-ins/end',
      async run(ctx) {
        sendJson(ctx.res, 200, { ended: endSignIns(ctx, (await ctx.body()).username) });
      },
    },
  ],
};
