// Which station this window works with, and whether it is leaving it.

/** What the interface reads of a station record from the host. */
export interface StationRecord {
  /** The station's id on this computer. */
  id: string;
  /** Base address, no trailing slash. */
  url: string;
}

export const station = $state({
  /** The current station, inside the host; none in a plain browser. */
  record: null as StationRecord | null,
  /** Set once a station change has begun; the document reloads after it. */
  changing: false,
});

export function setCurrentStation(record: StationRecord | null): void {
  station.record = record ? { id: record.id, url: record.url } : null;
}
