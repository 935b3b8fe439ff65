// The connection screens' test fixture: the page inside the program, a host
// double with a small shelf behind it, and a reload that is only counted.
import { vi } from 'vitest';
import type { Listed, Station } from '../../lib/host-commands';
import { installHostDouble, type HostDouble } from '../../lib/host-double';
import type { Source, StudioView } from '../../lib/records';
import { stubPage, type Page } from '../../lib/test-support';
import { studio } from '../studio.svelte';
import { resetArrival } from './arrival.svelte';
import { documentReload, resetFrameHooks } from './hooks';
import { resetSignIn } from './signin.svelte';
import { resetSwitcher } from './switcher.svelte';

export interface Fixture {
  page: Page;
  host: HostDouble;
  /** The shelf the double answers from; change it freely. */
  listed: Listed;
  reloads: number;
  /** Names of the host commands called, in order. */
  names(): string[];
  args(name: string): unknown[];
  done(): void;
}

export const station = (id: string, more: Partial<Station> = {}): Station => ({
  id, url: `http://127.0.0.1:81${id.slice(1).padStart(2, '0')}`, label: '', name: '', who: '', version: '1.1.0', kept: 'keychain', ...more,
});

/** A view with `open` strips open on the desk. */
export function liveView(open: number, station = 'Demo FM'): StudioView {
  const sources = Array.from({ length: open }, (_, i) => ({ identity: `p${i}`, name: `P${i}`, on_air: true, mute: false } as Source));
  return {
    station, sources, callers: [], desk: { reachable: true, error: null, playout: { connected: true, for_ms: 0 }, delay: null, picture: null },
  } as unknown as StudioView;
}

export function setUp(href?: string): Fixture {
  const page = stubPage(href);
  const host = installHostDouble();
  resetSwitcher();
  resetSignIn();
  resetArrival();
  resetFrameHooks();
  studio.view = null;
  studio.link = 'connecting';
  const fixture: Fixture = {
    page,
    host,
    listed: { app_version: '1.1.0', current: 's1', stations: [station('s1', { name: 'Demo FM' }), station('s2', { name: 'Night Shift' })] },
    reloads: 0,
    names: () => host.calls.map((c) => c.name),
    args: (name) => host.calls.filter((c) => c.name === name).map((c) => c.args),
    done: () => {
      host.restore();
      vi.unstubAllGlobals();
      vi.useRealTimers();
    },
  };
  documentReload.run = () => void fixture.reloads++;
  const without = (id: string) => {
    fixture.listed = {
      ...fixture.listed,
      stations: fixture.listed.stations.filter((s) => s.id !== id),
      current: fixture.listed.current === id ? null : fixture.listed.current,
    };
    return fixture.listed;
  };
  const signOut = (id: string) => {
    fixture.listed = { ...fixture.listed, stations: fixture.listed.stations.map((s) => (s.id === id ? { ...s, kept: null, who: '' } : s)) };
    return fixture.listed;
  };
  host.on('stations_list', () => fixture.listed);
  host.on('stations_remove', ({ id }) => without(id));
  host.on('stations_sign_out', ({ id }) => signOut(id));
  host.on('stations_switch', ({ id }) => (fixture.listed = { ...fixture.listed, current: id }));
  host.on('station_last', () => null);
  return fixture;
}
