// One show's keys, for the show block: its key list and the station's
// sources, read together. Every load is numbered and only the newest answer
// counts, so a quick change of show never shows the keys of the one before.
import { stationNow, studio } from '../../frame/studio.svelte';
import { StationError, failureText } from '../../lib/errors';
import { openLink } from '../../lib/links';
import type { KeySource, ShowKeyList, SourcesAnswer } from '../../lib/records';
import { stationRequest } from '../../lib/request';
import { heldLinks } from './held.svelte';
import { copyToClipboard, keyRows, type KeyRow } from './rules';
import { BLOCK } from './texts';

export class ShowBlock {
  list = $state<ShowKeyList | null>(null);
  sources = $state<KeySource[]>([]);
  failure = $state<string | null>(null);
  hidden = $state(false);
  /** The switch's choice made here; none follows the list. */
  choice = $state<'room' | 'push' | null>(null);
  note = $state('');
  asOf = $state(0);
  private newest = 0;
  private slug = '';

  /** Placed for a show, or for another: the state starts afresh. */
  place(slug: string): void {
    if (slug === this.slug) return;
    this.slug = slug;
    Object.assign(this, { list: null, sources: [], failure: null, hidden: false, choice: null, note: '' });
    void this.load();
  }

  async load(): Promise<void> {
    const number = ++this.newest;
    const slug = this.slug;
    try {
      const [list, sources] = await Promise.all([
        stationRequest<ShowKeyList>('GET', `/api/v1/shows/${encodeURIComponent(slug)}/keys`),
        stationRequest<SourcesAnswer>('GET', '/api/v1/sources').catch(() => null),
      ]);
      if (number !== this.newest) return;
      this.list = list && Array.isArray(list.keys) ? list : { show: slug, source: 'room', keys: [] };
      this.sources = Array.isArray(sources?.sources) ? sources.sources : [];
      this.failure = null;
      this.asOf = stationNow();
      if (this.choice === this.list.source) this.choice = null;
    } catch (failure) {
      if (number !== this.newest) return;
      const status = failure instanceof StationError ? failure.status : 0;
      if (this.list === null && [403, 404, 405].includes(status)) this.hidden = true;
      else this.failure = failureText(failure);
    }
  }

  rows(name: string): KeyRow[] {
    if (!this.list) return [];
    return keyRows([this.list], [{ slug: this.slug, name, colour_slot: 0, next: null }], this.sources, this.asOf, studio.zone).working;
  }

  /** What the switch shows: a choice made here, else the list's source, else the room. */
  shown(): 'room' | 'push' {
    return this.choice ?? this.list?.source ?? 'room';
  }

  choose(way: 'room' | 'push'): void {
    this.choice = way === (this.list?.source ?? 'room') ? null : way;
  }

  /** The held monitor link of the first working key, in row order. */
  heldLink(rows: KeyRow[]): string | null {
    for (const r of rows) {
      const link = heldLinks.byKey[r.key.key_id];
      if (link) return link;
    }
    return null;
  }

  async openMonitor(link: string, clipboard?: Pick<Clipboard, 'writeText'>): Promise<void> {
    if (await openLink(link)) this.note = BLOCK.opened;
    else if (await copyToClipboard(link, clipboard ?? globalThis.navigator?.clipboard)) this.note = BLOCK.copiedInstead;
    else this.note = BLOCK.nowhere;
  }
}
