// The shows' cards and slate pictures. A card is drawn from its body (the
// show's, a series' or an episode's fields): its words (alt text, the
// address it links to) and its image at the output's size, both refused with
// the field named when something does not fit the card at its floor, as a
// save of the show is. A show's slate picture is a PNG or JPEG told by its
// first bytes, its size read from its header, kept up to 24 MB.
import { api } from '../contract.ts';
import type { Area, Ctx } from '../core/area.ts';
import { readBytes, Refusal, sendJson, tooLarge, sendPicture } from '../core/http.ts';
import { imageSize, type KeptPicture, type StillType } from './desk-pictures.ts';
import { indexedPng, type Rgb, type Span } from './cards-png.ts';
import type { ChatSlice } from './chat.ts';
import { mayChangeRule, SCHEDULE, showOf, type ScheduleState } from './schedule.ts';
import { CARD_LINE, CARD_LINES, cardLines } from './shows.ts';
import type { Who } from './sign-in.ts';

/** The largest slate picture the station keeps unless set otherwise. */
export const STILL_MOST = 24 * 1024 * 1024;

export type ShowStill = KeptPicture;

export interface CardsState {
  show_stills: Record<string, ShowStill>;
  /** The largest slate picture taken (tests lower it). */
  still_limit_bytes: number;
}

type State = CardsState & ScheduleState & ChatSlice;

// ---- The card body ---------------------------------------------------------------------------

export const OUTPUTS = { link: [1200, 630], post: [1600, 900], square: [3000, 3000] } as const;
export type Output = keyof typeof OUTPUTS;

/** A host's or guest's name holds two lines of the card at most. */
export const PERSON_MOST = 2 * CARD_LINE;

export interface Card {
  layout: 'poster' | 'slate';
  colour_slot: number;
  name: string;
  slug: string;
  hosts: string[];
  guests: string[];
  series: { number: number; title: string } | null;
  episode: { number: number; title: string } | null;
}

const refuse = (message: string, field: string): never => {
  throw new Refusal(422, message, field);
};

const record = (v: unknown): Record<string, unknown> | null => (v && typeof v === 'object' && !Array.isArray(v) ? v as Record<string, unknown> : null);

function fits(text: string, field: string, wording: string): void {
  if (cardLines(text) > CARD_LINES) {
    const shown = text.length > 40 ? `${text.slice(0, 40).trimEnd()}…` : text;
    refuse(`The ${wording} “${shown}” does not fit the card even at its smallest size: three lines of ${CARD_LINE} characters.`, field);
  }
}

function people(v: unknown, field: string, wording: string): string[] {
  if (v === undefined || v === null) return [];
  if (!Array.isArray(v) || v.some((x) => typeof x !== 'string')) refuse(`The ${wording}s are a list of names.`, field);
  const names = (v as string[]).map((x) => x.trim()).filter(Boolean);
  for (const n of names) {
    if (n.length > PERSON_MOST) refuse(`The ${wording}’s name “${n.slice(0, 40)}…” does not fit the card: at most ${PERSON_MOST} characters.`, field);
  }
  return names;
}

/** Reads and checks a card body; a refusal names its field. */
export function readCard(body: Record<string, unknown>): Card {
  const layout = body.layout;
  if (layout !== 'poster' && layout !== 'slate') refuse('The layout is poster or slate.', 'layout');
  const colour = body.colour_slot;
  if (!(Number.isInteger(colour) && (colour as number) >= 1 && (colour as number) <= 12)) refuse('The colour is a bank slot from 1 to 12.', 'colour_slot');
  const show = record(body.show);
  const name = typeof show?.name === 'string' ? show.name.trim() : '';
  if (!name) refuse('The card needs the show’s name.', 'show.name');
  fits(name, 'show.name', 'show name');
  const desc = show?.description;
  if (desc !== undefined && desc !== null && (typeof desc !== 'string' || desc.length > 4000)) refuse('The description is text of at most 4000 characters.', 'show.description');
  let series: Card['series'] = null;
  const s = record(body.series);
  if (s) {
    if (!Number.isInteger(s.number) || (s.number as number) < 1) refuse('A series has a number from 1.', 'series.number');
    const title = typeof s.title === 'string' ? s.title.trim() : '';
    if (title) fits(title, 'series.title', 'series title');
    series = { number: s.number as number, title };
  }
  let episode: Card['episode'] = null;
  const e = record(body.episode);
  if (e) {
    if (!Number.isInteger(e.number) || (e.number as number) < 1) refuse('An episode has a number from 1.', 'episode.number');
    const title = typeof e.title === 'string' ? e.title.trim() : '';
    if (title) fits(title, 'episode.title', 'episode title');
    episode = { number: e.number as number, title };
  }
  return {
    layout: layout as Card['layout'], colour_slot: colour as number, name, slug: typeof show?.slug === 'string' ? show.slug : '',
    hosts: people(body.hosts, 'hosts', 'host'), guests: people(body.guests, 'guests', 'guest'), series, episode,
  };
}

const joinNames = (names: string[]) => (names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`);

/** The card's alternative text: what it says, in the order it says it. */
export function altOf(card: Card): string {
  let text = card.name;
  if (card.episode) text += `, ${card.series && card.series.number > 1 ? `series ${card.series.number}, ` : ''}episode ${card.episode.number}${card.episode.title ? `: ${card.episode.title}` : ''}`;
  if (card.hosts.length) text += `, with ${joinNames(card.hosts)}`;
  if (card.guests.length) text += `; guests ${joinNames(card.guests)}`;
  return text;
}

const pathOf = (card: Card) => {
  const show = `/shows/${encodeURIComponent(card.slug)}`;
  return card.episode ? `${show}/${card.series?.number ?? 1}/${card.episode.number}` : show;
};

// ---- The image --------------------------------------------------------------------------------

/** The twelve banks, as the studio's dark theme draws them. */
const BANKS: readonly Rgb[] = [
  [0x39, 0x87, 0xe5], [0x26, 0x76, 0x18], [0xdf, 0x5d, 0x93], [0x93, 0x5c, 0x19], [0xa7, 0x3e, 0x93], [0xa2, 0x90, 0x27],
  [0x6b, 0x55, 0xc7], [0xc2, 0x3c, 0x45], [0xac, 0x72, 0xe3], [0xe3, 0x68, 0x26], [0x1b, 0x6d, 0x9c], [0x2d, 0xa8, 0x8c],
];
const DARK: Rgb = [0x15, 0x19, 0x1d];
const LIGHT: Rgb = [0xf3, 0xef, 0xe6];
const MUTED: Rgb = [0x8a, 0x8f, 0x94];

const drawn = new Map<string, Buffer>();

/**
 * A plain card: the dark plane (poster) or the light surface (slate) with the
 * show's colour as a band, a bar for each line of the name and one for the people.
 */
export function cardImage(card: Card, output: Output): Buffer {
  const [w, h] = OUTPUTS[output];
  const lines = cardLines(card.name);
  const people = card.hosts.length + card.guests.length > 0;
  const key = `${output}:${card.layout}:${card.colour_slot}:${lines}:${people}:${card.episode ? 1 : 0}`;
  const kept = drawn.get(key);
  if (kept) return kept;
  const poster = card.layout === 'poster';
  const palette = [poster ? DARK : LIGHT, BANKS[card.colour_slot - 1], poster ? LIGHT : DARK, MUTED];
  const margin = Math.round(w * 0.07);
  const band = poster ? Math.round(w * 0.03) : Math.round(h * 0.12);
  const lineH = Math.round(h * 0.08);
  const gap = Math.round(h * 0.04);
  const top = Math.round(h * (poster ? 0.3 : 0.34));
  const bars: [number, number, number, number][] = [];
  for (let i = 0; i < lines; i++) bars.push([top + i * (lineH + gap), lineH, Math.round(w * (i === lines - 1 ? 0.45 : 0.7)), 2]);
  let y = top + lines * (lineH + gap) + gap;
  if (card.episode) {
    bars.push([y, Math.round(lineH / 2), Math.round(w * 0.35), 1]);
    y += Math.round(lineH / 2) + gap;
  }
  if (people) bars.push([y, Math.round(lineH / 2), Math.round(w * 0.4), 3]);
  const png = indexedPng(w, h, palette, (row) => {
    const spans: Span[] = [];
    if (poster) spans.push([0, band, 1]);
    else if (row < band) spans.push([0, w, 1]);
    for (const [from, height, width, colour] of bars) if (row >= from && row < from + height) spans.push([margin, margin + width, colour]);
    return spans;
  });
  if (drawn.size > 64) drawn.clear();
  drawn.set(key, png);
  return png;
}

function parseOutput(ctx: Ctx<State>): Output {
  const output = ctx.url.searchParams.get('output') ?? 'link';
  if (!(output in OUTPUTS)) throw new Refusal(422, 'The output is link, post or square.', 'output');
  return output as Output;
}

// ---- Slate pictures ---------------------------------------------------------------------------

function stillFacts(still: ShowStill | undefined) {
  return still
    ? { present: true, width: still.width, height: still.height, bytes: still.bytes, set_at_ms: still.set_at_ms }
    : { present: false, width: null, height: null, bytes: null, set_at_ms: null };
}

/** A PNG or JPEG, told by its first bytes; anything else is null. */
export function pictureType(bytes: Buffer): StillType | null {
  if (bytes.length >= 8 && bytes.subarray(0, 8).toString('hex') === '89504e470d0a1a0a') return 'image/png';
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  return null;
}

function changeable(ctx: Ctx<State>, who: Who) {
  const s = showOf(ctx.store.state, ctx.params.slug);
  if (!mayChangeRule(who, s)) throw new Refusal(403, `Only ${s.presenter || 'the show’s presenter'}, a producer or an admin can change ${s.name}.`);
  return s;
}

async function putStill(ctx: Ctx<State>, who: Who): Promise<void> {
  const { state } = ctx.store;
  const s = changeable(ctx, who);
  const limit = state.still_limit_bytes;
  if (Number(ctx.req.headers['content-length'] ?? 0) > limit) throw tooLarge();
  const bytes = await readBytes(ctx.req, limit);
  if (bytes.length === 0) throw new Refusal(400, 'Send the picture itself: no bytes came.');
  const type = pictureType(bytes);
  if (!type) throw new Refusal(415, 'The slate picture is a PNG or a JPEG; this is neither.');
  const size = imageSize(bytes, type);
  if (!size || size.width < 1 || size.height < 1) throw new Refusal(400, 'That picture cannot be read: its header is broken.');
  state.show_stills[s.slug] = { type, data: bytes.toString('base64'), ...size, bytes: bytes.length, set_at_ms: ctx.clock.now() };
  ctx.store.changed(SCHEDULE);
  sendJson(ctx.res, 200, stillFacts(state.show_stills[s.slug]));
}

export const cardsArea: Area<CardsState, ScheduleState & ChatSlice, Who> = {
  name: 'cards',
  seed: () => ({ show_stills: {}, still_limit_bytes: STILL_MOST }),
  api: [
    {
      method: 'POST', path: `${api}/cards/words`,
      async run(ctx) {
        const card = readCard(await ctx.body());
        const given = ctx.store.state.chat.public_url;
        const address = (given || ctx.url.origin).replace(/\/+$/, '');
        sendJson(ctx.res, 200, { alt: altOf(card), station: { address }, path: pathOf(card) });
      },
    },
    {
      method: 'POST', path: `${api}/cards/preview`,
      async run(ctx) {
        const output = parseOutput(ctx);
        const png = cardImage(readCard(await ctx.body()), output);
        ctx.res.writeHead(200, { 'content-type': 'image/png', 'content-length': String(png.length), 'cache-control': 'no-store' });
        ctx.res.end(png);
      },
    },
    {
      method: 'GET', path: `${api}/shows/{slug}/still`,
      run(ctx) {
        const s = showOf(ctx.store.state, ctx.params.slug);
        sendJson(ctx.res, 200, stillFacts(ctx.store.state.show_stills[s.slug]));
      },
    },
    { method: 'PUT', path: `${api}/shows/{slug}/still`, run: putStill },
    {
      method: 'DELETE', path: `${api}/shows/{slug}/still`,
      run(ctx, who) {
        const s = changeable(ctx, who);
        delete ctx.store.state.show_stills[s.slug];
        ctx.store.changed(SCHEDULE);
        sendJson(ctx.res, 200, stillFacts(undefined));
      },
    },
    {
      method: 'GET', path: `${api}/shows/{slug}/still/image`,
      run(ctx) {
        const s = showOf(ctx.store.state, ctx.params.slug);
        const still = ctx.store.state.show_stills[s.slug];
        if (!still) throw new Refusal(404, `${s.name} has no slate picture of its own.`);
        sendPicture(ctx.res, still);
      },
    },
  ],
  controls: [
    {
      method: 'POST', path: '/__demo/cards',
      async run(ctx) {
        const body = await ctx.body();
        const limit = body.still_limit_bytes;
        if (limit !== undefined) {
          if (!Number.isInteger(limit) || (limit as number) < 1 || (limit as number) > STILL_MOST) {
            throw new Refusal(400, `still_limit_bytes is a whole number from 1 to ${STILL_MOST}.`);
          }
          ctx.store.state.still_limit_bytes = limit as number;
        }
        sendJson(ctx.res, 200, { still_limit_bytes: ctx.store.state.still_limit_bytes });
      },
    },
  ],
};
