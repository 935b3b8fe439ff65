// How the desk writes times, durations, loudness and countdowns.

const MINUS = '−';
const two = (n: number) => String(n).padStart(2, '0');

/** A duration as m:ss, or h:mm:ss from an hour: whole seconds, never negative. */
export function duration(ms: number | null | undefined): string {
  const total = Math.max(0, Math.floor((Number.isFinite(ms) ? (ms as number) : 0) / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

// Every view writes the same few instants again (the clock, the post, the
// toasts): each second's text is worked out once and kept a while.
const clockTexts = new Map<number, string>();

/** A clock time in this computer's zone: HH:MM:SS, or HH:MM. */
export function clockTime(ms: number, seconds = true): string {
  const second = Math.floor(ms / 1000);
  let text = clockTexts.get(second);
  if (text === undefined) {
    if (clockTexts.size >= 64) clockTexts.clear();
    const d = new Date(second * 1000);
    text = `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
    clockTexts.set(second, text);
  }
  return seconds ? text : text.slice(0, text.lastIndexOf(':'));
}

/** The tenth of a second of a clock time. */
export const tenth = (ms: number) => String(Math.floor((((ms % 1000) + 1000) % 1000) / 100));

/**
 * A figure with one decimal and its sign ("−18.0", "+1.5"); a figure that
 * rounds to nothing is "0.0", without a sign.
 */
export function signed(value: number): string {
  const text = Math.abs(value).toFixed(1);
  if (text === '0.0') return text;
  return `${value < 0 ? MINUS : '+'}${text}`;
}

/** Seconds with one decimal ("20.0"). */
export const seconds1 = (ms: number) => (Math.max(0, ms) / 1000).toFixed(1);

/** Whole seconds, rounded. */
export const wholeSeconds = (ms: number) => Math.round(Math.max(0, ms) / 1000);

export type Urgency = 'amber' | 'red';

export const URGENCY_WORDS: Record<Urgency, string> = { amber: 'Last 30 seconds', red: 'Last 10 seconds' };

/** A countdown's urgency: the last 30 seconds are amber, the last 10 red; none above or at zero. */
export function urgency(leftMs: number): Urgency | null {
  if (!(leftMs > 0)) return null;
  if (leftMs <= 10_000) return 'red';
  if (leftMs <= 30_000) return 'amber';
  return null;
}

// Made on first use: a number format costs the engine its locale data, which
// the first frame has no use for.
let count: Intl.NumberFormat | undefined;
/** A count of people the en-GB way: "1,234". */
export const grouped = (n: number) => (count ??= new Intl.NumberFormat('en-GB')).format(n);

const zoneFormats = new Map<string, Intl.DateTimeFormat>();
function zoneFormat(zone: string): Intl.DateTimeFormat {
  let format = zoneFormats.get(zone);
  if (!format) {
    format = new Intl.DateTimeFormat('en-GB', { timeZone: zone, hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' });
    zoneFormats.set(zone, format);
  }
  return format;
}

/** Seconds since midnight of an instant in a time zone (this computer's when the zone is unknown). */
export function secondsOfDay(ms: number, zone: string): number {
  try {
    if (zone) {
      const parts = zoneFormat(zone).formatToParts(new Date(ms));
      const part = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
      return part('hour') * 3600 + part('minute') * 60 + part('second');
    }
  } catch {
    // An unknown zone: fall back to this computer's.
  }
  const d = new Date(ms);
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
}

/** "HH:MM" or "HH:MM:SS" as seconds since midnight, or null. */
export function wallSeconds(at: string): number | null {
  const m = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(at.trim());
  if (!m) return null;
  const [h, min, s] = [Number(m[1]), Number(m[2]), Number(m[3] ?? 0)];
  return h < 24 && min < 60 && s < 60 ? h * 3600 + min * 60 + s : null;
}
