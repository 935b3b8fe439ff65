// The station's public address, as its schedule gives it: read once, over
// the next second of episodes, and kept until the station changes. A
// failure leaves it unknown, and the next reader asks again.
import { stationNow } from '../../frame/studio.svelte';
import { onStationReset } from '../../lib/lifecycle';
import { stationJson } from '../../lib/request';

let known: { url: string | null } | null = null;
let asking: Promise<string | null> | null = null;

/** The public address (null when the station gives none, or it could not be read). */
export function publicAddress(): Promise<string | null> {
  if (known) return Promise.resolve(known.url);
  asking ??= (async () => {
    const from = stationNow();
    try {
      const answer = await stationJson<{ public_url?: unknown }>('GET', `/api/v1/schedule/episodes?from_ms=${from}&to_ms=${from + 1000}`);
      const url = typeof answer?.public_url === 'string' && answer.public_url ? answer.public_url : null;
      known = { url };
      return url;
    } catch {
      return null;
    } finally {
      asking = null;
    }
  })();
  return asking;
}

onStationReset('public-address', () => {
  known = null;
  asking = null;
});
