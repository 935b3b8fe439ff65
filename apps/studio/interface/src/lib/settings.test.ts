import { afterEach, describe, expect, it, vi } from 'vitest';
import { leaveCurrentStation, onStationReset, onStationStop, runStationStops } from './lifecycle';
import { station } from './station.svelte';
import { KEYS, readKey, readStationKey, removeKey, writeKey, writeStationKey } from './storage';
import { stubPage } from './test-support';
import { clampZoom, enlarge, fitFactor, reduce, storedZoom, textSize, zoomKey, zoomPercent } from './textsize.svelte';
import { chooseTheme, slotColour, storedTheme } from './theme.svelte';
import { versionAtLeast } from './versions';

afterEach(() => vi.unstubAllGlobals());

describe('storage keys', () => {
  it.each<[string, string | null, Record<string, string>, string | null]>([
    ['the station’s own key', 's4', { 'quillfern.cart-bank@s4': '3', 'quillfern.cart-bank': '5' }, '3'],
    ['no fallback to the bare key for another station', 's4', { 'quillfern.cart-bank': '5' }, null],
    ['the bare key for a station migrated from the older form', 's1', { 'quillfern.cart-bank': '5' }, '5'],
    ['its own key first even then', 's1', { 'quillfern.cart-bank@s1': '2', 'quillfern.cart-bank': '5' }, '2'],
  ])('per station: %s', (_what, id, stored, read) => {
    const page = stubPage();
    station.record = id ? { id, url: 'http://127.0.0.1:1' } : null;
    for (const [k, v] of Object.entries(stored)) page.local.setItem(k, v);
    expect(readStationKey(KEYS.cartBank)).toBe(read);
  });

  it('writes per station always, even for s1', () => {
    const page = stubPage();
    station.record = { id: 's1', url: 'http://127.0.0.1:1' };
    writeStationKey(KEYS.settingsName, 'Ada');
    expect(page.local.getItem('quillfern.settings.name@s1')).toBe('Ada');
    expect(page.local.getItem('quillfern.settings.name')).toBeNull();
  });

  it('swallows a storage that refuses, or that is not there at all', () => {
    const page = stubPage();
    page.local.refuse = true;
    expect(() => writeKey(KEYS.theme, 'light')).not.toThrow();
    expect(readKey(KEYS.theme)).toBeNull();
    expect(() => removeKey(KEYS.theme)).not.toThrow();
    vi.stubGlobal('localStorage', undefined);
    expect(readKey(KEYS.theme)).toBeNull();
    expect(storedTheme()).toBe('dark');
  });
});

describe('theme', () => {
  it('keeps a chosen theme, and falls back to dark for anything else', () => {
    const page = stubPage();
    vi.stubGlobal('document', { documentElement: { setAttribute() {}, removeAttribute() {} } });
    chooseTheme('light');
    expect(storedTheme()).toBe('light');
    page.local.setItem('quillfern.theme', 'solarized');
    expect(storedTheme()).toBe('dark');
  });

  it.each([[1, 'var(--cart-1)'], [12, 'var(--cart-12)'], [0, 'var(--deemph)'], [13, 'var(--deemph)'], [2.5, 'var(--deemph)'], [null, 'var(--deemph)']])(
    'paints slot %s with %s', (slot, paint) => expect(slotColour(slot)).toBe(paint));
});

describe('text size', () => {
  it.each<[string | null, number, string, number]>([
    ['0.75', 0.75, '75%', 0.9],
    ['2.5', 1, '100%', 1.1],
    ['0.6', 1, '100%', 1.1],
    ['2', 2, '200%', 2],
    ['big', 1, '100%', 1.1],
    [null, 1, '100%', 1.1],
  ])('a stored %s gives %s, shown as %s; one step up is %s', (stored, level, shown, up) => {
    const page = stubPage();
    vi.stubGlobal('document', undefined);
    if (stored !== null) page.local.setItem('quillfern.zoom', stored);
    textSize.level = storedZoom();
    expect(textSize.level).toBe(level);
    expect(zoomPercent(textSize.level)).toBe(shown);
    enlarge();
    expect(textSize.level).toBe(up);
    expect(page.local.getItem('quillfern.zoom')).toBe(String(up));
  });

  it('stops at both ends and rounds every change to one decimal', () => {
    stubPage();
    vi.stubGlobal('document', undefined);
    textSize.level = 0.7;
    reduce();
    expect(textSize.level).toBe(0.7);
    expect([clampZoom(1.25), clampZoom(1.35), clampZoom(0.1 + 0.2), clampZoom(9)]).toEqual([1.3, 1.4, 0.7, 2]);
  });

  it.each([
    [1920, 1080, 1], [1280, 720, 1], [3840, 2160, 2], [2560, 1440, 1.35], [2600, 1080, 1],
    [7680, 4320, 2.5], [0, 900, 1], [2016, 1134, 1.05],
  ])('fits a %ix%i window by %s', (w, h, fit) => expect(fitFactor(w, h)).toBe(fit));

  it.each<[string, Partial<KeyboardEvent>, string | null]>([
    ['Ctrl and +', { ctrlKey: true, key: '+' }, 'enlarge'],
    ['Ctrl and =', { ctrlKey: true, key: '=' }, 'enlarge'],
    ['Meta and -', { metaKey: true, key: '-' }, 'reduce'],
    ['Ctrl and _', { ctrlKey: true, key: '_' }, 'reduce'],
    ['Ctrl and 0', { ctrlKey: true, key: '0' }, 'resetZoom'],
    ['Ctrl, Alt and +', { ctrlKey: true, altKey: true, key: '+' }, null],
    ['+ alone', { key: '+' }, null],
    ['Ctrl and 1', { ctrlKey: true, key: '1' }, null],
  ])('%s', (_what, e, action) => {
    const found = zoomKey({ ctrlKey: false, metaKey: false, altKey: false, key: '', ...e });
    expect(found?.name ?? null).toBe(action);
  });
});

describe('versions', () => {
  it.each([
    ['1.0.4', '1.0.4', true], ['1.0', '1.0.4', false], ['1.0', '0.0.0', false], ['2.0.0', '1.0.5', true],
    ['1.10.0', '1.9.9', true], ['1.9.9', '1.10.0', false], [' 1.0.5-rc1 ', '1.0.5', true], ['1.0.3', '1.0.4', false], ['v1.2.3', '1.0.0', false],
  ])('%s is at least %s: %s', (version, least, at) => expect(versionAtLeast(version, least)).toBe(at));
});

describe('the stop and reset lists', () => {
  it('run every task once, past failures, and a stale unregister leaves the newer task', async () => {
    stubPage();
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const ran: string[] = [];
    const unregisterOld = onStationStop('probe', () => ran.push('old'));
    const unregister = [
      onStationStop('probe', () => ran.push('new')),
      onStationStop('broken', () => {
        throw new Error('gone');
      }),
      onStationStop('rejects', () => Promise.reject(new Error('gone'))),
      onStationStop('after', () => ran.push('after')),
    ];
    unregisterOld();
    runStationStops();
    expect(ran).toEqual(['new', 'after']);
    for (const u of unregister) u();
    runStationStops();
    expect(ran).toEqual(['new', 'after']);
    await new Promise((r) => setTimeout(r, 0));
    expect(warned).toHaveBeenCalledTimes(2);
    warned.mockRestore();
  });

  it('a station change stops, refuses further requests, resets and forgets the settled mark, in that order', () => {
    const page = stubPage();
    page.session.setItem('quillfern.prepare.settled', 'acc');
    const seen: string[] = [];
    const unregister = onStationStop('probe', () => seen.push(`stop, changing ${station.changing}`));
    onStationReset('probe', () => seen.push(`reset, changing ${station.changing}`));
    leaveCurrentStation();
    expect(seen).toEqual(['stop, changing false', 'reset, changing true']);
    expect(page.session.getItem('quillfern.prepare.settled')).toBeNull();
    unregister();
    onStationReset('probe', () => {});
  });
});
