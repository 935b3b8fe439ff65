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
