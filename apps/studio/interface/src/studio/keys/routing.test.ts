import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { account } from '../../frame/account.svelte';
import { releaseHeldKeys, setHeldKeyRelease } from '../../frame/held';
import { windowMode } from '../../frame/prepare.svelte';
import { applyView, notify, studio } from '../../frame/studio.svelte';
import { makeView } from '../../frame/test-views';
import { runStationResets } from '../../lib/lifecycle';
import type { SessionRecord, Step } from '../../lib/records';
import { fakeStation, settled, type FakeStation } from '../test-station';
import { armedFor, keyDown, keyUp, pressTwice, releaseAllKeys, resetKeys, type KeyEventLike, type KeyRouting } from './routing';
import { runAction } from './run';

const pat: SessionRecord = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat Quill', username: 'pat' }, preparing: false };

let station: FakeStation;
let dialog = false;
const routing: KeyRouting = { adding: () => false, dialogOpen: () => dialog, statementOpen: () => false };

type Mods = Partial<Pick<KeyEventLike, 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey' | 'repeat' | 'defaultPrevented'>>;
function key(code: string, mods: Mods = {}): KeyEventLike & { prevented: boolean } {
  const e = {
    code, key: code === 'Escape' ? 'Escape' : code, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false,
    repeat: false, defaultPrevented: false, target: null, prevented: false, ...mods,
    preventDefault() {
      e.prevented = true;
    },
  };
  return e;
}
const down = (code: string, mods: Mods = {}) => {
  const e = key(code, mods);
  keyDown(e, routing);
  return e;
};
const up = (code: string) => {
  const e = key(code);
  keyUp(e);
  return e;
};

beforeEach(() => {
  station = fakeStation();
  runStationResets();
  resetKeys();
  setHeldKeyRelease(releaseAllKeys);
  dialog = false;
  account.me = pat;
  account.loaded = true;
  applyView(makeView('callers'));
});
afterEach(() => {
  vi.unstubAllGlobals();
  setHeldKeyRelease(() => {});
});

describe('the gates', () => {
  it('a preparing window: 1 only nudges the banner, and Ctrl+1 still changes tab', async () => {
    account.me = { ...pat, preparing: true };
    studio.tab = 'desk';
    const e = down('Digit1');
    await settled();
    expect(e.prevented).toBe(true);
    expect(windowMode.nudgedAt).toBeGreaterThan(0);
    expect(station.commands()).toEqual([]);

    studio.tab = 'carts';
    down('Digit1', { ctrlKey: true });
    await settled();
    expect(studio.tab).toBe('desk');
  });

  it('a preparing window refuses the first press of Dump, and a button’s too', async () => {
    account.me = { ...pat, preparing: true };
    down('Delete');
    expect(studio.armed).toBeNull();
    await pressTwice('end-pass', { type: 'end-pass', identity: 'guest-ria' }, 'guest-ria');
    expect(studio.armed).toBeNull();
    expect(windowMode.nudgedAt).toBeGreaterThan(0);
  });

  it.each<[Step, string | null]>([
    ['guests', 'Taking a caller is off at Guests'],
    ['full', null],
  ])('P at %s is refused, with the step note %s', async (step, title) => {
    applyView(makeView(step));
    const e = down('KeyP');
    expect(e.prevented).toBe(true);
    expect(studio.offNote?.title ?? null).toBe(title);
    await settled();
    expect(station.sent.filter((s) => s.method === 'POST')).toEqual([]);
  });

  it('Delete below Callers is refused with the step note and arms nothing', () => {
    applyView(makeView('guests'));
    down('Delete');
    expect(studio.offNote?.title).toBe('Dump is off at Guests');
    expect(studio.armed).toBeNull();
    // The second press is another first press: still refused, still nothing armed.
    down('Delete');
    expect(studio.armed).toBeNull();
  });

  it('with a dialog open only Ctrl+T reaches the studio; Escape is the dialog’s', async () => {
    dialog = true;
    notify('good', 'Saved', 'It is saved.');
    const esc = down('Escape');
    expect([esc.prevented, studio.note?.title]).toEqual([false, 'Saved']);
    expect(down('Digit2').prevented).toBe(false);
    applyView(makeView('full', { seats: { presenter: 'pat-quill', presenter_name: 'Pat Quill', screener: 'sky', screener_name: 'Sky Morgan' } }));
    expect(down('KeyT', { ctrlKey: true }).prevented).toBe(true);
    await settled();
    expect(station.commands()).toEqual([{ op: 'talk_to', identity: 'pat-quill', to: 'sky', on: true }]);
  });

  it('Settings keeps plain keys for its forms; Ctrl+1 leaves it for the desk', () => {
    studio.settings = true;
    expect(down('Digit1').prevented).toBe(false);
    down('Digit1', { ctrlKey: true });
    expect([studio.settings, studio.tab]).toEqual([false, 'desk']);
  });

  it('Ctrl+1 to 5 leave Settings even under one of its dialogs; elsewhere a dialog still holds them', () => {
    dialog = true;
    studio.settings = true;
    expect(down('Digit3', { ctrlKey: true, shiftKey: true }).prevented).toBe(false);
    expect(studio.settings).toBe(true);
    down('Digit3', { ctrlKey: true });
    expect([studio.settings, studio.tab]).toEqual([false, 'carts']);
    expect(down('Digit1', { ctrlKey: true }).prevented).toBe(false);
    expect(studio.tab).toBe('carts');
  });

  it('Escape already handled by the page is left alone', () => {
    notify('good', 'Saved', 'It is saved.');
    down('Escape', { defaultPrevented: true });
    expect(studio.note?.title).toBe('Saved');
  });
});

describe('the store’s arming', () => {
  it('a button’s first press survives keys the studio does not use, and any studio key cancels it', () => {
    studio.armed = { what: 'end-pass', at: Date.now(), identity: 'guest-ria' };
    down('Enter');
    down('ShiftLeft', { shiftKey: true });
    expect(studio.armed?.what).toBe('end-pass');
    down('KeyQ');
    expect(studio.armed).toBeNull();
  });

  it('⌃D’s first press is the Drop button’s on strip 4, and no other tile’s', () => {
    applyView(makeView('callers'));
    down('KeyD', { ctrlKey: true });
    expect(studio.armed).toMatchObject({ what: 'drop', identity: null });
    expect([armedFor('drop', 'caller-jo', true), armedFor('drop', 'caller-jo'), armedFor('end-pass', 'guest-ria', true)]).toEqual([true, false, false]);
  });

  it('Escape clears a button’s "Press again"', () => {
    studio.armed = { what: 'end-pass', at: Date.now(), identity: 'guest-ria' };
    down('Escape');
    expect(studio.armed).toBeNull();
  });

  it('Ctrl+R arms with the note; Ctrl+R again restarts, and the arming is gone', async () => {
    station.answer = (s) => (s.path === '/api/v1/playout/restart' ? { status: 200, body: { words: 'Back in a few seconds.' } } : { status: 200, body: {} });
    down('KeyR', { ctrlKey: true });
    await settled();
    expect([studio.armed?.what, studio.note?.title]).toEqual(['restart-playout', 'Restart playout?']);
    down('KeyR', { ctrlKey: true });
    await settled();
    expect(studio.armed).toBeNull();
    expect(station.sent.map((s) => [s.method, s.path, s.body])).toEqual([['POST', '/api/v1/playout/restart', {}]]);
    expect([studio.note?.title, studio.note?.message]).toEqual(['Playout is restarting', 'Back in a few seconds.']);
  });

  it('a key’s first press and the button’s second press dump once; the key’s model forgets it too', async () => {
    const full = makeView('callers');
    full.desk.delay = { delay_ms: 20_000, target_ms: 20_000, rebuilding: false, dumps: 0, dumped_at_ms: null };
    applyView(full);
    station.answer = () => ({ status: 200, body: full });
    down('Delete');
    await settled();
    await pressTwice('dump', { type: 'dump' });
    await settled();
    expect(station.commands()).toEqual([{ op: 'dump' }]);
    down('Delete');
    await settled();
    expect(station.commands()).toEqual([{ op: 'dump' }]);
    expect(studio.armed?.what).toBe('dump');
  });
});

describe('held keys', () => {
  it('a release is sent only after its press’s request has settled', async () => {
    const held = station.hold();
    station.answer = (s) => (s.body?.on === true ? held.answer : { status: 200, body: makeView('callers') });
    down('KeyS');
    up('KeyS');
    await settled();
    expect(station.commands()).toEqual([{ op: 'talk_to', identity: 'pat-quill', to: 'guest-ria', on: true }]);
    held.release({ status: 200, body: makeView('callers') });
    await settled();
    expect(station.commands()).toEqual([
      { op: 'talk_to', identity: 'pat-quill', to: 'guest-ria', on: true },
      { op: 'talk_to', identity: 'pat-quill', to: 'guest-ria', on: false },
    ]);
    expect(studio.talking).toEqual([]);
  });

  it('a release passes the window-mode gate: a 409 that finds the window preparing still lets Talk close', async () => {
    station.answer = (s) => {
      if (s.path === '/api/v1/sessions/me') return { status: 200, body: { ...pat, preparing: true } };
      if (s.body?.on === true) return { status: 409, body: { error: 'This window is preparing: its keys do not reach the desk.' } };
      return { status: 200, body: makeView('callers') };
    };
    down('KeyS');
    await settled();
    expect(account.me?.preparing).toBe(true);
    expect(studio.note?.title).toBe('Not done');
    up('KeyS');
    await settled();
    expect(station.commands().at(-1)).toEqual({ op: 'talk_to', identity: 'pat-quill', to: 'guest-ria', on: false });
  });

  it('a press refused by the gate leaves nothing to release', async () => {
    account.me = { ...pat, preparing: true };
    down('KeyS');
    up('KeyS');
    await settled();
    expect(station.commands()).toEqual([]);
  });

  it('A held, then the window loses focus: the release goes out once, and the key’s own release later sends nothing', async () => {
    station.answer = () => ({ status: 200, body: makeView('callers') });
    down('KeyS');
    for (let i = 0; i < 3; i++) expect(down('KeyS', { repeat: true }).prevented).toBe(true);
    await releaseHeldKeys();
    await settled();
    up('KeyS');
    await settled();
    expect(station.commands().map((c) => c.on)).toEqual([true, false]);
  });
});

describe('the dispatcher', () => {
  it('an action whose area is not built does nothing', async () => {
    await runAction({ type: 'take-caller' });
    await runAction({ type: 'cart', n: 1 });
    expect(station.sent).toEqual([]);
  });

  it('Escape works down the chain: the step note, then the studio note, then the newest desk notice', () => {
    const notice = (id: string, at: number) => ({ id, surface: 'desk' as const, kind: 'x', at_ms: at, tone: 'good', title: id, message: '' });
    applyView(makeView('callers', { notices: [notice('old', 1), notice('new', 2), { ...notice('screener', 3), surface: 'screener' as const }] }));
    studio.offNote = { feature: 'dump', title: 'Dump is off', message: '', until: Date.now() + 1000 };
    notify('good', 'Saved', '');
    down('Escape');
    expect([studio.offNote, studio.note?.title]).toEqual([null, 'Saved']);
    down('Escape');
    expect(studio.note).toBeNull();
    down('Escape');
    down('Escape');
    expect(studio.dismissed).toEqual(['new', 'old']);
  });
});
