import { describe, expect, it } from 'vitest';
import type { Tab } from '../../frame/studio.svelte';
import { isAirAction } from './actions';
import { chordText, DeskKeys, type KeyContext, type KeyFacts, type KeyResult } from './deskkeys';

type Mods = Partial<Omit<KeyFacts, 'code'>>;
const facts = (code: string, mods: Mods = {}): KeyFacts =>
  ({ code, ctrl: false, shift: false, alt: false, meta: false, repeat: false, ...mods });
const ctx = (tab: Tab = 'desk', extra: Partial<KeyContext> = {}): KeyContext => ({ tab, inTextField: false, dialog: null, ...extra });

/** What a result comes to: "page" (not handled), "swallowed", or the action. */
function said(r: KeyResult): unknown {
  if (!r.handled) return 'page';
  if (!r.action) return 'swallowed';
  const { key: _key, ...rest } = r.action;
  return rest;
}

const press = (code: string, mods: Mods = {}, context = ctx(), keys = new DeskKeys(), now = 0) => said(keys.down(facts(code, mods), context, now));

describe('the key map', () => {
  const C = { ctrl: true };
  it.each<[string, string, Mods, KeyContext, unknown]>([
    // any tab, with Ctrl
    ['Ctrl+1 chooses the desk', 'Digit1', C, ctx('carts'), { type: 'tab', tab: 'desk' }],
    ['Meta counts as Ctrl', 'Digit2', { meta: true }, ctx(), { type: 'tab', tab: 'screener' }],
    ['Ctrl+3', 'Digit3', C, ctx(), { type: 'tab', tab: 'carts' }],
    ['Ctrl+4 is the chat', 'Digit4', C, ctx(), { type: 'tab', tab: 'chat' }],
    ['Ctrl+5', 'Digit5', C, ctx(), { type: 'tab', tab: 'schedule' }],
    ['Ctrl+1 works in a text field', 'Digit1', C, ctx('desk', { inTextField: true }), { type: 'tab', tab: 'desk' }],
    ['Ctrl+6 is no key', 'Digit6', C, ctx(), 'page'],
    ['Ctrl+Shift+1 is no key', 'Digit1', { ctrl: true, shift: true }, ctx(), 'page'],
    ['Ctrl+Alt+1 is no key', 'Digit1', { ctrl: true, alt: true }, ctx(), 'page'],
    ['Ctrl+R arms a restart', 'KeyR', C, ctx(), { type: 'arm', what: 'restart-playout' }],
    ['Ctrl+R in a text field is swallowed', 'KeyR', C, ctx('desk', { inTextField: true }), 'swallowed'],
    ['Ctrl+Enter posts on the screener', 'Enter', C, ctx('screener'), { type: 'post' }],
    ['Ctrl+keypad Enter posts too', 'NumpadEnter', C, ctx('screener'), { type: 'post' }],
    ['Ctrl+Enter on the desk is the page’s', 'Enter', C, ctx('desk'), 'page'],
    ['Ctrl+Shift+E ends the show', 'KeyE', { ctrl: true, shift: true }, ctx('carts'), { type: 'end-show' }],
    ['Ctrl+Shift+S opens the stations', 'KeyS', { ctrl: true, shift: true }, ctx(), { type: 'stations' }],
    ['Ctrl+Shift+S in a text field is swallowed', 'KeyS', { ctrl: true, shift: true }, ctx('desk', { inTextField: true }), 'swallowed'],
    ['Ctrl+T holds the talk to the screener', 'KeyT', C, ctx('schedule'), { type: 'talk-seat', held: true }],
    ['Ctrl+D arms a drop', 'KeyD', C, ctx(), { type: 'arm', what: 'drop' }],
    ['Ctrl+D in a text field is swallowed', 'KeyD', C, ctx('desk', { inTextField: true }), 'swallowed'],
    ['Ctrl+F3 chooses bank 3', 'F3', C, ctx(), { type: 'bank', n: 3 }],
    ['Ctrl+F2 in a text field goes to the page', 'F2', C, ctx('desk', { inTextField: true }), 'page'],
    ['Ctrl+F6 is no bank', 'F6', C, ctx(), 'page'],
    // any tab, no modifier, outside text fields
    ['F1 fires cart 1', 'F1', {}, ctx('schedule'), { type: 'cart', n: 1 }],
    ['F6 fires cart 6', 'F6', {}, ctx(), { type: 'cart', n: 6 }],
    ['F7 switches the picture', 'F7', {}, ctx('screener'), { type: 'picture' }],
    ['Delete arms a dump', 'Delete', {}, ctx('carts'), { type: 'arm', what: 'dump' }],
    ['F1 in a text field is the page’s', 'F1', {}, ctx('desk', { inTextField: true }), 'page'],
    ['Alt+F1 is the page’s', 'F1', { alt: true }, ctx(), 'page'],
    // desk
    ['1 puts strip 1 on air', 'Digit1', {}, ctx(), { type: 'on', strip: 1 }],
    ['6 is playout’s strip', 'Digit6', {}, ctx(), { type: 'on', strip: 6 }],
    ['7 is no strip', 'Digit7', {}, ctx(), 'page'],
    ['Q cues strip 1', 'KeyQ', {}, ctx(), { type: 'cue', strip: 1 }],
    ['Y cues strip 6', 'KeyY', {}, ctx(), { type: 'cue', strip: 6 }],
    ['S holds talk on strip 2', 'KeyS', {}, ctx(), { type: 'talk', strip: 2, held: true }],
    ['H holds talk on strip 6', 'KeyH', {}, ctx(), { type: 'talk', strip: 6, held: true }],
    ['Z mutes strip 1', 'KeyZ', {}, ctx(), { type: 'mute', strip: 1 }],
    ['N mutes strip 6', 'KeyN', {}, ctx(), { type: 'mute', strip: 6 }],
    ['P takes a caller', 'KeyP', {}, ctx(), { type: 'take-caller' }],
    ['Shift+Enter hands over', 'Enter', { shift: true }, ctx(), { type: 'handover' }],
    ['Shift+keypad Enter hands over', 'NumpadEnter', { shift: true }, ctx(), { type: 'handover' }],
    ['Shift+1 is no desk key', 'Digit1', { shift: true }, ctx(), 'page'],
    ['1 in a text field is typed', 'Digit1', {}, ctx('desk', { inTextField: true }), 'page'],
    ['Alt+1 is the page’s', 'Digit1', { alt: true }, ctx(), 'page'],
    // carts
    ['1 fires slot 1', 'Digit1', {}, ctx('carts'), { type: 'cart-key', n: 1 }],
    ['Y fires slot 12', 'KeyY', {}, ctx('carts'), { type: 'cart-key', n: 12 }],
    ['N fires slot 24', 'KeyN', {}, ctx('carts'), { type: 'cart-key', n: 24 }],
    ['Shift+A cues slot 13', 'KeyA', { shift: true }, ctx('carts'), { type: 'cart-cue', n: 13 }],
    ['Space stops the last', 'Space', {}, ctx('carts'), { type: 'cart-stop-last' }],
    ['Shift+Space arms the fade', 'Space', { shift: true }, ctx('carts'), { type: 'arm', what: 'fade-all' }],
    ['Left moves across', 'ArrowLeft', {}, ctx('carts'), { type: 'cart-move', dx: -1, dy: 0 }],
    ['Down moves down', 'ArrowDown', {}, ctx('carts'), { type: 'cart-move', dx: 0, dy: 1 }],
    ['Enter fires the slot', 'Enter', {}, ctx('carts'), { type: 'cart-enter' }],
    // schedule
    ['Left is last week', 'ArrowLeft', {}, ctx('schedule'), { type: 'week', by: -1 }],
    ['Right is next week', 'ArrowRight', {}, ctx('schedule'), { type: 'week', by: 1 }],
    ['Shift+Right is the page’s', 'ArrowRight', { shift: true }, ctx('schedule'), 'page'],
    ['T is today', 'KeyT', {}, ctx('schedule'), { type: 'today' }],
    ['D shows a day', 'KeyD', {}, ctx('schedule'), { type: 'view', value: 'day' }],
    ['W shows the week', 'KeyW', {}, ctx('schedule'), { type: 'view', value: 'week' }],
    // screener
    ['9 jumps to the ninth caller', 'Digit9', {}, ctx('screener'), { type: 'queue-jump', n: 9 }],
    ['Up moves in the queue', 'ArrowUp', {}, ctx('screener'), { type: 'queue-move', by: -1 }],
    ['T holds the screener’s talk', 'KeyT', {}, ctx('screener'), { type: 'screen-talk', held: true }],
    ['P sends', 'KeyP', {}, ctx('screener'), { type: 'send' }],
    ['W sends back', 'KeyW', {}, ctx('screener'), { type: 'back' }],
    ['N focuses the name', 'KeyN', {}, ctx('screener'), { type: 'focus-name' }],
    ['S slows the chat', 'KeyS', {}, ctx('screener'), { type: 'mode', value: 'slow' }],
    ['K holds new people', 'KeyK', {}, ctx('screener'), { type: 'mode', value: 'hold_new' }],
    ['L trusts links', 'KeyL', {}, ctx('screener'), { type: 'mode', value: 'links_trusted' }],
    ['G arms the influx', 'KeyG', {}, ctx('screener'), { type: 'arm', what: 'influx' }],
    ['H hides', 'KeyH', {}, ctx('screener'), { type: 'mod-hide' }],
    ['O times out', 'KeyO', {}, ctx('screener'), { type: 'mod-timeout' }],
    ['D leaves it', 'KeyD', {}, ctx('screener'), { type: 'mod-leave' }],
    ['Enter releases', 'Enter', {}, ctx('screener'), { type: 'mod-release' }],
    ['A acknowledges', 'KeyA', {}, ctx('screener'), { type: 'acknowledge' }],
    ['F features', 'KeyF', {}, ctx('screener'), { type: 'feature' }],
    ['I invites', 'KeyI', {}, ctx('screener'), { type: 'invite' }],
    ['R replies', 'KeyR', {}, ctx('screener'), { type: 'reply' }],
    ['End goes to the newest', 'End', {}, ctx('screener'), { type: 'newest' }],
    ['Shift+C releases the place', 'KeyC', { shift: true }, ctx('screener'), { type: 'release-place' }],
    ['Shift+B arms a ban', 'KeyB', { shift: true }, ctx('screener'), { type: 'arm', what: 'ban' }],
    ['Shift+U releases all', 'KeyU', { shift: true }, ctx('screener'), { type: 'release-all' }],
    ['Shift+X hides all', 'KeyX', { shift: true }, ctx('screener'), { type: 'hide-all' }],
    ['Shift+E escalates', 'KeyE', { shift: true }, ctx('screener'), { type: 'escalate' }],
    ['Shift+P pins', 'KeyP', { shift: true }, ctx('screener'), { type: 'pin' }],
    ['Shift+M passes', 'KeyM', { shift: true }, ctx('screener'), { type: 'pass' }],
    ['Shift+Q is the page’s', 'KeyQ', { shift: true }, ctx('screener'), 'page'],
    // Escape
    ['Escape, nothing armed', 'Escape', {}, ctx(), { type: 'escape' }],
    ['Escape in a text field leaves it', 'Escape', {}, ctx('desk', { inTextField: true }), { type: 'leave-field' }],
    ['Escape with the statement open cancels it', 'Escape', {}, ctx('screener', { dialog: 'statement' }), { type: 'sor-cancel' }],
    // the statement of reasons
    ['1 then nothing', 'Digit1', {}, ctx('screener', { dialog: 'statement' }), { type: 'sor-then', value: 'none' }],
    ['3 then a ban', 'Digit3', {}, ctx('screener', { dialog: 'statement' }), { type: 'sor-then', value: 'ban' }],
    ['A abuse', 'KeyA', {}, ctx('screener', { dialog: 'statement' }), { type: 'sor-reason', value: 'abuse' }],
    ['T off topic', 'KeyT', {}, ctx('screener', { dialog: 'statement' }), { type: 'sor-reason', value: 'off_topic' }],
    ['C suspected CSAM', 'KeyC', {}, ctx('screener', { dialog: 'statement' }), { type: 'sor-reason', value: 'suspected_csam' }],
    ['Enter sends it', 'NumpadEnter', {}, ctx('screener', { dialog: 'statement' }), { type: 'sor-send' }],
    ['Ctrl+T still talks', 'KeyT', C, ctx('screener', { dialog: 'statement' }), { type: 'talk-seat', held: true }],
    ['Ctrl+1 is swallowed', 'Digit1', C, ctx('screener', { dialog: 'statement' }), 'swallowed'],
    ['Tab moves the focus', 'Tab', {}, ctx('screener', { dialog: 'statement' }), 'page'],
    ['Space is the page’s', 'Space', {}, ctx('screener', { dialog: 'statement' }), 'page'],
    ['a letter in its text field is typed', 'KeyA', {}, ctx('screener', { dialog: 'statement', inTextField: true }), 'page'],
    ['Shift+A is swallowed', 'KeyA', { shift: true }, ctx('screener', { dialog: 'statement' }), 'swallowed'],
    ['any other key is swallowed', 'KeyQ', {}, ctx('screener', { dialog: 'statement' }), 'swallowed'],
    ['Delete does not dump through it', 'Delete', {}, ctx('screener', { dialog: 'statement' }), 'swallowed'],
  ])('%s', (_what, code, mods, context, expected) => {
    expect(press(code, mods, context)).toEqual(expected);
  });

  it('reads the physical key: on a French layout the key marked A is KeyQ, and cues strip 1', () => {
    // AZERTY: the key in QWERTY's Q place types "a" but its code stays KeyQ.
    const keys = new DeskKeys();
    const r = keys.down({ ...facts('KeyQ'), key: 'a' } as KeyFacts, ctx(), 0);
    expect(said(r)).toEqual({ type: 'cue', strip: 1 });
  });

  it.each<[string, KeyFacts, string]>([
    ['plain', facts('Delete'), 'Delete'],
    ['Ctrl', facts('KeyR', { ctrl: true }), 'C-KeyR'],
    ['Meta as Ctrl', facts('KeyR', { meta: true }), 'C-KeyR'],
    ['all three', facts('KeyB', { ctrl: true, alt: true, shift: true }), 'C-A-S-KeyB'],
  ])('chord text, %s', (_what, f, chord) => expect(chordText(f)).toBe(chord));
});

describe('two presses, holds and repeats', () => {
  it('Delete twice within 3 s dumps; Delete, Q, Delete arms again instead', () => {
    const keys = new DeskKeys();
    expect(press('Delete', {}, ctx(), keys, 0)).toEqual({ type: 'arm', what: 'dump' });
    expect(press('Delete', {}, ctx(), keys, 3000)).toEqual({ type: 'dump' });
    expect(keys.armedNow(3000)).toBeNull();

    expect(press('Delete', {}, ctx(), keys, 10_000)).toEqual({ type: 'arm', what: 'dump' });
    expect(press('KeyQ', {}, ctx(), keys, 10_500)).toEqual({ type: 'cue', strip: 1 });
    expect(keys.armedNow(10_500)).toBeNull();
    expect(press('Delete', {}, ctx(), keys, 11_000)).toEqual({ type: 'arm', what: 'dump' });
  });

  it('a second press after 3 s arms anew; another chord arms anew', () => {
    const keys = new DeskKeys();
    press('Delete', {}, ctx(), keys, 0);
    expect(press('Delete', {}, ctx(), keys, 3001)).toEqual({ type: 'arm', what: 'dump' });
    expect(press('KeyR', { ctrl: true }, ctx(), keys, 3100)).toEqual({ type: 'arm', what: 'restart-playout' });
    expect(keys.armedNow(3100)).toBe('restart-playout');
    expect(press('KeyR', { ctrl: true }, ctx(), keys, 3200)).toEqual({ type: 'restart-playout' });
  });

  it('Delete held down: repeats are swallowed while armed; let go and press again, and it dumps', () => {
    const keys = new DeskKeys();
    press('Delete', {}, ctx(), keys, 0);
    for (const t of [500, 530, 560]) expect(press('Delete', { repeat: true }, ctx(), keys, t)).toBe('swallowed');
    expect(said(keys.up('Delete'))).toBe('page');
    expect(press('Delete', {}, ctx(), keys, 900)).toEqual({ type: 'dump' });
  });

  it('a repeat with nothing armed and no Ctrl goes to the page (a letter held in a field types on)', () => {
    expect(press('KeyJ', { repeat: true })).toBe('page');
    expect(press('KeyJ', { repeat: true, ctrl: true })).toBe('swallowed');
  });

  it.each(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft'])(
    '%s alone goes to the page and never cancels an arming', (code) => {
      const keys = new DeskKeys();
      press('Delete', {}, ctx(), keys, 0);
      expect(press(code, { shift: code.startsWith('Shift'), ctrl: code.startsWith('Control'), alt: code.startsWith('Alt') }, ctx(), keys, 100)).toBe('page');
      expect(press('Delete', {}, ctx(), keys, 200)).toEqual({ type: 'dump' });
    });

  it('any other key, even one the studio does not use, cancels the first press', () => {
    const keys = new DeskKeys();
    press('Delete', {}, ctx(), keys, 0);
    expect(press('KeyJ', {}, ctx(), keys, 100)).toBe('page');
    expect(keys.armedNow(100)).toBeNull();
  });

  it('Escape while armed disarms, and nothing else', () => {
    const keys = new DeskKeys();
    press('KeyR', { ctrl: true }, ctx(), keys, 0);
    expect(press('Escape', {}, ctx('desk', { inTextField: true }), keys, 100)).toEqual({ type: 'disarm' });
    expect(press('KeyR', { ctrl: true }, ctx(), keys, 200)).toEqual({ type: 'arm', what: 'restart-playout' });
  });

  it('an arming older than 3 s is dropped when asked', () => {
    const keys = new DeskKeys();
    press('Delete', {}, ctx(), keys, 0);
    expect(keys.armedNow(3000)).toBe('dump');
    expect(keys.armedNow(3001)).toBeNull();
  });

  it('Ctrl+R typed in a text field is swallowed and arms nothing', () => {
    const keys = new DeskKeys();
    expect(press('KeyR', { ctrl: true }, ctx('desk', { inTextField: true }), keys, 0)).toBe('swallowed');
    expect(keys.armedNow(0)).toBeNull();
  });

  it('holding A sends one talk press, swallows the repeats, and the release sends the other half', () => {
    const keys = new DeskKeys();
    const first = keys.down(facts('KeyA'), ctx(), 0);
    expect(first).toEqual({ handled: true, action: { type: 'talk', strip: 1, held: true, key: 'KeyA' } });
    expect(press('KeyA', { repeat: true }, ctx(), keys, 40)).toBe('swallowed');
    // A second keydown without a repeat flag (some platforms) is swallowed too.
    expect(press('KeyA', {}, ctx(), keys, 80)).toBe('swallowed');
    expect(keys.up('KeyA')).toEqual({ handled: true, action: { type: 'talk', strip: 1, held: false, key: 'KeyA' } });
    expect(keys.up('KeyA')).toEqual({ handled: false });
  });

  it('A held, then the window loses focus: releaseAll gives the release and clears holds and arming', () => {
    const keys = new DeskKeys();
    keys.down(facts('KeyA'), ctx(), 0);
    keys.down(facts('KeyT', { ctrl: true }), ctx(), 10);
    keys.down(facts('Delete'), ctx(), 20);
    expect(keys.releaseAll()).toEqual([
      { type: 'talk', strip: 1, held: false, key: 'KeyA' },
      { type: 'talk-seat', held: false, key: 'KeyT' },
    ]);
    expect(keys.armedNow(30)).toBeNull();
    expect(keys.up('KeyA')).toEqual({ handled: false });
  });

  it('the statement of reasons clears an arming', () => {
    const keys = new DeskKeys();
    press('KeyG', {}, ctx('screener'), keys, 0);
    press('KeyA', {}, ctx('screener', { dialog: 'statement' }), keys, 100);
    expect(keys.armedNow(100)).toBeNull();
  });
});

describe('air and free actions', () => {
  it.each<[string, string | undefined, boolean]>([
    ['on', undefined, true], ['talk', undefined, true], ['cart-enter', undefined, true], ['focus-name', undefined, true],
    ['tab', undefined, false], ['escape', undefined, false], ['bank', undefined, false], ['stations', undefined, false],
    ['arm', 'dump', true], ['arm', 'restart-playout', true], ['arm', 'fade-all', true],
    ['arm', 'influx', false], ['arm', 'ban', false],
  ])('%s %s: air %s', (type, what, air) => {
    expect(isAirAction({ type: type as never, what })).toBe(air);
  });
});
