// A section whose load failed reads again by itself when the studio's link
// to the station comes back, so a station that was away needs no click.
import { untrack } from 'svelte';
import { studio } from '../../frame/studio.svelte';

/** Call while a component is being made: `reload` runs when the link turns live and `failed()` holds. */
export function reloadWhenLinkReturns(failed: () => boolean, reload: () => void): void {
  let was = untrack(() => studio.link);
  $effect(() => {
    const now = studio.link;
    if (now === 'live' && was !== 'live' && untrack(failed)) untrack(reload);
    was = now;
  });
}
