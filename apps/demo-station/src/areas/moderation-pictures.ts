// The chat's picture settings and what the station keeps: the settings an
// admin switches (unknown fields kept as they are), the pictures and
// documents kept after a refusal (as evidence, or under a hold), the one
// person who may see evidence, the evidence picture and its export as a real
// zip for that person alone, and deleting a kept item with its reason.
import { crc32 } from 'node:zlib';
import type { KeptPicture } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Ctx, Route } from '../core/area.ts';
import { Refusal, sendJson } from '../core/http.ts';
import { isAdmin, type SignInState, type Who } from './sign-in.ts';

type Kept = KeptPicture;

export interface PictureState {
  /** GET and PUT /chat/admin/settings: `avatar_uploads`, `attachments`, `evidence_viewer`, and whatever else was sent. */
  settings: Record<string, unknown>;
  kept: Kept[];
  /** Deletions, with who and why, for the moderation record. */
  deleted: { id: string; why: string; by: string; at_ms: number }[];
}

type State = { moderation: PictureState } & SignInState;

const YEAR_MS = 365 * 86_400_000;

export function seedPictures(now: number): PictureState {
  return {
    settings: { evidence_viewer: null, retention_note: 'kept by the station' },
    kept: [
      {
        id: 'kept-1', account: { name: 'Vic' }, kind: 'avatar', file_name: 'me.png', evidence: true, has_original: true,
        reason_words: 'suspected child sexual abuse material', decided_by: 'Ade', decided_ms: now - 3 * 86_400_000,
        keep_until_ms: now - 3 * 86_400_000 + YEAR_MS,
      },
      {
        id: 'kept-2', account: { name: 'Lou' }, kind: 'avatar', file_name: 'beach.jpg', evidence: false, has_original: false,
        reason_words: null, decided_by: null, decided_ms: null, keep_until_ms: null,
      },
    ],
    deleted: [],
  };
}

/** A refusal that keeps what was refused: suspected abuse material as evidence, an intimate image under a hold. */
export function keepRefused(
  state: PictureState, now: number, p: { id: string; name: string; kind: string; file: string; reason: string; by: string },
): void {
  if (p.reason !== 'suspected_csam' && p.reason !== 'intimate_image') return;
  const evidence = p.reason === 'suspected_csam';
  const words = evidence ? 'suspected child sexual abuse material' : 'an intimate image shared without consent';
  state.kept.push({
    id: `kept-${p.id}`, account: { name: p.name }, kind: p.kind, file_name: p.file, evidence, has_original: evidence,
    reason_words: words, decided_by: p.by, decided_ms: now, keep_until_ms: evidence ? now + YEAR_MS : null,
  });
}

/** The evidence viewer: the one chosen, else the station's first admin still able to sign in. */
function viewer(state: State): { id: string; name: string } | null {
  const chosen = state.moderation.settings.evidence_viewer;
  const admins = state.accounts.filter((a) => a.role === 'admin' && a.disabled_ms === null);
  const found = typeof chosen === 'string' ? state.accounts.find((a) => a.id === chosen) : admins[0];
  return found ? { id: found.id, name: found.name } : null;
}

const isViewer = (state: State, who: Who) => who.kind === 'staff' && viewer(state)?.id === who.account.id;

function adminOnly(who: Who): void {
  if (!isAdmin(who)) throw new Refusal(403, 'Only an admin changes the chat’s picture settings.');
}

function keptItem(state: State, id: string): Kept {
  const k = state.moderation.kept.find((x) => x.id === id);
  if (!k) throw new Refusal(404, 'That is no longer kept.');
  return k;
}

function evidenceFor(ctx: Ctx<State>, who: Who): Kept {
  const k = keptItem(ctx.store.state, ctx.params.id);
  if (!k.evidence) throw new Refusal(404, 'That is not kept as evidence.');
  if (!isViewer(ctx.store.state, who)) throw new Refusal(403, 'Only the person named in Settings can see evidence.');
  return k;
}

/** `avatar_delete`: a reason always, and for evidence the confirmation; recorded. */
export function deleteKept(state: PictureState, body: Record<string, unknown>, by: string, now: number): string {
  const k = state.kept.find((x) => x.id === body.avatar);
  if (!k) throw new Refusal(404, 'That is no longer kept.', 'avatar');
  const why = typeof body.why === 'string' ? body.why.trim() : '';
  if (!why) throw new Refusal(400, 'Say why: it goes in the moderation record.', 'why');
  if ([...why].length > 500) throw new Refusal(400, 'Keep the reason to 500 characters.', 'why');
  if (k.evidence && body.confirm_evidence !== true) {
    throw new Refusal(400, 'Confirm that you have decided to delete evidence.', 'confirm_evidence');
  }
  state.kept = state.kept.filter((x) => x !== k);
  state.deleted.push({ id: k.id, why, by, at_ms: now });
  return 'Deleted from the server, and recorded.';
}

// ---- A zip of stored files ------------------------------------------------------------------

/** A zip archive whose files are stored as they are (no compression). */
export function zip(files: { name: string; data: Buffer }[]): Buffer {
  const parts: Buffer[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  for (const f of files) {
    const name = Buffer.from(f.name, 'utf8');
    const crc = crc32(f.data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(f.data.length, 18);
    local.writeUInt32LE(f.data.length, 22);
    local.writeUInt16LE(name.length, 26);
    parts.push(local, name, f.data);
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt16LE(0x0800, 8);
    entry.writeUInt32LE(crc, 16);
    entry.writeUInt32LE(f.data.length, 20);
    entry.writeUInt32LE(f.data.length, 24);
    entry.writeUInt16LE(name.length, 28);
    entry.writeUInt32LE(offset, 42);
    central.push(entry, name);
    offset += local.length + name.length + f.data.length;
  }
  const dir = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(files.length, 8);
  end.writeUInt16LE(files.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, dir, end]);
}

function evidencePicture(k: Kept): string {
  return '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
    + '<rect width="256" height="256" fill="#777"/>'
    + `<text x="128" y="132" font-size="18" text-anchor="middle" fill="#fff">kept: ${k.id.replace(/[^\w-]/g, '')}</text></svg>`;
}

function send(ctx: Ctx<State>, type: string, body: Buffer | string, disposition?: string): void {
  ctx.res.writeHead(200, {
    'content-type': type, 'content-length': String(Buffer.byteLength(body)), 'cache-control': 'no-store',
    ...(disposition ? { 'content-disposition': disposition } : {}),
  });
  ctx.res.end(body);
}

// ---- The routes ------------------------------------------------------------------------------------

export const pictureRoutes: Route<State, [who: Who]>[] = [
  {
    method: 'GET', path: `${api}/chat/admin/settings`,
    run(ctx) {
      sendJson(ctx.res, 200, ctx.store.state.moderation.settings);
    },
  },
  {
    method: 'PUT', path: `${api}/chat/admin/settings`,
    async run(ctx, who) {
      adminOnly(who);
      const body = await ctx.body();
      for (const field of ['avatar_uploads', 'attachments'] as const) {
        if (field in body && typeof body[field] !== 'boolean') throw new Refusal(400, `${field} is true or false.`, field);
      }
      const v = body.evidence_viewer;
      if (v !== undefined && v !== null) {
        const a = ctx.store.state.accounts.find((x) => x.id === v);
        if (!a || a.disabled_ms !== null) throw new Refusal(400, 'Choose someone who can sign in.', 'evidence_viewer');
      }
      ctx.store.state.moderation.settings = body;
      ctx.store.changed('moderation');
      sendJson(ctx.res, 200, body);
    },
  },
  {
    method: 'GET', path: `${api}/chat/mod/kept-pictures`,
    run(ctx, who) {
      const { state } = ctx.store;
      sendJson(ctx.res, 200, {
        evidence_viewer: viewer(state), you_are_the_evidence_viewer: isViewer(state, who), pictures: state.moderation.kept,
      });
    },
  },
  {
    method: 'GET', path: `${api}/chat/evidence/{id}/picture`,
    run(ctx, who) {
      send(ctx, 'image/svg+xml', evidencePicture(evidenceFor(ctx, who)));
    },
  },
  {
    method: 'GET', path: `${api}/chat/evidence/{id}/export`,
    run(ctx, who) {
      const k = evidenceFor(ctx, who);
      const record = JSON.stringify({ ...k, exported_ms: ctx.clock.now() }, null, 2);
      const file = zip([
        { name: 'picture.svg', data: Buffer.from(evidencePicture(k)) },
        { name: 'record.json', data: Buffer.from(record) },
      ]);
      send(ctx, 'application/zip', file, `attachment; filename="evidence-${k.id}.zip"`);
    },
  },
];
