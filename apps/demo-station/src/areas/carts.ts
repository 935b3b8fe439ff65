// Carts: the station's banks and the on-air show's own, with one cart whose
// file is lost. What is sounding now travels in the studio view.
import type { Cart, CartBank, CartCatalogue, CartMode } from '../../../studio/interface/src/lib/records.ts';
import { api } from '../contract.ts';
import type { Area } from '../core/area.ts';
import { sendJson } from '../core/http.ts';
import type { CoreState } from '../core/store.ts';
import { ON_AIR_SLUG } from '../seed.ts';
import type { Who } from './sign-in.ts';

export interface CartsState {
  carts: { version: number; loudness_lufs: number; banks: CartBank[]; carts: Cart[] };
}

function cartSet(bank: number, show: string | null, mode: CartMode, labels: string[], seconds: number): Cart[] {
  return labels.map((label, i) => {
    const id = `${show ?? 'station'}-${bank}-${i + 1}`;
    const missing = label.endsWith('(lost)');
    return {
      id, bank, slot: i + 1, show, label: label.replace(' (lost)', ''), mode,
      duration_ms: (seconds + i * 3) * 1000, file: missing ? '' : `carts/${id}.flac`, missing,
    };
  });
}

function demoCarts(): CartsState['carts'] {
  const banks: CartBank[] = [
    { number: 1, show: null, name: 'Jingles', colour_slot: 3 },
    { number: 2, show: null, name: 'Beds', colour_slot: 6 },
    { number: 3, show: null, name: 'Sweepers', colour_slot: 11 },
    { number: 4, show: ON_AIR_SLUG, name: 'Fern extras', colour_slot: 1 },
  ];
  const carts = [
    ...cartSet(1, null, 'one_shot', ['Station ID', 'Demo FM short', 'Phone lines open', 'News in', 'Weather in', 'Traffic in'], 5),
    ...cartSet(2, null, 'bed', ['Talk bed', 'News bed', 'Quiet bed'], 60),
    ...cartSet(3, null, 'sweeper', ['More music', 'Into the hour', 'Back to back', 'Your calls'], 4),
    ...cartSet(4, ON_AIR_SLUG, 'one_shot', ['Fern theme', 'Applause', 'Big finish (lost)'], 8),
  ];
  return { version: 1, loudness_lufs: -16, banks, carts };
}

export const cartsArea: Area<CartsState, CoreState, Who> = {
  name: 'carts',
  seed: () => ({ carts: demoCarts() }),
  api: [
    {
      method: 'GET', path: `${api}/carts`,
      run(ctx) {
        const { carts } = ctx.store.state;
        const show = ctx.url.searchParams.get('show') || null;
        const mine = (owner: string | null) => owner === null || owner === show;
        const answer: CartCatalogue = {
          version: carts.version, show, loudness_lufs: carts.loudness_lufs,
          banks: carts.banks.filter((b) => mine(b.show)),
          carts: carts.carts.filter((c) => mine(c.show)),
        };
        sendJson(ctx.res, 200, answer);
      },
    },
  ],
};
