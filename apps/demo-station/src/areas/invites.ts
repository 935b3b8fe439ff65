// Invitations: a link into the studio's room for a guest, a presenter, the
// next show's DJ, or the person asking (their own microphone link). The link
// is the credential: its page says "Join the studio", and pressing it brings
// the person into the room (a guest or presenter on air, a DJ off air, one's
// own link as the window's own presenter tile) until it expires on the
// station's clock. The page stands in for the station's browser studio; it
// lives under /__demo/ since the program itself never asks for it.
import type { Invitation, InviteRole, Source } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import type { CallersState } from './callers.ts';
import type { DeskState } from './desk.ts';
import type { SignInState, Who } from './sign-in.ts';
import { STUDIO, type State as ViewState } from './studio-view.ts';

/** How long a link works. */
export const LINK_MS = 2 * 3_600_000;
const NAME_MOST = 120;
const ROLES: InviteRole[] = ['dj', 'guest', 'presenter'];
const STEP_RANK = { solo: 1, guests: 2, callers: 3, full: 4 } as const;
/** Strips a person joins on, the caller's strip last. */
const STRIPS = [1, 2, 3, 5, 4];

interface Invite {
  token: string;
  name: string;
  role: InviteRole;
  /** One's own link: the identity of the window's own presenter tile. */
  identity: string | null;
  expires_at_ms: number;
  used: boolean;
}

export interface InvitesState {
  invites: Invite[];
}

type State = InvitesState & CallersState & DeskState & ViewState & SignInState;
type InvitesCtx = Ctx<State>;

export const joinPath = (token: string) => `/__demo/join/${token}`;

function invite(ctx: InvitesCtx, who: Who, body: Record<string, unknown>): Invitation {
  const { state } = ctx.store;
  const now = ctx.clock.now();
  if (who.kind === 'token') throw new Refusal(403, 'An API token may not invite anyone to the room.');
  if (who.kind === 'staff' && who.account.role === 'screener') throw new Refusal(403, 'A screener may not invite anyone to the room.');
  const token = ctx.store.nextId('join');
  if (body.for_me === true) {
    if (who.kind !== 'staff') {
      throw new Refusal(409, 'The station key has no microphone of its own: sign in as yourself to make your own link.');
    }
    const entry: Invite = {
      token, name: who.account.name, role: 'presenter', used: false, expires_at_ms: now + LINK_MS,
      identity: `presenter-me-${who.account.id.replace(/-/g, '')}`,
    };
    state.invites.push(entry);
    return { link: joinPath(token), name: entry.name, role: 'presenter', expires_at_ms: entry.expires_at_ms };
  }
  const role = body.role;
  if (!ROLES.includes(role as InviteRole)) throw new Refusal(400, 'role is dj, guest or presenter.', 'role');
  if (typeof body.name !== 'string') throw new Refusal(400, 'Give their name as text.', 'name');
  const name = body.name.trim();
  if (name === '') throw new Refusal(422, 'Give their name: the desk shows it on their tile.', 'name');
  if ([...name].length > NAME_MOST) throw new Refusal(422, `Keep their name to ${NAME_MOST} characters.`, 'name');
  const step = state.view.step?.step ?? 'full';
  const least = role === 'dj' ? 'full' : 'guests';
  if (STEP_RANK[step] < STEP_RANK[least]) {
    const words = { solo: 'Solo', guests: 'Guests', callers: 'Callers', full: 'Full' };
    throw new Refusal(422, `${role === 'dj' ? 'An invitation for a DJ' : 'An invitation'} comes with ${words[least]}; this show runs at ${words[step]}.`, 'role');
  }
  const entry: Invite = { token, name, role: role as InviteRole, identity: null, used: false, expires_at_ms: now + LINK_MS };
  state.invites.push(entry);
  return { link: joinPath(token), name, role: entry.role, expires_at_ms: entry.expires_at_ms };
}

const escapeHtml = (text: string) => text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function page(ctx: InvitesCtx, status: number, title: string, body: string): void {
  const html = `<!doctype html><html lang="en-GB"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head>`
    + `<body><main><h1>${escapeHtml(title)}</h1>${body}</main></body></html>`;
  ctx.res.writeHead(status, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store', 'content-length': String(Buffer.byteLength(html)) });
  ctx.res.end(html);
}

function live(ctx: InvitesCtx, token: string): Invite | null {
  const entry = ctx.store.state.invites.find((i) => i.token === token);
  if (!entry || ctx.clock.now() >= entry.expires_at_ms) {
    page(ctx, 410, 'This link no longer works', '<p>Ask the studio for a new one.</p>');
    return null;
  }
  return entry;
}

/** Brings the person into the room, on the first free strip. */
function join(ctx: InvitesCtx, entry: Invite): Source {
  const { view } = ctx.store.state;
  const identity = entry.identity ?? `${entry.role}-${entry.token}`;
  const was = view.sources.find((s) => s.identity === identity);
  if (was) return was;
  const taken = new Set(view.sources.map((s) => s.slot));
  const slot = STRIPS.find((n) => !taken.has(n));
  if (slot === undefined) throw new Refusal(409, 'Every strip of the desk is taken.');
  const source: Source = {
    identity, name: entry.name, role: entry.role, slot, on_air: entry.role !== 'dj', mute: false, cue: false,
    present: true, away_ms: 0, linked: true, lufs: -21, lufs_peak: -15, source: null, caller: null,
  };
  view.sources = [...view.sources, source];
  if (entry.identity && !view.seats.presenter) Object.assign(view.seats, { presenter: identity, presenter_name: entry.name });
  entry.used = true;
  ctx.store.changed(STUDIO);
  return source;
}

export const invitesArea: Area<InvitesState, CallersState & DeskState & ViewState & SignInState, Who> = {
  name: 'invites',
  seed: () => ({ invites: [] }),
  api: [
    {
      method: 'POST', path: `${api}/invites`,
      run: async (ctx, who) => sendJson(ctx.res, 201, invite(ctx as InvitesCtx, who, await ctx.body())),
    },
  ],
  controls: [
    {
      method: 'GET', path: '/__demo/join/{token}',
      run(ctx) {
        const entry = live(ctx as InvitesCtx, ctx.params.token);
        if (!entry) return;
        page(ctx as InvitesCtx, 200, `Join the studio as ${entry.name}`,
          `<form method="post"><p>Your microphone and camera stay with this tab.</p><button type="submit">Join the studio</button></form>`);
      },
    },
    {
      method: 'POST', path: '/__demo/join/{token}',
      run(ctx) {
        const entry = live(ctx as InvitesCtx, ctx.params.token);
        if (!entry) return;
        const source = join(ctx as InvitesCtx, entry);
        page(ctx as InvitesCtx, 200, 'You are in the studio',
          `<p data-joined="${escapeHtml(source.identity)}">You are on strip ${source.slot}${source.on_air ? ', on air' : ', off air under Not on air'}. Keep this tab open: it carries your voice.</p>`);
      },
    },
  ],
};
