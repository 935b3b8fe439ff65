import { describe, expect, it, vi } from 'vitest';
import { applyView, stationNow, studio, tick } from '../../frame/studio.svelte';
import { makeView, strip } from '../../frame/test-views';
import type { Post, Source, StudioView } from '../../lib/records';
import { count } from './facts';
import { countToast, lostToast, type AirToastFacts } from './toasts';
import {
  airQuestion, covered, endNote, handoverButton, handoverChoice, heldPlace, heldPlaceLines, letGoView, nextSeatWords, possessive,
  postLine, type PostFacts,
} from './facts';

const NOW = Date.UTC(2026, 11, 13, 12, 0, 0);

const own = (identity: string, name: string, slot: number, key: string, extra: Partial<Source> = {}) =>
  strip(identity, name, 'source', slot, {
    on_air: false,
    source: { key, show: 'night-shift', way: 'srt', format: 'Opus', connected_ms: 5000, leveller_db: 0, monitor: true },
    ...extra,
  });

function post(extra: Partial<Post> = {}): Post {
  return {
    show: { name: 'Night Shift', slug: 'night-shift', start_ms: NOW - 60_000, started: true },
    state: 'standing_by', source: 'k-kit', source_name: 'Kit Vale', held_by: null, holders: [], link_lost: null,
    ...extra,
  };
}

const lost = (extra: Partial<NonNullable<Post['link_lost']>> = {}) => ({
  key_id: 'k-kit', name: 'Kit Vale', lost_ms: NOW - 30_000, place_kept_until_ms: NOW + 90_000, covered: false, covers_ms: NOW + 10_000, ...extra,
});

const v = (extra: Partial<StudioView> = {}) => ({ ...makeView('full', extra), now_ms: NOW });

describe('the handover’s choice', () => {
  const pat = strip('pat', 'Pat Quill', 'presenter', 1);
  const dj = (id: string, name: string, slot: number, on_air: boolean) => strip(id, name, 'dj', slot, { on_air });
  const seats = { presenter: 'pat', presenter_name: 'Pat', screener: null, screener_name: null };
  it.each<[string, Partial<StudioView>, string | null, string, string | null, string[]]>([
    ['an own studio standing by that may go', { sources: [own('src-kit', 'Kit Vale', 3, 'k-kit')], post: post() }, null, 'go', 'src-kit', []],
    ['the own studio may not go while someone keeps the air', { sources: [pat, own('src-kit', 'Kit Vale', 3, 'k-kit')], post: post({ holders: ['Pat'] }) }, null, 'on', 'src-kit', []],
    ['a DJ off air is brought on', { sources: [pat, dj('dj-jo', 'Jo Lane', 2, false)], seats }, null, 'on', 'dj-jo', []],
    ['a DJ on air with the presenter: hand over', { sources: [pat, dj('dj-jo', 'Jo Lane', 2, true)], seats }, 'dj-jo', 'off', 'dj-jo', ['pat']],
    ['without handoverTo the first DJ on air is the one', { sources: [pat, dj('dj-jo', 'Jo Lane', 2, true)], seats }, null, 'off', 'dj-jo', ['pat']],
    ['two DJs, one on air with the presenter: the other DJ comes off too',
      { sources: [pat, dj('dj-jo', 'Jo Lane', 2, true), dj('dj-al', 'Al Finch', 3, false)], seats }, null, 'off', 'dj-jo', ['pat']],
    ['handoverTo names the second DJ on air', { sources: [pat, dj('dj-jo', 'Jo Lane', 2, true), dj('dj-al', 'Al Finch', 3, true)], seats }, 'dj-al', 'off', 'dj-al', ['pat', 'dj-jo']],
    ['a DJ alone on air: done', { sources: [pat && { ...pat, on_air: false }, dj('dj-jo', 'Jo Lane', 2, true)], seats }, null, 'done', 'dj-jo', []],
    ['the presenter’s seat itself a DJ on air', { sources: [dj('pat', 'Pat Quill', 1, true)], seats }, null, 'done', 'pat', []],
    ['nobody to hand to', { sources: [pat], seats }, null, 'none', null, []],
  ])('%s', (_what, extra, to, kind, who, off) => {
    const h = handoverChoice(v(extra), to);
    expect(h.kind).toBe(kind);
    const target = h.kind === 'go' ? h.source : h.kind === 'none' ? null : h.to;
    expect(target?.identity ?? null).toBe(who);
    expect(h.kind === 'off' ? h.off.map((s) => s.identity) : []).toEqual(off);
  });

  it('the buttons say who comes off, and "Go on air now" while the late count runs', () => {
    const view = v({ sources: [pat, dj('dj-jo', 'Jo Lane', 2, true), dj('dj-al', 'Al Finch', 3, true)], seats });
    expect(handoverButton(handoverChoice(view, 'dj-al'))).toMatchObject({ label: 'Hand over to Al', sentence: 'Pat and Jo come off air.' });
    const late = v({ sources: [own('src-kit', 'Kit Vale', 3, 'k-kit')], post: post({ late_ends_ms: NOW + 20_000 }) });
    expect(handoverButton(handoverChoice(late, null))).toMatchObject({ label: 'Go on air now', sentence: 'Kit takes the air from automation at once.' });
  });
});

describe('the post line', () => {
  const facts = (p: Post | null, extra: Partial<StudioView> = {}, more: Partial<PostFacts> = {}): PostFacts => ({
    view: v({ post: p, ...extra }), now: NOW, nowSeconds: 12 * 3600, username: 'pat', runningRights: true, ...more,
  });
  const hard = { show: { title: 'Live', rundown: [
    { at: '11:50', title: 'Talk', detail: '', key: '', hard_post: false },
    { at: '12:05', title: 'News', detail: '', key: '', hard_post: true },
  ] } };

  it.each<[string, PostFacts, Record<string, unknown> | null]>([
    ['1. no post', facts(null), null],
    ['2. a show to come within 12 hours: the post entry', facts(post({ show: { name: 'Night Shift', slug: 'n', start_ms: NOW + 20 * 60_000, started: false } })),
      { kind: 'entry', show: 'Night Shift' }],
    ['2. more than 12 hours ahead: none', facts(post({ show: { name: 'Night Shift', slug: 'n', start_ms: NOW + 13 * 3_600_000, started: false } })), null],
    ['2. a hard post before the show wins', facts(post({ show: { name: 'Night Shift', slug: 'n', start_ms: NOW + 20 * 60_000, started: false } }), hard),
      { kind: 'hard', title: 'News', at: '12:05:00' }],
    ['3. held by the station key, Let it run for running rights', facts(post({ held_by: 'station key' })), { kind: 'held', by: 'the station key', letItRun: true }],
    ['3. held by this account: you, no button for a presenter', facts(post({ held_by: 'pat' }), {}, { runningRights: false }), { kind: 'held', by: 'you', letItRun: false }],
    ['4. grace running, Hold offered', facts(post({ grace_ends_ms: NOW + 30_000 })), { kind: 'count', which: 'grace', hold: true }],
    ['5. late count running, no Hold', facts(post({ late_ends_ms: NOW + 30_000 })), { kind: 'count', which: 'late', hold: false }],
    ['6. the host lost its link', facts(post({ state: 'link_lost', link_lost: lost() })), null],
    ['7. standing by', facts(post()), { kind: 'words', text: 'Kit is standing by · a press only' }],
    ['7. not connected while a presenter keeps the air', facts(post({ state: 'not_connected', holders: ['Pat'] })),
      { kind: 'words', text: 'Kit has not connected. You keep the air.' }],
    ['7. connecting while a presenter keeps the air', facts(post({ state: 'connecting', holders: ['Pat'] })),
      { kind: 'words', text: 'Kit is connecting. You keep the air.' }],
    ['8. otherwise the next hard post', facts(post({ state: 'on_air' }), hard), { kind: 'hard', title: 'News', at: '12:05:00' }],
    ['8. or none ahead', facts(post({ state: 'on_air' })), { kind: 'no-hard' }],
  ])('%s', (_what, f, expected) => {
    const line = postLine(f);
    if (expected === null) expect(line).toBeNull();
    else expect(line).toMatchObject(expected);
  });

  it('a post without its optional times or a host in the room still draws', () => {
    const p = { show: { name: 'X', slug: 'x', start_ms: NOW - 1000, started: true }, state: null, source: null, source_name: null, held_by: null, holders: undefined as unknown as string[], link_lost: null };
    expect(() => postLine(facts(p))).not.toThrow();
    expect(handoverChoice(v({ post: p }), null).kind).toBeDefined();
  });
});

describe('counts and their bars', () => {
  it.each<[number, string, string | null]>([
    [31_000, '−0:31', null],
    [30_000, '−0:30', 'amber'],
    [10_000, '−0:10', 'red'],
    [0, '−0:00', null],
    [-5_000, '−0:00', null],
  ])('%i ms left', (left, text, urgency) => {
    const c = count(NOW - 60_000, NOW + left, NOW);
    expect(c.text).toBe(text);
    expect(c.urgency).toBe(urgency);
    expect(c.left).toBeGreaterThanOrEqual(0);
    expect(c.bar).toBeGreaterThanOrEqual(0);
    expect(c.bar).toBeLessThanOrEqual(1);
  });
});

describe('the held place', () => {
  const other = (slot: number) => strip(`x${slot}`, `X ${slot}`, 'guest', slot);
  it.each<[string, Source[], Record<string, number>, number]>([
    ['remembered and free', [other(1)], { 'k-kit': 3 }, 3],
    ['remembered but taken: 5', [other(1), other(3)], { 'k-kit': 3 }, 5],
    ['5 taken: 1', [other(5)], {}, 1],
    ['5 and 1 taken: 2', [other(5), other(1)], {}, 2],
    ['all taken: 5', [other(1), other(2), other(3), other(4), other(5)], {}, 5],
  ])('%s', (_what, sources, slots, strip) => {
    expect(heldPlace(v({ sources, post: post({ state: 'link_lost', link_lost: lost() }) }), slots)?.strip).toBe(strip);
  });

  it('the host back keeps its own strip; back on air there is no held place', () => {
    const back = own('src-kit', 'Kit Vale', 4, 'k-kit');
    const view = v({ sources: [strip('pat', 'Pat', 'presenter', 1), back], post: post({ link_lost: lost(), holders: ['Pat'] }) });
    const place = heldPlace(view, { 'k-kit': 2 })!;
    expect(place).toMatchObject({ strip: 4, back: true, identity: 'src-kit' });
    expect(heldPlaceLines(view, place, NOW)).toMatchObject({
      line: 'Reconnected · standing by', extra: ['Not put back by itself while someone else has the air.'],
    });
    expect(heldPlace(v({ sources: [{ ...back, on_air: true }], post: post({ link_lost: lost() }) }), {})).toBeNull();
  });

  it('counts down to the kept time, with urgency in the last 30 s', () => {
    const view = v({ sources: [], post: post({ link_lost: lost({ covered: true, place_kept_until_ms: NOW + 20_000 }) }) });
    const lines = heldPlaceLines(view, heldPlace(view, {})!, NOW);
    expect(lines).toMatchObject({ count: '0:20', urgency: 'amber', extra: ['Listeners hear automation until the stream is steady.'] });
  });

  it('a let-go loss leaves the view without it, and the host not connected', () => {
    const view = v({ post: post({ state: 'link_lost', link_lost: lost() }) });
    const shown = letGoView(view, [`k-kit@${NOW - 30_000}`]);
    expect(shown.post).toMatchObject({ link_lost: null, state: 'not_connected' });
  });
});

describe('covered', () => {
  it.each<[string, Partial<StudioView>, Partial<Post>, boolean]>([
    ['the station says so', {}, { link_lost: lost({ covered: true }) }, true],
    ['playout covers by itself: not by time', {}, { link_lost: lost({ covers_ms: NOW - 1 }) }, false],
    ['no playout layer, the covering time reached, nobody on', { mode: null }, { link_lost: lost({ covers_ms: NOW }) }, true],
    ['no playout layer, before the covering time', { mode: null }, { link_lost: lost({ covers_ms: NOW + 1 }) }, false],
    ['no playout layer, a presenter keeps the air', { mode: null }, { holders: ['Pat'], link_lost: lost({ covers_ms: NOW - 1 }) }, false],
    ['no loss', {}, {}, false],
  ])('%s', (_what, extra, p, expected) => {
    expect(covered(v({ ...extra, post: post(p) }))).toBe(expected);
  });
});

describe('the air question', () => {
  const delay = (ms: number) => ({ delay_ms: ms, target_ms: 20_000, rebuilding: false, dumps: 0, dumped_at_ms: null });
  const desk = (ms: number) => ({ reachable: true, error: null, playout: { connected: true, for_ms: 1 }, delay: delay(ms), picture: null });
  it.each<[string, Parameters<typeof airQuestion>[0], Partial<StudioView>, boolean, string, string[]]>([
    ['the delay at 0.4 s', 'end', { desk: desk(400) }, false, 'Live from the Fern ends for listeners.',
      ['Pat and Ria go off air now. They stay in the room, and callers stay in the queue.', 'Automation takes the air.']],
    ['the delay at 0.5 s names 1 s, and sounding carts fade', 'end', { desk: desk(500) }, true, 'Live from the Fern ends for listeners.',
      ['Pat and Ria go off air now. They stay in the room, and callers stay in the queue.', 'Every cart that is sounding fades.',
        'Listeners hear the last 1 s of the show, which the profanity delay still holds, and then automation takes the air.']],
    ['a next host standing by names no automation', 'end',
      { sources: [strip('pat', 'Pat Quill', 'presenter', 1)], post: post({ standing_since_ms: NOW - 5000 }) }, false,
      'Kit is standing by: Night Shift starts as you end.',
      ['Pat goes off air now. They stay in the room, and callers stay in the queue.', 'End show passes the air to Kit, at once. Nothing goes to automation.']],
    ['no playout layer', 'end', { mode: null, sources: [] }, false, 'Live from the Fern ends for listeners.',
      ['Nobody is on air.', 'This station has no automation to hand the air to (it needs the database and playout), so that is all that happens.']],
    ['automation already holds the air', 'end', { mode: 'auto', sources: [] }, false, 'Live from the Fern ends for listeners.',
      ['Nobody is on air.', 'Automation already holds the air.']],
    ['the desk not answering', 'end', { desk: { reachable: false, error: 'x', playout: { connected: false, for_ms: null }, delay: null, picture: null } }, false,
      'Live from the Fern ends for listeners.',
      ['The desk is not answering, so nobody can be taken off air from here.', 'Automation takes the air.']],
    ['auto', 'auto', {}, false, 'Listeners stop hearing Pat and Ria at once, without waiting for the profanity delay.',
      ['Nobody is taken off air: whoever is open stays open in the room, and says OPEN, not ON AIR.',
        'To end the show properly, with the delay played out and the carts faded, use End show instead.']],
    ['live, one open', 'live', { mode: 'auto', sources: [strip('pat', 'Pat Quill', 'presenter', 1)] }, false,
      'Pat is open at the desk and reaches listeners the moment you confirm.', ['Automation still fills any silence if the desk goes quiet.']],
  ])('%s', (_what, ask, extra, carts, lead, lines) => {
    const q = airQuestion(ask, v(extra), carts);
    expect(q.lead).toBe(lead);
    expect(q.lines).toEqual(lines);
  });

  it('automation text only where there is automation to speak of', () => {
    expect(airQuestion('end', v({ mode: null }), false).automation).toBe(false);
    expect(airQuestion('end', v({ post: post({ standing_since_ms: NOW }) }), false).automation).toBe(false);
    expect(airQuestion('end', v(), false).automation).toBe(true);
  });
});

describe('the next seat’s words', () => {
  const kit = own('src-kit', 'Kit Vale', 3, 'k-kit');
  const at = (tail: string) => expect.stringMatching(new RegExp(`^On air by the schedule at \\d\\d:\\d\\d:\\d\\d${tail}$`));
  const since = NOW - 20_000;
  const notStarted = { name: 'Night Shift', slug: 'night-shift', start_ms: NOW + 600_000, started: false };
  it.each<[string, Partial<Post>, unknown, boolean]>([
    ['the late count runs', { late_ends_ms: NOW + 20_000, standing_since_ms: since }, 'by the schedule', true],
    ['not standing by', { state: 'connecting' }, 'Standing by once their link is steady.', false],
    ['held by another, someone keeps the air', { held_by: 'ada', holders: ['Pat'], standing_since_ms: since }, 'Handover held by ada: on air when you end the show.', false],
    ['held by the station key, nobody keeps the air', { held_by: 'station key', standing_since_ms: since }, 'Handover held by the station key.', false],
    ['held by this user', { held_by: 'me', standing_since_ms: since }, 'Handover held by you.', false],
    ['the grace runs while someone keeps the air', { grace_ends_ms: NOW + 40_000, holders: ['Pat'], standing_since_ms: since }, at(', or when you end the show\\.'), true],
    ['the grace runs, nobody keeps the air', { grace_ends_ms: NOW + 40_000, standing_since_ms: since }, at('\\.'), true],
    ['a time without a grace', { on_air_at_ms: NOW + 40_000, standing_since_ms: since }, at('\\.'), false],
    ['no count, standing by, someone keeps the air', { holders: ['Pat'], standing_since_ms: since }, 'On air when you end the show.', false],
    ['no count, not stood by, someone keeps the air', { holders: ['Pat'] }, 'The schedule is not counting them on.', false],
    ['no count, nobody keeps the air', { standing_since_ms: since }, 'Nothing is counted: Kit goes on air by their own press.', false],
    ['before the show, a time and nobody keeping the air', { show: notStarted, on_air_at_ms: NOW + 600_000 }, at('\\.'), false],
    ['before the show, someone keeps the air', { show: notStarted, holders: ['Pat'], standing_since_ms: since },
      expect.stringMatching(/^The post is at \d\d:\d\d:\d\d\. Or on air when you end the show\.$/), false],
    ['before the show, not stood by', { show: notStarted, holders: ['Pat'] }, expect.stringMatching(/^The post is at \d\d:\d\d:\d\d\.$/), false],
  ])('%s', (_what, extra, text, counting) => {
    const said = nextSeatWords(v({ sources: [kit], post: post(extra) }), NOW, 'me');
    expect(said.text).toEqual(text);
    expect(said.count !== null).toBe(counting);
  });

  it('counts follow the station’s clock, however far the computer’s clock is off', () => {
    const view = v({ sources: [kit], post: post({ grace_ends_ms: NOW + 40_000, standing_since_ms: since }) });
    try {
      for (const skew of [-3_600_000, -1_000, 0, 86_400_000]) {
        vi.setSystemTime(NOW + skew);
        applyView(view);
        vi.setSystemTime(NOW + skew + 10_000);
        tick();
        expect(nextSeatWords(studio.view!, stationNow(), null).count?.text).toBe('−0:30');
      }
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('words', () => {
  it.each([['Kit', 'Kit’s'], ['James', 'James’']])('%s', (name, said) => expect(possessive(name)).toBe(said));

  it.each<[Parameters<typeof endNote>[0], string, string]>([
    [{ off_air: 2, passed_to: 'Kit Vale', automation_in_ms: null }, 'Kit has the air', '2 sources are off air. The air passed to Kit; nothing went to automation.'],
    [{ off_air: 1, passed_to: null, automation_in_ms: null }, 'The show is over', '1 source is off air. The carts are fading. This station has no automation to hand the air to.'],
    [{ off_air: 0, passed_to: null, automation_in_ms: 0 }, 'The show is over', 'Nobody was on air. Automation already holds the air.'],
    [{ off_air: 1, passed_to: null, automation_in_ms: 20_000 }, 'The show is over', '1 source is off air. Automation takes the air in 20 s, when the last of the delay has played out.'],
  ])('the end note %#', (answer, title, message) => {
    expect(endNote(answer)).toEqual({ title, message });
  });
});

describe('the air’s toasts', () => {
  const base: Omit<AirToastFacts, 'view' | 'now'> = {
    preparing: false, handoverOff: false, handoverTo: null, lostDismissed: [], graceDismissed: [], toldSources: [], sourceSlots: {},
    showName: (slug: string) => (slug === 'night-shift' ? 'Night Shift' : ''), zoneTime: () => '22:00',
  };
  const pat = strip('pat', 'Pat Quill', 'presenter', 1);
  it.each<[string, Partial<StudioView>, Partial<typeof base>, 'lost' | 'count', Record<string, unknown> | null]>([
    ['lost and covered, host absent', { sources: [], post: post({ link_lost: lost({ covered: true }) }) }, {}, 'lost',
      { title: 'Kit’s link is lost', message: expect.stringMatching(/^Automation covers\. Their place is kept until \d\d:\d\d\.$/) }],
    ['lost but dismissed here', { sources: [], post: post({ link_lost: lost({ covered: true }) }) }, { lostDismissed: [`k-kit@${NOW - 30_000}`] }, 'lost', null],
    ['lost, not covered yet', { sources: [], post: post({ link_lost: lost() }) }, {}, 'lost', null],
    ['the grace with a presenter keeping the air offers On air', { sources: [pat, own('src-kit', 'Kit Vale', 3, 'k-kit')], post: post({ holders: ['Pat'], grace_ends_ms: NOW + 20_000 }) }, {},
      'count', { kind: 'grace', onAir: true, lead: 'Kit goes on air' }],
    ['the grace in a preparing window offers nothing', { sources: [pat, own('src-kit', 'Kit Vale', 3, 'k-kit')], post: post({ holders: ['Pat'], grace_ends_ms: NOW + 20_000 }) }, { preparing: true },
      'count', { kind: 'grace', onAir: false, message: expect.stringMatching(/Or end the show, and the air passes now\.$/) }],
    ['the grace once held is no toast', { sources: [own('src-kit', 'Kit Vale', 3, 'k-kit')], post: post({ held_by: 'ada', grace_ends_ms: NOW + 20_000 }) }, { toldSources: ['src-kit'] }, 'count', null],
    ['the late count offers Go on air by ⇧⏎', { sources: [own('src-kit', 'Kit Vale', 3, 'k-kit', { source: { key: 'k-kit', show: 'night-shift', way: 'srt', format: '', connected_ms: 90_000, leveller_db: 0, monitor: true } })], post: post({ late_ends_ms: NOW + 20_000 }) }, {},
      'count', { kind: 'late', onAir: true, notYet: true }],
    ['an own studio just arrived, for their show', { sources: [own('src-kit', 'Kit Vale', 3, 'k-kit')], post: post({ state: 'connecting' }) }, {},
      'count', { kind: 'arrived', title: 'Kit is standing by', message: 'From their own studio, for Night Shift at 22:00.' }],
    ['an own studio already told', { sources: [own('src-kit', 'Kit Vale', 3, 'k-kit')], post: null }, { toldSources: ['src-kit'] }, 'count', null],
  ])('%s', (_what, extra, facts, which, expected) => {
    const f = { ...base, ...facts, view: v(extra), now: NOW };
    const t = which === 'lost' ? lostToast(f) : countToast(f);
    if (expected === null) expect(t).toBeNull();
    else expect(t).toMatchObject(expected);
  });
});
