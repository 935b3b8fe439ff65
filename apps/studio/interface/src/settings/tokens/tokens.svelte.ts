// The API tokens section's state: the tokens and the scopes the station
// offers, the status line, the row being revoked, and the three dialogs.
// A new token's secret lives in the secret dialog's state alone, and only
// until that dialog closes.
import { stationNow } from '../../frame/studio.svelte';
import { onStationReset } from '../../lib/lifecycle';
import type { ApiToken, MadeToken, NewToken, ScopeOffer, TokensAnswer } from '../../lib/records';
import { stationRequest } from '../../lib/request';
import { refusalMessages, type Messages } from '../shared/form';
import { emptyRows, Era, loadInto, writeRow } from '../shared/rows.svelte';
import { scopesProblem, tokenNameProblem } from './rules';
import { ready, revoked } from './texts';

function initialList() {
  return {
    tokens: null as ApiToken[] | null,
    offered: [] as ScopeOffer[],
    ...emptyRows(),
  };
}

function initialMake() {
  return {
    open: false,
    name: '',
    scopes: [] as string[],
    /** Days, or null for never. */
    lasts: 365 as number | null,
    messages: {} as Messages,
    busy: false,
  };
}

function initialSecret() {
  return { open: false, name: '', secret: '', copied: false };
}

export const tokens = $state(initialList());
export const makeDialog = $state(initialMake());
export const secretDialog = $state(initialSecret());
export const revokeDialog = $state({ id: null as string | null });

const era = new Era();
let makeSeq = 0;

const isToken = (v: unknown): v is ApiToken => !!v && typeof v === 'object' && typeof (v as ApiToken).id === 'string';
const tokenPath = (id: string) => `/api/v1/tokens/${encodeURIComponent(id)}`;

export const tokenOf = (id: string | null) => tokens.tokens?.find((t) => t.id === id) ?? null;
export const rowBusy = (id: string) => tokens.busy.includes(id);

export function tokensShown(): Promise<void> {
  Object.assign(tokens, initialList());
  return loadTokens();
}

export function loadTokens(): Promise<void> {
  return loadInto(tokens, era.asked(), () => stationRequest<TokensAnswer>('GET', '/api/v1/tokens'), (answer) => {
    tokens.tokens = Array.isArray(answer?.tokens) ? answer.tokens.filter(isToken) : [];
    tokens.offered = Array.isArray(answer?.scopes) ? answer.scopes.filter((s) => typeof s?.name === 'string') : [];
  });
}

export function openMake(): void {
  if (!tokens.tokens) return;
  makeSeq++;
  Object.assign(makeDialog, initialMake(), { open: true });
}

export function closeMake(): void {
  makeSeq++;
  Object.assign(makeDialog, initialMake());
}

export function toggleScope(name: string, on: boolean): void {
  const others = makeDialog.scopes.filter((s) => s !== name);
  makeDialog.scopes = on ? [...others, name] : others;
}

/** The Make dialog's submit; answers the messages shown, none when the token was made. */
export async function submitMake(): Promise<Messages | null> {
  if (makeDialog.busy) return null;
  const checks: Messages = {};
  const name = tokenNameProblem(makeDialog.name);
  const scopes = scopesProblem(makeDialog.scopes);
  if (name) checks.name = name;
  if (scopes) checks.scopes = scopes;
  if (name || scopes) return (makeDialog.messages = checks);
  // The scopes in the order the station offers them.
  const chosen = tokens.offered.map((s) => s.name).filter((s) => makeDialog.scopes.includes(s));
  const body: NewToken = { name: makeDialog.name.trim(), scopes: chosen.length ? chosen : [...makeDialog.scopes] };
  if (makeDialog.lasts !== null) body.expires_in_days = makeDialog.lasts;
  const still = era.asked();
  const seq = makeSeq;
  makeDialog.busy = true;
  makeDialog.messages = {};
  try {
    const answer = await stationRequest<MadeToken>('POST', '/api/v1/tokens', body);
    if (!still()) return null;
    const token = isToken(answer?.token) ? answer.token : null;
    if (token && tokens.tokens) tokens.tokens.unshift(token);
    if (seq === makeSeq) closeMake();
    Object.assign(secretDialog, { open: true, name: token?.name ?? body.name, secret: String(answer?.secret ?? ''), copied: false });
    return null;
  } catch (failure) {
    const messages = refusalMessages(failure, ['name', 'scopes', 'expires_in_days'], ['name', 'scopes']);
    if (seq === makeSeq) makeDialog.messages = messages;
    return messages;
  } finally {
    if (seq === makeSeq) makeDialog.busy = false;
  }
}

/**
 * Copies the secret. Answers false when the page has no clipboard or it
 * refused; the box then takes the focus so it can be copied by hand.
 */
export async function copySecret(clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): Promise<boolean> {
  if (!secretDialog.open || !clipboard) return false;
  try {
    await clipboard.writeText(secretDialog.secret);
  } catch {
    return false;
  }
  secretDialog.copied = true;
  return true;
}

/** "I have copied it": the secret is forgotten. */
export function closeSecret(): void {
  if (!secretDialog.open) return;
  const name = secretDialog.name;
  Object.assign(secretDialog, initialSecret());
  tokens.status = ready(name);
}

export function openRevoke(token: ApiToken): void {
  revokeDialog.id = token.id;
}

export function closeRevoke(): void {
  revokeDialog.id = null;
}

/** Revokes the token the dialog names; the dialog closes, and a refusal shows under the row. */
export async function confirmRevoke(): Promise<boolean> {
  const token = tokenOf(revokeDialog.id);
  closeRevoke();
  if (!token || !(await writeRow(tokens, token.id, era.asked(), () => stationRequest('DELETE', tokenPath(token.id))))) return false;
  const row = tokenOf(token.id);
  if (row) row.revoked_ms = stationNow();
  tokens.status = revoked(token.name);
  return true;
}

onStationReset('tokens', () => {
  era.next();
  closeMake();
  Object.assign(secretDialog, initialSecret());
  closeRevoke();
  Object.assign(tokens, initialList());
});
