// Staff accounts as an admin manages them: the list, adding someone, a new
// role, turning an account off and on, a new password and the address for
// sign-in codes. Turning someone off and giving them a new password end
// their sign-ins, and with them their events streams.
import type { Role, StaffAccount } from '../../../studio/interface/src/lib/records.ts';
// The station holds accounts to the rules the program's forms check first.
import { emailProblem, passwordProblem } from '../../../studio/interface/src/frame/connect/checks.ts';
import { personNameProblem, usernameProblem } from '../../../studio/interface/src/settings/staff/rules.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendEmpty, sendJson, text } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { endSignInsOf, isAdmin, publicAccount, type AccountEntry, type SignInState, type Who } from './sign-in.ts';

type State = SignInState & CoreState;

const ROLES: Role[] = ['admin', 'producer', 'presenter', 'screener'];

function adminOnly(who: Who): void {
  if (!isAdmin(who)) throw new Refusal(403, 'Only an admin manages staff accounts.');
}

function accountAt(ctx: Ctx<State>): AccountEntry {
  const found = ctx.store.state.accounts.find((a) => a.id === ctx.params.id);
  if (!found) throw new Refusal(404, 'There is no such account.');
  return found;
}

const isOwn = (who: Who, account: AccountEntry) => who.kind === 'staff' && who.account.id === account.id;

function checked(problem: string | null, field: string, status = 400): void {
  if (problem) throw new Refusal(status, problem, field);
}

function answer(ctx: Ctx<State>, status: number, account: AccountEntry): void {
  const body: StaffAccount = publicAccount(account);
  sendJson(ctx.res, status, body);
}

async function addAccount(ctx: Ctx<State>): Promise<void> {
  const body = await ctx.body();
  const { state } = ctx.store;
  const name = text(body, 'name', 'their name').trim();
  const username = text(body, 'username', 'a username').trim();
  const password = text(body, 'password', 'a first password');
  checked(personNameProblem(name), 'name');
  checked(usernameProblem(username), 'username');
  if (!ROLES.includes(body.role as Role)) throw new Refusal(400, 'The role is admin, producer, presenter or screener.', 'role');
  if (state.accounts.some((a) => a.username.toLowerCase() === username.toLowerCase())) {
    throw new Refusal(409, 'That username is taken. Choose another.', 'username');
  }
  checked(passwordProblem(password, username), 'password', 422);
  const account: AccountEntry = {
    id: ctx.store.nextId('acc'), name, username, role: body.role as Role, disabled_ms: null, has_email: false,
    email: null, password,
  };
  state.accounts.push(account);
  ctx.store.changed();
  answer(ctx, 201, account);
}

async function changeAccount(ctx: Ctx<State>, who: Who): Promise<void> {
  const account = accountAt(ctx);
  const body = await ctx.body();
  const hasRole = body.role !== undefined;
  const hasDisabled = body.disabled !== undefined;
  if (hasRole === hasDisabled) throw new Refusal(400, 'Change either the role or whether the account is on.');
  if (isOwn(who, account)) throw new Refusal(409, 'Another admin changes your role or turns your account off.');
  if (hasRole) {
    if (!ROLES.includes(body.role as Role)) throw new Refusal(400, 'The role is admin, producer, presenter or screener.', 'role');
    account.role = body.role as Role;
    ctx.store.changed();
  } else {
    if (typeof body.disabled !== 'boolean') throw new Refusal(400, 'disabled is true or false.', 'disabled');
    if (body.disabled && account.disabled_ms === null) {
      account.disabled_ms = ctx.clock.now();
      endSignInsOf(ctx, account.id);
    } else if (!body.disabled) {
      account.disabled_ms = null;
      ctx.store.changed();
    }
  }
  answer(ctx, 200, account);
}

async function newPassword(ctx: Ctx<State>, who: Who): Promise<void> {
  const account = accountAt(ctx);
  const password = text(await ctx.body(), 'password', 'a new password');
  checked(passwordProblem(password, account.username), 'password', 422);
  account.password = password;
  // Their other sign-ins end; an admin setting their own keeps the one in use.
  endSignInsOf(ctx, account.id, who.kind === 'staff' ? who.key : undefined);
  sendEmpty(ctx.res);
}

async function signInAddress(ctx: Ctx<State>): Promise<void> {
  const account = accountAt(ctx);
  const { email } = await ctx.body();
  if (email === null) {
    account.email = null;
    account.has_email = false;
  } else {
    if (typeof email !== 'string') throw new Refusal(400, 'Give an address, or null to take it away.', 'email');
    checked(emailProblem(email), 'email');
    const address = email.trim().toLowerCase();
    if (ctx.store.state.accounts.some((a) => a !== account && a.email?.toLowerCase() === address)) {
      throw new Refusal(409, 'That address belongs to another account here. One address belongs to one account.', 'email');
    }
    account.email = address;
    account.has_email = true;
  }
  ctx.store.changed();
  answer(ctx, 200, account);
}

export const staffArea: Area<object, State, Who> = {
  name: 'staff',
  api: [
    {
      method: 'GET', path: `${api}/staff`,
      run(ctx, who) {
        adminOnly(who);
        sendJson(ctx.res, 200, { accounts: ctx.store.state.accounts.map(publicAccount) });
      },
    },
    { method: 'POST', path: `${api}/staff`, run: (ctx, who) => (adminOnly(who), addAccount(ctx)) },
    { method: 'PUT', path: `${api}/staff/{id}`, run: (ctx, who) => (adminOnly(who), changeAccount(ctx, who)) },
    { method: 'POST', path: `${api}/staff/{id}/password`, run: (ctx, who) => (adminOnly(who), newPassword(ctx, who)) },
    { method: 'PUT', path: `${api}/staff/{id}/email`, run: (ctx, who) => (adminOnly(who), signInAddress(ctx)) },
  ],
};
