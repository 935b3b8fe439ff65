// Who is asking: the station key, or a staff member's issued key. Also the
// sign-in requests that hand out those keys, and the session endpoints.
import { randomBytes, randomInt } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { SessionRecord, SignInAnswer, StaffAccount } from '../../studio/interface/src/lib/records.ts';
import type { Config, Ctx, Route } from './context.ts';
import { contract } from './contract.ts';
import { readJson, Refusal, sendEmpty, sendJson, text } from './http.ts';
import type { Model } from './model.ts';
import type { AccountEntry, IssuedKey } from './state.ts';

export type Who =
  | { kind: 'station' }
  | { kind: 'staff'; account: AccountEntry; key: IssuedKey };

const CODE_LIFE_MS = 10 * 60_000;
const WRONG_PASSWORD = 'That username and password do not match an account here.';
const WRONG_CODE = 'That code does not match, or has run out. Ask for a new one.';

export function bearer(req: IncomingMessage): string | null {
  const m = /^Bearer\s+(\S+)\s*$/i.exec(req.headers.authorization ?? '');
  return m ? m[1] : null;
}

/** Resolves a bearer credential, or refuses with 401 and the reason. */
export function identify(model: Model, config: Config, token: string | null): Who {
  if (!token) throw new Refusal(401, 'This station needs a key: sign in first.');
  if (token === config.stationKey) return { kind: 'station' };
  const key = model.state.keys.find((k) => k.token === token);
  if (!key) throw new Refusal(401, 'That key is not one this station knows. Sign in again.');
  if (key.revoked_ms !== null) throw new Refusal(401, 'This sign-in was ended. Sign in again.');
  if (model.now() >= key.expires_ms) throw new Refusal(401, 'This sign-in has run out. Sign in again.');
  const account = model.state.accounts.find((a) => a.id === key.account_id);
  if (!account) throw new Refusal(401, 'This account no longer exists.');
  if (account.disabled_ms !== null) throw new Refusal(401, 'This account has been turned off.');
  return { kind: 'staff', account, key };
}

export const isAdmin = (who: Who) => who.kind === 'station' || who.account.role === 'admin';
export const canRun = (who: Who) => isAdmin(who) || (who.kind === 'staff' && who.account.role === 'producer');

export function publicAccount(a: AccountEntry): StaffAccount {
  return { id: a.id, name: a.name, username: a.username, role: a.role, disabled_ms: a.disabled_ms, has_email: a.has_email };
}

export function sessionRecord(who: Who): SessionRecord {
  if (who.kind === 'station') return { kind: 'station', role: 'admin' };
  const { id, name, username } = who.account;
  return { kind: 'staff', role: who.account.role, account: { id, name, username }, preparing: who.key.preparing };
}

function findAccount(model: Model, username: string): AccountEntry | undefined {
  const u = username.trim().toLowerCase();
  return model.state.accounts.find((a) => a.username.toLowerCase() === u && a.disabled_ms === null);
}

function issue(ctx: Ctx, account: AccountEntry): void {
  const now = ctx.model.now();
  const key: IssuedKey = {
    token: contract.sign_in_key_prefix + randomBytes(24).toString('base64url'),
    account_id: account.id, issued_ms: now, expires_ms: now + ctx.config.sessionTtlMs,
    revoked_ms: null, preparing: false,
  };
  ctx.model.state.keys.push(key);
  ctx.model.changed(false);
  const answer: SignInAnswer = { token: key.token, account: publicAccount(account), expires_ms: key.expires_ms };
  sendJson(ctx.res, 201, answer);
}

/** The three sign-in requests: they carry the sign-in word, never a key. */
export async function signIn(ctx: Ctx, which: 'password' | 'code' | 'finish'): Promise<void> {
  if (bearer(ctx.req) !== contract.sign_in_word) {
    throw new Refusal(401, 'Sign-in requests carry the sign-in word, not a key.');
  }
  const body = await readJson(ctx.req);
  const { model } = ctx;
  const username = text(body, 'username', 'your username').trim();
  if (which === 'password') {
    const password = text(body, 'password', 'your password');
    const account = findAccount(model, username);
    if (!account || account.password !== password) throw new Refusal(401, WRONG_PASSWORD);
    return issue(ctx, account);
  }
  const email = text(body, 'email', 'your email address').trim().toLowerCase();
  const account = findAccount(model, username);
  const matches = !!account && account.email?.toLowerCase() === email;
  if (which === 'code') {
    // The answer is the same either way, so nobody learns which accounts exist.
    if (matches) mailCode(ctx, account!, email);
    return sendJson(ctx.res, 202, {});
  }
  const code = text(body, 'code', 'the code from the email').replace(/\s+/g, '');
  const now = model.now();
  const entry = model.state.codes.find((c) => !c.used && c.code === code && c.email === email
    && c.username === account?.username && now < c.expires_ms);
  if (!matches || !entry) throw new Refusal(401, WRONG_CODE);
  entry.used = true;
  issue(ctx, account!);
}

function mailCode(ctx: Ctx, account: AccountEntry, email: string): void {
  const { model } = ctx;
  const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
  const now = model.now();
  model.state.codes.push({ username: account.username, email, code, expires_ms: now + CODE_LIFE_MS, used: false });
  const mail = {
    id: model.state.outbox.length + 1, to: email, username: account.username,
    subject: `Your sign-in code for ${model.state.view.station}`,
    text: `Your code is ${code}. It works for ten minutes, once.`, code, sent_ms: now,
  };
  model.state.outbox.push(mail);
  model.changed(false);
  ctx.config.log(`mail to ${email}: sign-in code ${code}`);
}

function staffOnly(who: Who, what: string): Extract<Who, { kind: 'staff' }> {
  if (who.kind !== 'staff') throw new Refusal(409, `The station key has no ${what}: sign in with a staff account.`);
  return who;
}

function passwordProblem(password: string, username: string): string | null {
  const n = [...password].length;
  if (n === 0) return 'Enter a password.';
  if (n < 10) return 'A password is at least 10 characters. Any characters count; a few words work well.';
  if (n > 256) return 'A password is up to 256 characters.';
  if (password.toLowerCase() === username.trim().toLowerCase()) return 'The password cannot be the username.';
  return null;
}

export const sessionRoutes: Route[] = [
  { method: 'GET', path: /^\/sessions\/me$/, run: (ctx, who) => sendJson(ctx.res, 200, sessionRecord(who)) },
  {
    method: 'DELETE', path: /^\/sessions\/me$/,
    run(ctx, who) {
      const staff = staffOnly(who, 'sign-in to give back');
      staff.key.revoked_ms = ctx.model.now();
      ctx.model.changed(false);
      ctx.hub.prune();
      sendEmpty(ctx.res);
    },
  },
  {
    method: 'PUT', path: /^\/sessions\/me\/mode$/,
    async run(ctx, who) {
      const staff = staffOnly(who, 'window mode');
      const body = await readJson(ctx.req);
      if (typeof body.preparing !== 'boolean') throw new Refusal(400, 'Say whether the window is preparing.', 'preparing');
      staff.key.preparing = body.preparing;
      ctx.model.changed(false);
      sendJson(ctx.res, 200, sessionRecord(staff));
    },
  },
  {
    method: 'POST', path: /^\/sessions\/me\/password$/,
    async run(ctx, who) {
      const staff = staffOnly(who, 'password');
      const body = await readJson(ctx.req);
      const current = text(body, 'current', 'your current password');
      const next = text(body, 'new', 'a new password');
      // Not 401: a wrong current password must not end the sign-in in use.
      if (current !== staff.account.password) throw new Refusal(403, 'That is not your current password.', 'current');
      const problem = passwordProblem(next, staff.account.username);
      if (problem) throw new Refusal(422, problem, 'new');
      staff.account.password = next;
      const now = ctx.model.now();
      for (const k of ctx.model.state.keys) {
        if (k.account_id === staff.account.id && k !== staff.key && k.revoked_ms === null) k.revoked_ms = now;
      }
      ctx.model.changed(false);
      ctx.hub.prune();
      sendEmpty(ctx.res);
    },
  },
];
