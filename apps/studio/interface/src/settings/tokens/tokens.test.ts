import { beforeEach, describe, expect, it } from 'vitest';
import { runStationResets } from '../../lib/lifecycle';
import type { ApiToken } from '../../lib/records';
import { control, statusWith, withStation } from '../shared/test-station';
import { SCOPES_NONE, scopesProblem, TOKEN_NAME_EMPTY, TOKEN_NAME_LONG, tokenNameProblem } from './rules';
import { scopeGroups, sortTokens, tokenStatus } from './status';
import { CHIPS, endLine } from './texts';
import {
  closeSecret, confirmRevoke, copySecret, makeDialog, openMake, openRevoke, secretDialog, submitMake, tokens, tokensShown,
} from './tokens.svelte';

const NOW = Date.UTC(2026, 2, 3, 12);
const token = (id: string, created: number, extra: Partial<ApiToken> = {}): ApiToken => ({
  id, name: id, prefix: 'qft_abcd', created_by: 'Ada Fenwick', created_ms: created, expires_ms: null, revoked_ms: null,
  last_used_ms: null, scopes: ['studio:read'], ...extra,
});

describe('a token’s rules and status', () => {
  it.each<[string, string, string | null]>([
    ['a name', ' Station website ', null],
    ['no name', '  ', TOKEN_NAME_EMPTY],
    ['80 characters', 'x'.repeat(80), null],
    ['81 characters', 'x'.repeat(81), TOKEN_NAME_LONG],
    ['41 astral letters, 82 units', '𝒜'.repeat(41), TOKEN_NAME_LONG],
  ])('name: %s', (_what, typed, problem) => expect(tokenNameProblem(typed)).toBe(problem));

  it('needs a scope', () => {
    expect(scopesProblem([])).toBe(SCOPES_NONE);
    expect(scopesProblem(['carts:read'])).toBeNull();
  });

  it.each<[string, Partial<ApiToken>, string, string]>([
    ['never ends', {}, 'active', 'Never expires'],
    ['ends later', { expires_ms: NOW + 1 }, 'active', 'Expires 3 Mar 2026'],
    ['ends now', { expires_ms: NOW }, 'expired', 'Expired 3 Mar 2026'],
    ['ended', { expires_ms: NOW - 86_400_000 }, 'expired', 'Expired 2 Mar 2026'],
    ['revoked before it ended', { expires_ms: NOW - 1, revoked_ms: NOW - 2 * 86_400_000 }, 'revoked', 'Revoked 1 Mar 2026'],
  ])('a token that %s', (_what, extra, status, line) => {
    const t = token('t', 0, extra);
    const s = tokenStatus(t, NOW);
    expect(s).toBe(status);
    expect(endLine(s, (ms) => new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' }).format(ms),
      t.expires_ms, t.revoked_ms)).toBe(line);
  });

  it('chips each status', () => {
    expect([CHIPS.active.word, CHIPS.expired.word, CHIPS.revoked.word]).toEqual(['Working', 'Expired', 'Revoked']);
  });

  it('lists active, expired, revoked, the newest first in each', () => {
    const list = [
      token('old-active', 1), token('revoked', 9, { revoked_ms: 10 }), token('new-active', 5),
      token('expired', 8, { expires_ms: NOW }), token('old-revoked', 2, { revoked_ms: 3 }),
    ];
    expect(sortTokens(list, NOW).map((t) => t.id)).toEqual(['new-active', 'old-active', 'expired', 'revoked', 'old-revoked']);
  });

  it('groups the offered scopes by the text before ":"', () => {
    const groups = scopeGroups([
      { name: 'desk:command', description: 'Drive.' }, { name: 'carts:read', description: 'Read.' }, { name: 'carts:fire', description: 'Fire.' },
    ]);
    expect(groups.map((g) => [g.group, g.scopes.map((s) => s.action)])).toEqual([['desk', ['command']], ['carts', ['read', 'fire']]]);
  });
});

describe('the API tokens section against the demo station', () => {
  const at = withStation();
  let station: typeof at.station;
  beforeEach(async () => {
    station = at.station;
    await tokensShown();
  });

  async function make(name: string, scopes: string[], lasts: number | null): Promise<string> {
    openMake();
    Object.assign(makeDialog, { name, scopes, lasts });
    expect(await submitMake()).toBeNull();
    return secretDialog.secret;
  }

  it('checks the name, then the scopes, before anything is sent', async () => {
    openMake();
    expect(makeDialog.lasts).toBe(365);
    expect(await submitMake()).toEqual({ name: TOKEN_NAME_EMPTY, scopes: SCOPES_NONE });
    makeDialog.name = 'Stream deck';
    expect(await submitMake()).toEqual({ scopes: SCOPES_NONE });
    expect(station.state.api_tokens).toEqual([]);
  });

  it('makes a token whose secret works only within its scopes, shown once and then forgotten', async () => {
    const secret = await make(' Station website ', ['schedule:read'], null);
    expect(makeDialog.open).toBe(false);
    expect(secretDialog).toMatchObject({ open: true, name: 'Station website' });
    // "Never" sends no lifetime, so the token never ends.
    expect(station.state.api_tokens[0]).toMatchObject({ name: 'Station website', expires_ms: null, prefix: secret.slice(0, 8) });
    expect(JSON.stringify(station.state)).not.toContain(secret);
    expect(tokens.tokens?.[0]).toMatchObject({ name: 'Station website', last_used_ms: null });

    expect(await statusWith(station, secret, 'GET', '/api/v1/shows')).toBe(200);
    for (const path of ['/api/v1/carts', '/api/v1/staff', '/api/v1/tokens', '/api/v1/playout/settings', '/api/v1/rtmp']) {
      expect(await statusWith(station, secret, 'GET', path), path).toBe(403);
    }
    expect(station.state.api_tokens[0].last_used_ms).toEqual(expect.any(Number));

    closeSecret();
    expect(secretDialog).toEqual({ open: false, name: '', secret: '', copied: false });
    expect(tokens.status).toBe('Station website is ready. Its secret is not kept anywhere you can read it again; make a new token if it is lost.');
    const stored = [at.page.local, at.page.session].flatMap((s) => Array.from({ length: s.length }, (_, i) => s.getItem(s.key(i)!)));
    expect(stored.join(' ')).not.toContain(secret);
  });

  it('sends the lifetime chosen, and a token runs out by the station’s clock', async () => {
    const secret = await make('Script', ['carts:read'], 30);
    const made = station.state.api_tokens[0];
    expect(made.expires_ms! - made.created_ms).toBe(30 * 86_400_000);
    expect(await statusWith(station, secret, 'GET', '/api/v1/carts')).toBe(200);
    await control(station, 'POST', '/clock', { advance_ms: 30 * 86_400_000 });
    expect(await statusWith(station, secret, 'GET', '/api/v1/carts')).toBe(401);
  });

  it('revokes a token: the row is marked at once, and the secret is refused', async () => {
    const secret = await make('Stream deck', ['desk:command', 'studio:read'], 90);
    closeSecret();
    openRevoke(tokens.tokens![0]);
    expect(await confirmRevoke()).toBe(true);
    expect(tokens.tokens![0].revoked_ms).toEqual(expect.any(Number));
    expect(tokens.status).toBe('Stream deck is revoked. Anything using it is refused from now on.');
    expect(await statusWith(station, secret, 'GET', '/api/v1/studio')).toBe(401);
  });

  it('counts a page without a clipboard, or one that refuses, as a refused copy', async () => {
    await make('Copy me', ['studio:read'], 30);
    expect(await copySecret(undefined)).toBe(false);
    expect(await copySecret({ writeText: () => Promise.reject(new DOMException('denied', 'NotAllowedError')) })).toBe(false);
    expect(secretDialog.copied).toBe(false);
    let copied = '';
    expect(await copySecret({ writeText: async (text) => void (copied = text) })).toBe(true);
    expect([secretDialog.copied, copied]).toEqual([true, secretDialog.secret]);
  });

  it('forgets the secret at a station change', async () => {
    await make('Gone', ['studio:read'], 30);
    runStationResets();
    expect(secretDialog.secret).toBe('');
  });
});
