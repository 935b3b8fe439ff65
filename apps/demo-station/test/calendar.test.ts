import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { DEMO_PASSWORD } from '../src/seed.ts';
import type { DemoStation } from '../src/station.ts';
import { NOW } from './fixtures.ts';
import { call, signIn, start } from './support.ts';

let station: DemoStation;
before(async () => { station = await start(); });
after(() => station.close());

const control = (method: string, path: string, body?: object) => call(station, method, `/__demo/${path}`, { key: null, body });
const api = (method: string, path: string, body?: object, key?: string | null) => call(station, method, `/api/v1${path}`, { body, key });
const own = (name: string) => readFileSync(new URL(`./calendars/${name}`, import.meta.url), 'utf8');
const preview = (ics: string, key?: string) => api('POST', '/schedule/import/preview', { ics, limit: 4 }, key);

async function reset(at = NOW, version = '1.1.0'): Promise<void> {
  await control('POST', 'reset');
  await control('POST', 'clock', { advance_ms: at - Date.now() });
  await control('POST', 'station', { version });
}

/** The shared iCalendar corpus, where CI has it. */
const TESTDATA = process.env.QF_TESTDATA ?? new URL('../../../../shared/testdata', import.meta.url).pathname;
const CORPUS = join(TESTDATA, 'ics');

function corpusFiles(dir = CORPUS): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? corpusFiles(join(dir, e.name)) : e.name.endsWith('.ics') ? [join(dir, e.name)] : []);
}

describe('a calendar read into proposed shows', () => {
  beforeEach(() => reset());

  test('the corpus: every file gives a preview or a 422 with a sentence, on a clock in its own years', { skip: !existsSync(CORPUS) && `no iCalendar corpus at ${CORPUS}` }, async () => {
    const files = corpusFiles();
    assert.ok(files.length >= 200, `${files.length} files`);
    let previews = 0;
    for (const file of files) {
      const text = readFileSync(file).toString('utf8');
      const year = /DTSTART[^:\n]*:(\d{4})/.exec(text)?.[1];
      const at = year && Number(year) > 1970 && Number(year) < 2100 ? Date.UTC(Number(year), 0, 1) : NOW;
      await control('POST', 'clock', { advance_ms: at - (await control('GET', 'clock')).json.now_ms });
      const a = await preview(text);
      assert.ok(a.status === 200 || a.status === 422, `${file}: ${a.status} ${a.text.slice(0, 200)}`);
      if (a.status === 422) {
        assert.match(a.json.error, /^[A-Z].*\.$/, file);
        continue;
      }
      previews++;
      for (const item of a.json.items) {
        assert.ok(['exact', 'dates', 'refused'].includes(item.mapping), file);
        assert.equal(item.mapping === 'refused', !item.rule, `${file}: ${item.name}`);
        if (item.reason) assert.match(item.reason, /^[A-Z].*\.$/, file);
      }
    }
    assert.ok(previews > 100, `${previews} previews`);
  });

  test('a weekly Friday at 20:00 in /Europe/Stockholm, with no VTIMEZONE, is Fridays at 19:00 in London, exactly', async () => {
    const ics = 'BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:0cab49a0\nDTSTAMP:20221019T102950Z\nDTSTART;TZID=/Europe/Stockholm:20221021T200000\n'
      + 'DTEND;TZID=/Europe/Stockholm:20221021T210000\nSUMMARY:Just chatting\nRRULE:FREQ=WEEKLY;BYDAY=FR\nEND:VEVENT\nEND:VCALENDAR\n';
    const a = await preview(ics);
    assert.equal(a.status, 200, a.text);
    const [item] = a.json.items;
    assert.deepEqual([item.mapping, item.zone, item.clock_differs, item.rule.start, item.rule.minutes, item.rule.repeat],
      ['exact', 'Europe/Stockholm', false, 19 * 60, 60, { kind: 'weekly', every: 1, weekdays: [5] }]);
    assert.equal(item.dates.length, 4);
  });

  test('20:00 in New York weekly: chosen dates at 01:00, moved to 00:00 in the weeks only one side has changed its clocks', async () => {
    const a = await preview(own('new-york-weekly.ics'));
    const [item] = a.json.items;
    assert.equal(item.mapping, 'dates');
    assert.equal(item.clock_differs, true);
    assert.equal(item.rule.start, 60);
    assert.equal(item.rule.repeat.kind, 'dates');
    assert.ok(item.rule.repeat.dates.every((d: string) => new Date(`${d}T12:00Z`).getUTCDay() === 2), 'Tuesdays in London');
    assert.deepEqual(item.rule.moves.map((m: { to: string }) => m.to),
      ['2026-03-10T00:00:00', '2026-03-17T00:00:00', '2026-03-24T00:00:00', '2026-10-27T00:00:00']);
  });

  test('COUNT with an EXDATE: the excluded date is a skip, and the count is of the dates that air', async () => {
    const [item] = (await preview(own('count-with-exdate.ics'))).json.items;
    assert.equal(item.name, 'Five Wednesdays, less one');
    assert.equal(item.mapping, 'exact');
    assert.deepEqual([item.rule.end, item.rule.skip], [{ kind: 'count', count: 4 }, ['2026-03-11']]);
  });

  test('refused items, each with its reason; single events that share a name are one show on chosen dates', async () => {
    const ev = (uid: string, lines: string) => `BEGIN:VEVENT\r\nUID:${uid}\r\nDTSTAMP:20260101T000000Z\r\n${lines}END:VEVENT\r\n`;
    const ics = `\uFEFFBEGIN:VCALENDAR\r\n${[
      ev('a', 'SUMMARY:No start\r\n'),
      ev('b', 'SUMMARY:Fête\r\nDTSTART;VALUE=DATE:20260310\r\n'),
      ev('c', 'SUMMARY:Hourly\r\nDTSTART:20260310T100000Z\r\nDURATION:PT30M\r\nRRULE:FREQ=HOURLY\r\n'),
      ev('d', 'SUMMARY:Mars time\r\nDTSTART;TZID=Mars/Olympus:20260310T100000\r\nDURATION:PT30M\r\n'),
      ev('e', 'SUMMARY:Quiz night\r\nDTSTART:20260312T190000\r\nDURATION:PT60M\r\n'),
      ev('f', 'SUMMARY:Quiz night\r\nDTSTART:20260402T190000\r\nDURATION:PT60M\r\n'),
    ].join('')}END:VCALENDAR\r\n`;
    const a = await preview(ics);
    assert.equal(a.status, 200, a.text);
    assert.deepEqual(a.json.items.map((i: { name: string; mapping: string; reason: string | null }) => [i.name, i.mapping, i.reason]), [
      ['No start', 'refused', 'It has no start.'],
      ['Fête', 'refused', 'It lasts all day, and a show has a start time.'],
      ['Hourly', 'refused', 'It repeats more often than daily.'],
      ['Mars time', 'refused', 'Its time zone, Mars/Olympus, is not one the station knows.'],
      ['Quiz night', 'exact', null],
    ]);
    assert.deepEqual(a.json.items[4].rule.repeat, { kind: 'dates', dates: ['2026-03-12', '2026-04-02'] });
    assert.deepEqual([a.json.events, a.json.ready, a.json.items[4].events, a.json.items[4].slug], [6, 1, 2, 'quiz-night']);
  });

  test('limits, rights and versions', async () => {
    const big = `BEGIN:VCALENDAR\r\nX-PAD:${'x'.repeat(1_048_576)}\r\nEND:VCALENDAR\r\n`;
    const many = `BEGIN:VCALENDAR\r\n${Array.from({ length: 201 }, (_, i) => `BEGIN:VEVENT\r\nUID:${i}\r\nDTSTART:20260310T100000Z\r\nSUMMARY:E${i}\r\nEND:VEVENT\r\n`).join('')}END:VCALENDAR\r\n`;
    const words = 'That file is too large. A calendar file can be up to 1 MB and hold up to 200 events: export a shorter range of dates, or one calendar at a time.';
    for (const [what, ics] of [['over 1 MB', big], ['201 events', many]]) {
      const a = await preview(ics);
      assert.deepEqual([a.status, a.json.error], [413, words], what);
    }
    assert.equal((await preview('BEGIN:VCALENDAR\r\nthis is not a line\r\nEND:VCALENDAR\r\n')).status, 422);
    for (const [user, status] of [['pat', 403], ['sky', 403], ['rowan', 200]] as const) {
      assert.equal((await preview(own('count-with-exdate.ics'), await signIn(station, user, DEMO_PASSWORD))).status, status, user);
    }
    await control('POST', 'station', { version: '1.0.4' });
    for (const a of [await preview(own('count-with-exdate.ics')), await api('GET', '/public/schedule.ics', undefined, null)]) {
      assert.equal(a.status, 404);
    }
  });
});

describe('making the shows', () => {
  beforeEach(() => reset());

  const rule = (day: string) => ({ starts_on: day, start: 600, minutes: 60, repeat: { kind: 'once' }, end: { kind: 'never' }, skip: [], moves: [] });
  const shows = async () => (await control('GET', 'state')).json.shows.map((s: { slug: string }) => s.slug);

  test('a refusal of the third item makes nothing, and names the item sent', async () => {
    const before = await shows();
    for (const [items, field] of [
      [[{ name: 'One', rule: rule('2026-03-10') }, { name: 'Two', rule: rule('2026-03-11') }, { name: '  ', rule: rule('2026-03-12') }], 'items[2].name'],
      [[{ name: 'One', rule: rule('2026-03-10') }, { name: '¿?', rule: rule('2026-03-11') }], 'items[1].name'],
      [[{ name: 'One', rule: { ...rule('2026-03-10'), minutes: 0 } }], 'items[0].rule'],
    ] as const) {
      const a = await api('POST', '/schedule/import', { items });
      assert.deepEqual([a.status, a.json.field], [422, field]);
    }
    assert.deepEqual(await shows(), before);
  });

  test('made together at Solo with no episode; the same name twice gets a numbered path; clashes come back as warnings', async () => {
    const a = await api('POST', '/schedule/import', {
      items: [
        { name: 'Night Shift', description: 'From the file.', rule: rule('2026-03-10') },
        { name: 'night shift', description: '', rule: rule('2026-03-10') },
      ],
    });
    assert.equal(a.status, 200, a.text);
    assert.deepEqual(a.json.made.map((s: { slug: string; step: string }) => [s.slug, s.step]), [['night-shift-2', 'solo'], ['night-shift-3', 'solo']]);
    const state = (await control('GET', 'state')).json;
    assert.deepEqual(state.episodes['night-shift-2'], []);
    assert.deepEqual(a.json.warnings.map((w: { show: string; clashes: { on: string; slug: string }[] }) => [w.show, w.clashes.map((c) => `${c.on} ${c.slug}`)]),
      [['night-shift-2', ['2026-03-10 night-shift-3']], ['night-shift-3', ['2026-03-10 night-shift-2']]]);
  });
});

describe('the public calendar files', () => {
  beforeEach(() => reset());

  test('the schedule read back: every show is already on the station, exactly; the file is CRLF, folded and escaped', async () => {
    const loaded = await control('POST', 'schedule', {
      shows: [{
        slug: 'morning-brew',
        rule: {
          starts_on: '2026-02-02', start: 420, minutes: 120, repeat: { kind: 'weekly', every: 1, weekdays: [1, 2, 3, 4, 5] },
          end: { kind: 'count', count: 40 }, skip: ['2026-03-03'], moves: [{ from: '2026-03-05', to: '2026-03-05T09:00:00', minutes: 60 }],
        },
      }, {
        slug: 'night-shift',
        rule: { starts_on: '2026-03-02', start: 1320, minutes: 120, repeat: { kind: 'dates', dates: ['2026-03-02', '2026-03-20', '2026-05-01'] }, end: { kind: 'never' }, skip: [], moves: [] },
      }],
    });
    assert.equal(loaded.status, 200, loaded.text);
    const file = await api('GET', '/public/schedule.ics', undefined, null);
    assert.equal(file.status, 200);
    assert.match(file.headers.get('content-type') ?? '', /^text\/calendar/);
    assert.ok(!/[^\r]\n/.test(file.text), 'CRLF only');
    for (const line of file.text.split('\r\n')) assert.ok(Buffer.byteLength(line) <= 75, line);
    assert.match(file.text, /COUNT=41/);
    assert.match(file.text, /SUMMARY:The Sunday Archive/);
    const back = await preview(file.text);
    assert.equal(back.status, 200, back.text);
    const { shows } = (await control('GET', 'state')).json;
    assert.equal(back.json.items.length, shows.length);
    for (const item of back.json.items) {
      assert.equal(item.mapping, 'exact', item.name);
      assert.deepEqual(item.already, { slug: shows.find((s: { name: string }) => s.name === item.name).slug, name: item.name });
    }
    const one = await api('GET', '/public/shows/night-shift.ics', undefined, null);
    assert.match(one.text, /RDATE;TZID=Europe\/London:20260320T220000,20260501T220000/);
    assert.equal((await api('GET', '/public/shows/nobody.ics', undefined, null)).status, 404);
  });
});
