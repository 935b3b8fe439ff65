import { render } from 'svelte/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installHostDouble, type HostDouble } from '../../lib/host-double';
import type { StudioView } from '../../lib/records';
import { stubPage } from '../../lib/test-support';
import { studio } from '../../frame/studio.svelte';
import { makeView, strip } from '../../frame/test-views';
import type { Available, Check, Progress } from './commands';
import { deskRefusal, pageGuard } from './guard';
import {
  checkedLine, HINT, installFailed, keptLine, NO_VIEW, NOT_ENABLED, progressLine, releasedLine, SKIPPED, TALK_HELD,
} from './texts';
import UpdateNotice from './UpdateNotice.svelte';
import UpdatesPanel from './UpdatesPanel.svelte';
import {
  checkForUpdates, installUpdate, noticeVersion, panelOpened, resetUpdates, rollBack, updates,
} from './updates.svelte';

// The frame runs the first check 20 s after it opens; here the hook is caught.
const hooks = vi.hoisted(() => ({ firstCheck: null as (() => unknown) | null }));
vi.mock('../../frame/start.svelte', () => ({
  setFirstUpdateCheck: (check: () => unknown) => void (hooks.firstCheck = check),
}));

const OPEN_TWO = 'The station is on air: 2 strips are open on the desk. Updating waits until nothing is open.';
const QUIET = (): StudioView => makeView('callers', {
  sources: [strip('pat', 'Pat Quill', 'presenter', 1, { mute: true }), strip('ria', 'Ria Moss', 'guest', 2, { on_air: false })],
});

function available(extra: Partial<Available> = {}): Available {
  return { version: '1.2.0', notes: null, date: null, skipped: false, downloaded: false, ...extra };
}
function checkOf(extra: Partial<Check> = {}): Check {
  return { enabled: true, current: '1.1.0', available: available(), previous: null, ...extra };
}

/** A promise the test settles when it likes. */
function later<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (why: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

let host: HostDouble;
const names = () => host.calls.map((c) => c.name);

beforeEach(() => {
  stubPage();
  resetUpdates();
  studio.view = QUIET();
  studio.talking = [];
  host = installHostDouble();
});
afterEach(() => {
  host.restore();
  vi.unstubAllGlobals();
});

describe('the words of the updates panel', () => {
  it.each([
    ['a failed install', 'the update has not been downloaded', 'The update was not installed: the update has not been downloaded'],
    // Installed, and only the restart failed: never "not installed".
    [
      'an install whose restart failed',
      'The update is installed, but the studio app could not restart: cannot start /a/Q.AppImage again: Permission denied. Close Quillfern and start it again.',
      'The update is installed, but the studio app could not restart: cannot start /a/Q.AppImage again: Permission denied. Close Quillfern and start it again.',
    ],
  ])('install failure, %s', (_what, why, text) => expect(installFailed(why)).toBe(text));

  it.each<[string, Progress, string]>([
    ['a third of the way', { done: 3_500_000, total: 10_000_000 }, '3.5 MB of 10.0 MB (35 %)'],
    ['without a total', { done: 3_500_000, total: null }, '3.5 MB'],
    ['at the start', { done: 0, total: null }, '0.0 MB'],
    ['the percent truncated', { done: 9_999_999, total: 10_000_000 }, '10.0 MB of 10.0 MB (99 %)'],
    ['more than the total, capped', { done: 12_000_000, total: 10_000_000 }, '12.0 MB of 10.0 MB (100 %)'],
    ['a total of nothing', { done: 0, total: 0 }, '0.0 MB of 0.0 MB (100 %)'],
    ['small amounts', { done: 49_999, total: 150_000 }, '0.0 MB of 0.1 MB (33 %)'],
  ])('progress, %s', (_what, progress, text) => expect(progressLine(progress)).toBe(text));

  it('gives the release date and the time of the check in the reader’s locale', () => {
    expect(releasedLine(1_740_830_400, 'en-GB', 'UTC')).toBe('Released 1 March 2025.');
    expect(releasedLine(1_740_830_400, 'en-US', 'UTC')).toBe('Released March 1, 2025.');
    expect(checkedLine(Date.UTC(2025, 2, 1, 14, 5, 9), 'en-GB', 'UTC')).toBe('Checked 14:05:09.');
  });

  it('names the kept version in the rollback sentence', () => {
    expect(keptLine('1.0.9')).toBe(
      'Version 1.0.9 is kept from before the last update. If this version misbehaves, roll back to it; the studio app ' +
        'restarts, and stops pointing at this version until a newer one is out (it stays here, marked as the one you ' +
        'rolled back from). A version older than 1.0.5 does not read 1.0.5’s list of stations, so after rolling back ' +
        'to one you sign in again.',
    );
  });
});

describe('the page’s guard', () => {
  const view = (sources: StudioView['sources'], playout = true, reachable = true) =>
    makeView('callers', { sources, desk: { ...makeView().desk, reachable, playout: { connected: playout, for_ms: 0 } } });
  it.each<[string, StudioView | null, string[], { block: string | null; caution: string | null }]>([
    ['two open strips, on air', makeView(), [], { block: OPEN_TWO, caution: null }],
    ['one strip on air and muted', view([strip('p', 'P', 'presenter', 1, { mute: true })]), [], { block: null, caution: null }],
    ['one strip open while playout is down', view([strip('p', 'P', 'presenter', 1)], false), [],
      { block: 'The room is open: 1 strip is open on the desk. Updating waits until nothing is open.', caution: null }],
    ['one strip open while the desk does not answer', view([strip('p', 'P', 'presenter', 1)], true, false), [],
      { block: 'The room is open: 1 strip is open on the desk. Updating waits until nothing is open.', caution: null }],
    ['strips off air', view([strip('p', 'P', 'presenter', 1, { on_air: false })]), [], { block: null, caution: null }],
    ['a talk key held on a quiet desk', QUIET(), ['presenter'], { block: TALK_HELD, caution: null }],
    ['no studio view', null, [], { block: null, caution: NO_VIEW }],
    ['no studio view and a talk key held', null, ['caller-sam'], { block: TALK_HELD, caution: null }],
  ])('%s', (_what, v, talking, guard) => expect(pageGuard(v, talking)).toEqual(guard));

  it('counts three strips in words the host uses too', () => {
    const three = view([1, 2, 3].map((n) => strip(`s${n}`, `S${n}`, 'guest', n)));
    expect(deskRefusal(three)).toBe('The station is on air: 3 strips are open on the desk. Updating waits until nothing is open.');
  });
});

describe('checking', () => {
  it('runs the check, keeps its result and time, and goes back to idle', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_700_000_000_000);
    const answer = later<Check>();
    host.on('update_check', () => answer.promise);
    const checking = checkForUpdates();
    expect(updates.phase).toBe('checking');
    void checkForUpdates(); // one action at a time
    answer.resolve(checkOf());
    await checking;
    vi.useRealTimers();
    expect(names()).toEqual(['update_check']);
    expect(updates).toMatchObject({ phase: 'idle', check: checkOf(), checkedAt: 1_700_000_000_000, error: null });
  });

  it('says why a check failed, and clears that at the next one', async () => {
    host.on('update_check', () => {
      throw 'the update server did not answer: Could not connect to server';
    });
    await checkForUpdates();
    expect(updates.error).toBe('Could not check for updates: the update server did not answer: Could not connect to server');
    expect(updates.phase).toBe('idle');
    host.on('update_check', () => checkOf({ available: null }));
    await checkForUpdates();
    expect(updates.error).toBeNull();
  });

  it('runs only inside the program', async () => {
    stubPage('http://127.0.0.1:9/');
    host.on('update_check', () => checkOf());
    await checkForUpdates();
    panelOpened();
    hooks.firstCheck?.();
    expect(names()).toEqual([]);
  });

  it('checks when the panel opens with nothing checked, and once 20 s after the frame opens', async () => {
    host.on('update_check', () => checkOf());
    panelOpened();
    await vi.waitFor(() => expect(updates.check).not.toBeNull());
    panelOpened();
    expect(names()).toEqual(['update_check']);

    expect(hooks.firstCheck).toBeTypeOf('function');
    await hooks.firstCheck!();
    expect(names()).toEqual(['update_check', 'update_check']);
  });
});

describe('installing', () => {
  function withDownload(messages: Progress[], fail?: string) {
    const seen: (Progress | null)[] = [];
    host.on('update_download', async ({ progress }) => {
      seen.push(updates.progress);
      for (const m of messages) {
        host.send(progress, m);
        seen.push(updates.progress);
      }
      if (fail) throw fail;
      return null;
    });
    return seen;
  }

  it('downloads with progress, then installs; a failed install keeps the download for the next attempt', async () => {
    updates.check = checkOf();
    const seen = withDownload([{ done: 1_000_000, total: 2_000_000 }, { done: 2_000_000, total: 2_000_000 }]);
    const phases: string[] = [];
    host.on('update_install', () => {
      phases.push(updates.phase);
      throw 'the update has not been downloaded';
    });
    await installUpdate();
    expect(seen).toEqual([{ done: 0, total: null }, { done: 1_000_000, total: 2_000_000 }, { done: 2_000_000, total: 2_000_000 }]);
    expect(phases).toEqual(['installing']);
    expect(host.calls[0].args).toEqual({ progress: expect.stringMatching(/^__CHANNEL__:\d+$/) });
    expect(updates).toMatchObject({ phase: 'idle', progress: null, error: 'The update was not installed: the update has not been downloaded' });
    expect(updates.check?.available?.downloaded).toBe(true);

    // The channel is closed once the download answered.
    expect(host.send(host.calls[0].args.progress, { done: 1, total: 1 })).toBe(false);

    // A second attempt installs without a new download.
    await installUpdate();
    expect(names()).toEqual(['update_download', 'update_install', 'update_install']);
  });

  it('says why a download failed and does not install', async () => {
    updates.check = checkOf();
    withDownload([{ done: 10, total: null }], 'Download request failed with status: 404');
    await installUpdate();
    expect(names()).toEqual(['update_download']);
    expect(updates).toMatchObject({ phase: 'idle', progress: null, error: 'The update was not installed: Download request failed with status: 404' });
    expect(updates.check?.available?.downloaded).toBe(false);
  });

  it('stops before anything while the desk is open or a talk key is held', async () => {
    for (const [arrange, refusal] of [
      [() => void (studio.view = makeView()), OPEN_TWO],
      [() => void (studio.talking = ['presenter']), TALK_HELD],
    ] as const) {
      studio.view = QUIET();
      studio.talking = [];
      updates.check = checkOf();
      updates.error = 'an old failure';
      arrange();
      await installUpdate();
      await rollBack();
      expect(names()).toEqual([]);
      expect(updates).toMatchObject({ phase: 'idle', refusal, error: null });
    }
  });

  it('stops after the download when a strip opened meanwhile', async () => {
    updates.check = checkOf();
    host.on('update_download', () => {
      studio.view = makeView();
      return null;
    });
    host.on('update_install', () => null);
    await installUpdate();
    expect(names()).toEqual(['update_download']);
    expect(updates).toMatchObject({ phase: 'idle', progress: null, refusal: OPEN_TWO, error: null });
    expect(updates.check?.available?.downloaded).toBe(true);
  });

  it('lets the host judge when the page cannot see the desk', async () => {
    studio.view = null;
    updates.check = checkOf({ available: available({ downloaded: true }) });
    host.on('update_install', () => {
      throw 'The room is open: 1 strip is open on the desk. Updating waits until nothing is open.';
    });
    await installUpdate();
    expect(names()).toEqual(['update_install']);
    expect(updates.error).toBe('The update was not installed: The room is open: 1 strip is open on the desk. Updating waits until nothing is open.');
  });

  it('needs an update on offer and nothing else running', async () => {
    updates.check = checkOf({ available: null });
    await installUpdate();
    updates.check = checkOf();
    updates.phase = 'checking';
    await installUpdate();
    expect(names()).toEqual([]);
  });
});

describe('rolling back', () => {
  it('rolls back to the kept version, and says why it could not', async () => {
    updates.check = checkOf({ previous: '1.0.9' });
    const phases: string[] = [];
    host.on('update_rollback', () => {
      phases.push(updates.phase);
      throw 'the kept copy of the earlier version is gone';
    });
    await rollBack();
    expect(phases).toEqual(['rolling-back']);
    expect(updates).toMatchObject({ phase: 'idle', error: 'Could not roll back: the kept copy of the earlier version is gone' });
  });

  it('needs a kept version', async () => {
    updates.check = checkOf({ previous: null });
    await rollBack();
    expect(names()).toEqual([]);
  });
});

/** The panel's visible words, in order, one string per text run. */
function words(html: string): string[] {
  return html
    .replace(/<!--[\s\S]*?-->/g, '')
    .split(/<[^>]+>/)
    .map((t) => t.replace(/\s+/g, ' ').trim())
    .filter(Boolean);
}
const panel = () => render(UpdatesPanel).body;
const button = (html: string, data: string) => new RegExp(`<button[^>]*${data}[^>]*>`).exec(html)?.[0] ?? '';

describe('the panel', () => {
  it('shows nothing in a plain browser tab', () => {
    stubPage('http://127.0.0.1:9/');
    updates.check = checkOf();
    expect(words(panel())).toEqual([]);
  });

  it('says it is checking before the first result', () => {
    updates.phase = 'checking';
    expect(words(panel())).toEqual(['Updates', 'Checking for updates…']);
  });

  it('shows a failed check as an alert with a way to try again', () => {
    updates.error = 'Could not check for updates: the update server answered with status 503';
    const html = panel();
    expect(html).toMatch(/role="alert"/);
    expect(words(html)).toEqual(['Updates', 'Could not check for updates: the update server answered with status 503', 'Check again']);
  });

  it('tells a build without the update key that it does not update itself', () => {
    updates.check = checkOf({ enabled: false, available: null });
    expect(words(panel())).toEqual(['Updates', 'Quillfern 1.1.0', NOT_ENABLED]);
  });

  it('offers a version with its date, the rollback mark and the notes, and names the release checks', () => {
    const date = 1_740_830_400;
    updates.check = checkOf({ available: available({ notes: 'Talkback no longer drops.', date, skipped: true }) });
    studio.view = null;
    const html = panel();
    expect(words(html)).toEqual([
      'Updates', 'Quillfern 1.1.0', 'Version 1.2.0 is available.', releasedLine(date), SKIPPED, 'Talkback no longer drops.',
      NO_VIEW, 'Download and install', 'Check again', HINT,
    ]);
    expect(button(html, 'data-updates-install')).not.toMatch(/disabled/);
  });

  it.each<[string, () => void, string, boolean, string | null]>([
    ['downloaded already', () => void (updates.check!.available!.downloaded = true), 'Install and restart', false, null],
    ['downloading', () => {
      updates.phase = 'downloading';
      updates.progress = { done: 3_500_000, total: 10_000_000 };
    }, 'Downloading…', true, '3.5 MB of 10.0 MB (35 %)'],
    ['downloading without a total', () => {
      updates.phase = 'downloading';
      updates.progress = { done: 3_500_000, total: null };
    }, 'Downloading…', true, '3.5 MB'],
    ['installing', () => void (updates.phase = 'installing'), 'Installing…', true, null],
    ['blocked by open strips', () => void (studio.view = makeView()), 'Download and install', true, null],
  ])('labels the primary button %s', (_what, arrange, label, disabled, progress) => {
    updates.check = checkOf();
    arrange();
    const html = panel();
    const text = words(html);
    expect(text).toContain(label);
    expect(/disabled/.test(button(html, 'data-updates-install'))).toBe(disabled);
    if (progress) expect(text.at(-1)).toBe(progress);
    else expect(text.at(-1)).toBe(HINT);
    expect(text.includes(OPEN_TWO)).toBe(_what === 'blocked by open strips');
  });

  it('says when this is the latest version, and when it looked', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_700_000_000_000);
    updates.check = checkOf({ available: null });
    updates.checkedAt = Date.now();
    expect(words(panel())).toEqual(['Updates', 'Quillfern 1.1.0', 'You have the latest version.', checkedLine(Date.now()), 'Check now']);
    updates.phase = 'checking';
    expect(words(panel()).at(-1)).toBe('Checking…');
    vi.useRealTimers();
  });

  it('offers the kept version, off while the desk is open', () => {
    updates.check = checkOf({ available: null, previous: '1.0.9' });
    let html = panel();
    expect(words(html).slice(-2)).toEqual([keptLine('1.0.9'), 'Roll back to 1.0.9']);
    expect(button(html, 'data-updates-rollback')).not.toMatch(/disabled/);
    studio.talking = ['presenter'];
    expect(button(panel(), 'data-updates-rollback')).toMatch(/disabled/);
    studio.talking = [];
    updates.phase = 'rolling-back';
    html = panel();
    expect(words(html).at(-1)).toBe('Rolling back…');
    expect(button(html, 'data-updates-rollback')).toMatch(/disabled/);
  });
});

describe('the frame’s update notice', () => {
  it.each<[string, Check | null, string | null]>([
    ['nothing checked', null, null],
    ['a version on offer', checkOf(), 'Update 1.2.0 available'],
    ['the version rolled back from', checkOf({ available: available({ skipped: true }) }), null],
    ['nothing newer', checkOf({ available: null }), null],
  ])('%s', (_what, check, label) => {
    updates.check = check;
    expect(noticeVersion()).toBe(label ? '1.2.0' : null);
    // The label, and the short form the crowded bar shows instead (hidden from screen readers).
    expect(words(render(UpdateNotice).body)).toEqual(label ? [label, 'Update'] : []);
  });
});
