import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import { cardLines } from '../src/areas/shows.ts';
import type { DemoStation } from '../src/station.ts';
import { NOW, weekly } from './fixtures.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());

const api = (method: string, path: string, body?: object, key?: string) => call(station, method, `/api/v1${path}`, { body, key });
const control = (method: string, path: string, body?: object) => call(station, method, `/__demo/${path}`, { key: null, body });

const MADE = { name: 'Night Shift Two', description: '', colour_slot: 4, layout: 'poster', hosts: [], tags: [], explicit: false, step: 'guests' };

beforeEach(async () => {
  await control('POST', 'reset');
  await control('POST', 'clock', { advance_ms: NOW - Date.now() });
});

describe('making and saving a show', () => {
  test('each member is checked and refused at its field', async () => {
    const cases: [string, object, number, string][] = [
      ['no name', { ...MADE, name: undefined }, 422, 'name'],
      ['punctuation only', { ...MADE, name: '!!!' }, 422, 'name'],
      ['161 characters', { ...MADE, name: 'a'.repeat(161) }, 422, 'name'],
      ['beyond the card at its floor', { ...MADE, name: 'Saturday Night Sessions From The Harbour Wall With Friends And Family Live Every Week' }, 422, 'name'],
      ['an on-air name of 121', { ...MADE, presenter: 'p'.repeat(121) }, 422, 'presenter'],
      ['a contact of 201', { ...MADE, contact: 'c'.repeat(201) }, 422, 'contact'],
      ['eleven links', { ...MADE, links: Array.from({ length: 11 }, (_, i) => `https://x.test/${i}`) }, 422, 'links'],
      ['colour 13', { ...MADE, colour_slot: 13 }, 422, 'colour_slot'],
      ['colour 0', { ...MADE, colour_slot: 0 }, 422, 'colour_slot'],
      ['a step unknown', { ...MADE, step: 'loud' }, 422, 'step'],
      ['a layout unknown', { ...MADE, layout: 'banner' }, 422, 'layout'],
      ['no such account', { ...MADE, presenter_account: 'acc-nobody' }, 422, 'presenter_account'],
    ];
    for (const [what, body, status, field] of cases) {
      const r = await api('PUT', '/shows/night-shift-2', body);
      assert.equal(r.status, status, `${what}: ${r.text}`);
      assert.equal(r.json.field, field, what);
      assert.ok(r.json.error, what);
    }
    assert.equal((await api('GET', '/shows/night-shift-2')).status, 404, 'nothing refused is kept');
  });

  test('the card floor: three lines of 28, words whole', () => {
    for (const [name, lines] of [
      ['Night Shift', 1], ['a'.repeat(28), 1], ['a'.repeat(29), 2], [`${'a'.repeat(20)} ${'b'.repeat(20)} ${'c'.repeat(20)}`, 3],
      [`${'a'.repeat(20)} ${'b'.repeat(20)} ${'c'.repeat(20)} d`, 3], [`${'a'.repeat(20)} ${'b'.repeat(20)} ${'c'.repeat(27)} d`, 4], ['a'.repeat(84), 3], ['a'.repeat(85), 4],
    ] as const) assert.equal(cardLines(name), lines, name);
  });

  test('made with draft_first, then saved: members left out are kept, the rule change is told', async () => {
    const made = await api('PUT', '/shows/night-shift-2', { ...MADE, rule: { ...weekly(5, '2026-03-06', 22 * 60, 120), draft_first: true } });
    assert.equal(made.status, 201, made.text);
    assert.equal(made.json.show.step, 'guests');
    assert.equal(made.json.drafted.episode.number, 1);
    assert.equal(made.json.drafted.episode.air_at, Date.UTC(2026, 2, 6, 22) / 1000);
    assert.deepEqual(made.json.series, [{ number: 1 }]);
    const saved = await api('PUT', '/shows/night-shift-2', { name: 'Night Shift Two', hosts: [' Kit ', '', 'Dee'], presenter_account: null });
    assert.equal(saved.status, 200, saved.text);
    assert.equal(saved.json.show.step, 'guests', 'no step sent keeps the step');
    assert.equal(saved.json.show.colour_slot, 4);
    assert.equal(saved.json.show.rule.starts_on, '2026-03-06', 'no rule sent keeps the rule');
    const read = await api('GET', '/shows/night-shift-2');
    assert.deepEqual(read.json.resolved.hosts, ['Kit', 'Dee']);
    const moved = await api('PUT', '/shows/night-shift-2', { rule: weekly(6, '2026-03-07', 22 * 60, 120) });
    assert.equal(moved.status, 200, moved.text);
    const view = await api('GET', '/studio');
    assert.ok(view.json.notices.some((n: any) => n.kind === 'rule.changed' && n.subject === 'night-shift-2'), 'the rule change is a notice');
  });

  test('a presenter makes only their own show and names only themselves', async () => {
    const pat = await signIn(station, 'pat', DEMO_PASSWORD);
    const other = await api('PUT', '/shows/pats-other', { ...MADE, name: 'Pat’s Other' }, pat);
    assert.equal(other.status, 403, other.text);
    const own = await api('PUT', '/shows/pats-own', { ...MADE, name: 'Pat’s Own', presenter_account: 'acc-pat' }, pat);
    assert.equal(own.status, 201, own.text);
    const named = await api('PUT', '/shows/pats-own', { presenter_account: 'acc-ada' }, pat);
    assert.equal(named.status, 403, named.text);
    assert.equal(named.json.field, 'presenter_account');
    assert.equal((await api('GET', '/staff/directory', undefined, pat)).status, 403);
    const dir = await api('GET', '/staff/directory');
    assert.ok(dir.json.accounts.some((a: any) => a.id === 'acc-pat' && a.role === 'presenter' && a.name === 'Pat Quill'));
  });
});

describe('deleting a show and reading a series', () => {
  test('a show that has aired is refused with 409; one that has not goes with its series and episodes', async () => {
    const aired = await api('DELETE', '/shows/morning-brew');
    assert.equal(aired.status, 409, aired.text);
    assert.match(aired.json.error, /Morning Brew has aired/);
    await api('PUT', '/shows/night-shift-2', { ...MADE, rule: { ...weekly(5, '2026-03-06', 22 * 60, 120), draft_first: true } });
    const gone = await api('DELETE', '/shows/night-shift-2');
    assert.equal(gone.status, 204, gone.text);
    assert.equal((await api('GET', '/shows/night-shift-2')).status, 404);
    assert.equal((await api('GET', '/shows/night-shift-2/series/1')).status, 404);
    const remade = await api('PUT', '/shows/night-shift-2', MADE);
    assert.equal(remade.status, 201, 'made afresh, with nothing of the old one');
    const series = await api('GET', '/shows/night-shift-2/series/1');
    assert.deepEqual(series.json.episodes, []);
  });

  test('a series answers what it inherits and its episodes', async () => {
    const r = await api('GET', '/shows/morning-brew/series/1');
    assert.equal(r.status, 200, r.text);
    assert.equal(r.json.series.title, null);
    assert.equal(r.json.resolved.show, 'Morning Brew');
    assert.ok(r.json.episodes.length > 3);
    assert.ok(r.json.episodes.every((e: any) => Number.isInteger(e.episode.number)));
    assert.equal((await api('GET', '/shows/morning-brew/series/9')).status, 404);
  });
});
