// The demo station's control API, as the end-to-end scenarios use it.
import type { DemoStation } from '../../../demo-station/src/station.ts';

/** POSTs to /__demo{path}; answers the JSON reply, or null for an empty one. */
export async function control(station: DemoStation, path: string, body: unknown = {}): Promise<any> {
  const res = await fetch(`${station.url}/__demo${path}`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`control ${path}: ${res.status} ${await res.text()}`);
  const text = await res.text();
  return text ? JSON.parse(text) : null;
}

/** What another client does at the station: the station key moves the show's step. */
export async function stationSetsStep(station: DemoStation, step: string, slug = 'live-from-the-fern'): Promise<void> {
  const res = await fetch(`${station.url}/api/v1/shows/${slug}/step`, {
    method: 'PUT',
    headers: { authorization: `Bearer ${station.stationKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({ step }),
  });
  if (res.status !== 200) throw new Error(`the step of ${slug}: ${res.status} ${await res.text()}`);
}
