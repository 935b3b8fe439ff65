// What the request layer remembers about the station between requests: that
// the sign-in has ended, and whether the station takes change ids. Both are
// forgotten on a station change (reset "api").
import { onStationReset } from './lifecycle';

/** Told the station's message on a 401; answers whether the sign-in has ended. */
export type SignInEndedHandler = (message: string) => boolean;

let handler: SignInEndedHandler | null = null;
let ended = false;
let changeIds = false;

/** The studio frame installs this; null removes it. */
export function setSignInEndedHandler(next: SignInEndedHandler | null): void {
  handler = next;
}

export function signInEndedHandler(): SignInEndedHandler | null {
  return handler;
}

export function signInHasEnded(): boolean {
  return ended;
}

export function markSignInEnded(): void {
  ended = true;
}

/** Whether rule saves carry change ids (the station is 1.0.5 or later). */
export function stationTakesChangeIds(): boolean {
  return changeIds;
}

export function setStationTakesChangeIds(value: boolean): void {
  changeIds = value;
}

onStationReset('api', () => {
  ended = false;
  changeIds = false;
});
