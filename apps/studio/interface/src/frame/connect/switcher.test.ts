import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { onStationReset, onStationStop } from '../../lib/lifecycle';
import { stationFetch } from '../../lib/request';
import { station as current } from '../../lib/station.svelte';
import { studio } from '../studio.svelte';
import { setFrameHooks } from './hooks';
import {
  afterConnect, closeStations, confirmLeave, leaveStation, openStations, renameStation, requestLeave, stayHere, switcher,
} from './switcher.svelte';
import { liveView, setUp, station, type Fixture } from './test-fixture';

let f: Fixture;
beforeEach(() => {
  f = setUp();
  current.record = { id: 's1', url: 'http://127.0.0.1:8101' };
});
afterEach(() => f.done());

const arrived = () => JSON.parse(f.page.session.getItem('quillfern.arrived') ?? 'null');

describe('requestLeave', () => {
  it('does nothing for a switch to the station the window is on', async () => {
    switcher.list = f.listed;
    await requestLeave({ kind: 'switch', id: 's1' });
    expect(f.names()).toEqual([]);
    expect(f.reloads).toBe(0);
  });

  it.each(['sign-out', 'remove'] as const)('acts at once on a %s of another station, without reloading', async (kind) => {
    switcher.list = f.listed;
    switcher.manage = 's2';
    switcher.removing = 's2';
    await requestLeave({ kind, id: 's2' });
    expect(f.args(kind === 'remove' ? 'stations_remove' : 'stations_sign_out')).toEqual([{ id: 's2' }]);
    expect(switcher.list).toEqual(f.listed);
    expect(switcher.removing).toBeNull();
    expect(switcher.manage).toBe(kind === 'remove' ? null : 's2');
    expect(f.reloads).toBe(0);
    expect(current.changing).toBe(false);
  });

  it('puts the host’s refusal on the problem line', async () => {
    switcher.list = f.listed;
    f.host.on('stations_remove', () => {
      throw 'That station is not in the list.';
    });
    await requestLeave({ kind: 'remove', id: 's2' });
    expect(switcher.problem).toBe('That station is not in the list.');
    expect(f.reloads).toBe(0);
  });

  it.each<[string, () => void, boolean, string | null]>([
    ['a live window with an open strip asks', () => {
      studio.view = liveView(1);
      studio.link = 'live';
    }, true, 'Leave Demo FM while it is on air?'],
    ['a window whose link is down asks, with the words for a desk it cannot see', () => {
      studio.view = liveView(0);
      studio.link = 'lost';
    }, true, 'Leave Demo FM?'],
    ['a preparing window never asks', () => {
      studio.view = liveView(2);
      studio.link = 'lost';
      setFrameHooks({ preparing: () => true });
    }, false, null],
    ['a quiet desk does not ask', () => {
      studio.view = liveView(0);
      studio.link = 'live';
    }, false, null],
  ])('%s', async (_what, arrange, asks, heading) => {
    switcher.list = f.listed;
    arrange();
    await requestLeave({ kind: 'switch', id: 's2' });
    expect(switcher.ask?.words.heading ?? null).toBe(heading);
    expect(switcher.open).toBe(asks);
    expect(f.args('stations_switch')).toEqual(asks ? [] : [{ id: 's2' }]);
    expect(f.reloads).toBe(asks ? 0 : 1);
  });

  it('leaves straight away from a signed-out station, reading the list first when it has none', async () => {
    f.listed.stations[0].kept = null;
    studio.view = liveView(3);
    studio.link = 'live';
    await requestLeave({ kind: 'switch', id: 's2' });
    expect(f.names()).toEqual(['stations_list', 'stations_switch']);
    expect(arrived()).toEqual({ from: null, leftLive: false });
    expect(f.reloads).toBe(1);
  });

  it('answered: leaves with the live words; declined: back to the list and nothing changes', async () => {
    switcher.list = f.listed;
    studio.view = liveView(2, 'Demo FM live');
    studio.link = 'live';
    await requestLeave({ kind: 'switch', id: 's2' });
    stayHere();
    expect(switcher.ask).toBeNull();
    expect(switcher.open).toBe(true);
    expect(f.names()).toEqual([]);

    await requestLeave({ kind: 'switch', id: 's2' });
    await confirmLeave();
    expect(f.args('stations_switch')).toEqual([{ id: 's2' }]);
    expect(arrived()).toEqual({ from: 'Demo FM live', leftLive: true });
    expect(f.reloads).toBe(1);
  });
});

describe('leaveStation', () => {
  it('releases keys, stops, refuses requests, resets, tells the host, then reloads', async () => {
    switcher.list = f.listed;
    f.page.session.setItem('quillfern.prepare.settled', 'acc-pat');
    const order: string[] = [];
    setFrameHooks({
      releaseHeldKeys: async () => {
        order.push('release');
        throw new Error('the desk is gone');
      },
    });
    onStationStop('test stream', () => order.push('stop'));
    onStationReset('test store', () => order.push(`reset, changing ${current.changing}`));
    f.host.on('stations_sign_out', () => {
      order.push('host');
      throw 'no station is set up';
    });

    await leaveStation({ kind: 'sign-out', id: 's1' }, false);
    expect(order).toEqual(['release', 'stop', 'reset, changing true', 'host']);
    expect(f.page.session.getItem('quillfern.prepare.settled')).toBeNull();
    expect(f.page.session.getItem('quillfern.arrived')).toBeNull();
    await expect(stationFetch('http://127.0.0.1:8101/api/v1/carts')).rejects.toBe('This window is changing station.');
    // The host failed, and the window reloads all the same.
    expect(f.reloads).toBe(1);
    expect(switcher.busy).toBe(true);

    await leaveStation({ kind: 'switch', id: 's2' }, false);
    await requestLeave({ kind: 'remove', id: 's2' });
    expect(f.reloads).toBe(1);
    expect(f.names()).toEqual(['stations_sign_out']);
  });

  it('keeps the arrival record for a switch and drops a stale one for a removal', async () => {
    switcher.list = f.listed;
    f.listed.stations[0].label = 'Late desk';
    await leaveStation({ kind: 'switch', id: 's2' }, true);
    expect(arrived()).toEqual({ from: 'Late desk', leftLive: true });

    f.done();
    f = setUp();
    f.page.session.setItem('quillfern.arrived', '{"from":"Old","leftLive":true}');
    switcher.list = f.listed;
    await leaveStation({ kind: 'remove', id: 's1' }, false);
    expect(f.args('stations_remove')).toEqual([{ id: 's1' }]);
    expect(arrived()).toBeNull();
  });
});

describe('the stations dialog', () => {
  it('opens only inside the program, fresh, with a new list', async () => {
    f.done();
    f = setUp('http://127.0.0.1:8101/');
    openStations();
    expect(switcher.open).toBe(false);
    expect(f.names()).toEqual([]);

    f.done();
    f = setUp();
    Object.assign(switcher, { ask: { request: { kind: 'switch', id: 's2' }, words: {} }, manage: 's1', removing: 's1', problem: 'old' });
    openStations();
    expect(switcher).toMatchObject({ open: true, ask: null, manage: null, removing: null, problem: null });
    await vi.waitFor(() => expect(switcher.list).toEqual(f.listed));
  });

  it('says why when the list cannot be read', async () => {
    f.host.on('stations_list', () => {
      throw 'not built yet: stations_list';
    });
    openStations();
    await vi.waitFor(() => expect(switcher.problem).toBe('not built yet: stations_list'));
  });

  it('stays open while a station change is under way', () => {
    Object.assign(switcher, { open: true, busy: true, ask: { request: { kind: 'switch', id: 's2' }, words: {} } });
    closeStations();
    stayHere();
    expect(switcher.open).toBe(true);
    expect(switcher.ask).not.toBeNull();
  });

  it.each<[string, string, string | null, string | null]>([
    ['a name', 'Late desk', 'Saved.', null],
    ['nothing', '  ', 'The station’s own name is used.', null],
    ['a name the host refuses', 'x'.repeat(61), null, 'A name here is at most 60 characters.'],
  ])('renames with %s', async (_what, label, said, problem) => {
    f.host.on('stations_rename', ({ id, label: given }) => {
      if ([...given].length > 60) throw 'A name here is at most 60 characters.';
      f.listed.stations.find((s) => s.id === id)!.label = given.trim();
      return f.listed;
    });
    expect(await renameStation('s2', label)).toBe(said);
    expect(switcher.problem).toBe(problem);
  });
});

describe('afterConnect', () => {
  it('reloads onto a station that became current', async () => {
    await afterConnect({ id: 's3', url: 'http://127.0.0.1:8103', kept: 'file', current: true });
    expect(f.reloads).toBe(1);
  });

  it('after adding beside a live station: asks, and staying keeps the new station in the list', async () => {
    switcher.adding = true;
    studio.view = liveView(1);
    studio.link = 'live';
    f.listed.stations.push(station('s3', { name: 'Riverside' }));
    await afterConnect({ id: 's3', url: 'http://127.0.0.1:8103', kept: 'keychain', current: false });
    expect(switcher.adding).toBe(false);
    expect(switcher.ask?.request).toEqual({ kind: 'switch', id: 's3' });
    expect(switcher.list?.stations.map((s) => s.id)).toEqual(['s1', 's2', 's3']);
    stayHere();
    expect(f.names()).toEqual(['stations_list']);
    expect(f.reloads).toBe(0);
  });
});
