// How the output sections put the station's figures: the Icecast target and
// its status callout, amounts in powers of 1024 and of 1000, durations, and
// the RTMP chip of a destination.
import type { IcecastOut, RtmpDestination } from '../../lib/records';
import { ICECAST } from './texts';

export type Tone = 'good' | 'warning' | 'serious' | 'plain';

/** "https://" when over TLS, the host and port, and the mount with its leading "/". */
export function icecastTarget(out: Pick<IcecastOut, 'tls' | 'host' | 'port' | 'mount'>): string {
  const mount = out.mount.startsWith('/') ? out.mount : `/${out.mount}`;
  return `${out.tls ? 'https://' : ''}${out.host}:${out.port}${mount}`;
}

/** Bytes in powers of 1024: bytes, whole KB, MB with one decimal, GB with two. */
export function binaryAmount(bytes: number): string {
  const k = 1024;
  if (bytes < k) return `${bytes} bytes`;
  if (bytes < k ** 2) return `${Math.floor(bytes / k)} KB`;
  if (bytes < k ** 3) return `${(bytes / k ** 2).toFixed(1)} MB`;
  return `${(bytes / k ** 3).toFixed(2)} GB`;
}

/** Bytes in powers of 1000: B, whole kB, MB with one decimal, GB with two. */
export function decimalAmount(bytes: number): string {
  if (bytes < 1e3) return `${bytes} B`;
  if (bytes < 1e6) return `${Math.floor(bytes / 1e3)} kB`;
  if (bytes < 1e9) return `${(bytes / 1e6).toFixed(1)} MB`;
  return `${(bytes / 1e9).toFixed(2)} GB`;
}

/** To the nearest second: "{s} s" under a minute, "{m} min" under an hour, else "{h} h {m} min". */
export function duration(ms: number): string {
  const seconds = Math.round(ms / 1000);
  if (seconds < 60) return `${seconds} s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
}

/** The Icecast output's status callout: its tone and its lines, the first case that applies. */
export function icecastCallout(out: IcecastOut): { tone: Tone; lines: string[] } {
  const target = icecastTarget(out);
  const lastError = out.last_error ? [ICECAST.lastError + out.last_error] : [];
  if (out.connected) return { tone: 'good', lines: [ICECAST.sending(target), ICECAST.sent(binaryAmount(out.bytes_sent))] };
  if (out.wanted && out.failures > 0) return { tone: 'serious', lines: [ICECAST.unreachable(target), ...lastError] };
  if (out.wanted) return { tone: 'warning', lines: [ICECAST.connecting(target), ...lastError] };
  return { tone: 'plain', lines: [ICECAST.notSending(out.reason), ...lastError] };
}

export interface RtmpChip {
  chip: string;
  tone: Tone;
  line: string;
}

const TRYING_AGAIN = (wait: string) =>
  ` Trying again in ${wait}. Check the server and the stream key, and that the platform is waiting for a stream.`;

/** A destination's chip and line: the first case that applies. */
export function rtmpChip(d: Pick<RtmpDestination, 'enabled' | 'key_readable' | 'desk'>, video: boolean): RtmpChip {
  const off: RtmpChip = { chip: 'Off', tone: 'plain', line: 'Not sending.' };
  if (!d.enabled) return off;
  if (!video) return { chip: 'Waiting', tone: 'warning', line: 'The desk runs without video, and RTMP out needs it.' };
  if (!d.key_readable) {
    return { chip: 'Key needed', tone: 'serious', line: 'The station’s key changed, so this stream key cannot be read. Enter it again.' };
  }
  const desk = d.desk;
  if (!desk) return { chip: 'Starting', tone: 'warning', line: 'The desk has not taken it yet.' };
  switch (desk.state) {
    case 'live':
      return { chip: 'Live', tone: 'good', line: `Sending for ${duration(desk.connected_ms ?? 0)}, ${decimalAmount(desk.bytes ?? 0)} so far.` };
    case 'connecting':
      return { chip: 'Connecting', tone: 'warning', line: 'Connecting to the server.' };
    case 'waiting':
      return { chip: 'Starting', tone: 'warning', line: 'Waiting for the encoder’s first picture.' };
    case 'retrying':
      return { chip: 'Retrying', tone: 'serious', line: (desk.last_error || 'It failed.') + TRYING_AGAIN(duration(desk.retry_in_ms ?? 0)) };
    default:
      return off;
  }
}
