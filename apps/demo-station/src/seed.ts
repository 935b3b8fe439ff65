// The fixed facts of "Demo FM" that several areas and the tests share. Each
// area seeds its own slice (see areas.ts); times are laid out around the
// moment of seeding.
export const STATION_NAME = 'Demo FM';
export const ZONE = 'Europe/London';
/** One password for every demo account. */
export const DEMO_PASSWORD = 'fern-demo-password';
/** The show on air when the station starts. */
export const ON_AIR_SLUG = 'live-from-the-fern';
