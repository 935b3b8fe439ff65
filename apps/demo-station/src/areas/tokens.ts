// API tokens: named credentials that programs use instead of the station
// key, each held to its scopes and to its lifetime. A token's secret is
// answered once, when it is made; the station keeps only its hash and its
// first characters. No scope reaches staff, tokens, retention or settings.
import { createHash, randomBytes } from 'node:crypto';
import type { ApiToken, MadeToken, ScopeOffer } from '../../../studio/interface/src/lib/records.ts';
import { scopesProblem, tokenNameProblem } from '../../../studio/interface/src/settings/tokens/rules.ts';
import { api } from '../contract.ts';
import type { Area, Core } from '../core/area.ts';
import { Refusal, sendEmpty, sendJson, text } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { acceptOtherBearers, isAdmin, SIGN_INS, type SignInState, type TokenHolder, type Who } from './sign-in.ts';

export interface TokenEntry extends ApiToken {
  /** SHA-256 of the secret, in hex. */
  hash: string;
}

export interface TokensState {
  api_tokens: TokenEntry[];
}

type State = TokensState & SignInState & CoreState;

const SECRET_PREFIX = 'qft_';
const PREFIX_LENGTH = 8;
const MAX_DAYS = 3650;
const DAY_MS = 86_400_000;

interface Scope extends ScopeOffer {
  /** The requests it allows: a method and a whole path, `{}` one segment. */
  allows: [method: string, path: string][];
}

const p = (path: string) => `${api}${path}`;

/** What a token may be given. */
export const SCOPES: Scope[] = [
  {
    name: 'studio:read', description: 'Read the studio’s live state: who is on air, the callers waiting, the carts sounding.',
    allows: [['GET', p('/studio')], ['GET', p('/studio/events')]],
  },
  {
    name: 'desk:command', description: 'Drive the desk: put people on and off air, mute them, Dump, end passes.',
    allows: [['POST', p('/desk/commands')], ['POST', p('/passes/end')], ['POST', p('/playout/mode')],
      ['POST', p('/playout/restart')], ['POST', p('/show/end')]],
  },
  { name: 'callers:screen', description: 'Screen callers: take them, send them to the desk, drop them.', allows: [['POST', p('/screener/commands')]] },
  { name: 'carts:read', description: 'Read the cart banks and what each cart is.', allows: [['GET', p('/carts')]] },
  { name: 'carts:fire', description: 'Fire and stop carts.', allows: [['POST', p('/carts/commands')]] },
  {
    name: 'schedule:read', description: 'Read the shows, their dates and the week.',
    allows: [['GET', p('/shows')], ['GET', p('/shows/{}')], ['GET', p('/shows/{}/series/{}')], ['GET', p('/schedule/week')],
      ['GET', p('/schedule/episodes')], ['GET', p('/playout/zone')]],
  },
];

/** A whole path with `{}` for one segment, as a pattern. */
const pathPattern = (path: string) =>
  new RegExp(`^${path.split('{}').map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('[^/]+')}$`);

function allows(scope: Scope, method: string, path: string): boolean {
  return scope.allows.some(([m, pattern]) => m === method && pathPattern(pattern).test(path));
}

const hashOf = (secret: string) => createHash('sha256').update(secret).digest('hex');

function publicToken(t: TokenEntry): ApiToken {
  const { hash: _hash, ...shown } = t;
  return shown;
}

function byWhom(who: Who): string {
  if (who.kind === 'staff') return who.account.name;
  if (who.kind === 'token') return who.name;
  return 'the station key';
}

/** A token's secret as a bearer credential: who holds it, within its scopes and its lifetime. */
function tokenHolder(core: Core<State>, secret: string, request: { method: string; path: string } | null): Who | null {
  const hash = hashOf(secret);
  const entry = core.store.state.api_tokens.find((t) => t.hash === hash);
  if (!entry) return null;
  const now = core.clock.now();
  if (entry.revoked_ms !== null) throw new Refusal(401, 'This token was revoked.');
  if (entry.expires_ms !== null && entry.expires_ms <= now) throw new Refusal(401, 'This token has run out.');
  if (request) {
    const scope = SCOPES.find((s) => entry.scopes.includes(s.name) && allows(s, request.method, request.path));
    if (!scope) throw new Refusal(403, `This token may not do that: it may ${entry.scopes.join(', ')}.`);
    entry.last_used_ms = now;
    core.store.changed();
  }
  const holder: TokenHolder = { kind: 'token', id: entry.id, name: entry.name, scopes: [...entry.scopes] };
  return holder;
}

function adminOnly(who: Who): void {
  if (!isAdmin(who)) throw new Refusal(403, 'Only an admin manages API tokens.');
}

export const tokensArea: Area<TokensState, SignInState & CoreState, Who> = {
  name: 'tokens',
  seed: () => ({ api_tokens: [] }),
  start(core) {
    acceptOtherBearers(core.store, (secret, request) => tokenHolder(core, secret, request));
  },
  api: [
    {
      method: 'GET', path: `${api}/tokens`,
      run(ctx, who) {
        adminOnly(who);
        const scopes: ScopeOffer[] = SCOPES.map(({ name, description }) => ({ name, description }));
        sendJson(ctx.res, 200, { tokens: ctx.store.state.api_tokens.map(publicToken), scopes });
      },
    },
    {
      method: 'POST', path: `${api}/tokens`,
      async run(ctx, who) {
        adminOnly(who);
        const body = await ctx.body();
        const name = text(body, 'name', 'a name for the token').trim();
        const nameProblem = tokenNameProblem(name);
        if (nameProblem) throw new Refusal(400, nameProblem, 'name');
        const scopes = body.scopes;
        if (!Array.isArray(scopes) || !scopes.every((s) => typeof s === 'string')) {
          throw new Refusal(400, 'scopes is a list of scope names.', 'scopes');
        }
        const scopeProblem = scopesProblem(scopes);
        if (scopeProblem) throw new Refusal(400, scopeProblem, 'scopes');
        const unknown = scopes.find((s) => !SCOPES.some((x) => x.name === s));
        if (unknown !== undefined) throw new Refusal(400, `There is no scope ${unknown}.`, 'scopes');
        const days = body.expires_in_days;
        if (days !== undefined && !(Number.isInteger(days) && (days as number) >= 1 && (days as number) <= MAX_DAYS)) {
          throw new Refusal(400, `A token lasts from 1 to ${MAX_DAYS} days, or forever without expires_in_days.`, 'expires_in_days');
        }
        const now = ctx.clock.now();
        const secret = SECRET_PREFIX + randomBytes(24).toString('base64url');
        const entry: TokenEntry = {
          id: ctx.store.nextId('tok'), name, prefix: secret.slice(0, PREFIX_LENGTH), hash: hashOf(secret),
          created_by: byWhom(who), created_ms: now, expires_ms: days === undefined ? null : now + (days as number) * DAY_MS,
          revoked_ms: null, last_used_ms: null, scopes: SCOPES.map((s) => s.name).filter((s) => scopes.includes(s)),
        };
        ctx.store.state.api_tokens.push(entry);
        ctx.store.changed();
        const made: MadeToken = { token: publicToken(entry), secret };
        sendJson(ctx.res, 201, made);
      },
    },
    {
      method: 'DELETE', path: `${api}/tokens/{id}`,
      run(ctx, who) {
        adminOnly(who);
        const entry = ctx.store.state.api_tokens.find((t) => t.id === ctx.params.id);
        if (!entry) throw new Refusal(404, 'There is no such token.');
        entry.revoked_ms ??= ctx.clock.now();
        // Streams opened with it end now.
        ctx.store.changed(SIGN_INS);
        sendEmpty(ctx.res);
      },
    },
  ],
};
