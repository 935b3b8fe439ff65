// The areas of the demo station, in the order their slices are seeded: an
// area comes after every area whose slice it reads. Adding an area is a new
// module under areas/ and one line here (README.md, "Adding an area").
import type { Area } from './core/area.ts';
import { core } from './core/controls.ts';
import { airArea } from './areas/air.ts';
import { calendarArea } from './areas/calendar.ts';
import { callersArea } from './areas/callers.ts';
import { cartsArea } from './areas/carts.ts';
import { cartsPlayArea } from './areas/carts-play.ts';
import { chatArea } from './areas/chat.ts';
import { deskArea } from './areas/desk.ts';
import { invitesArea } from './areas/invites.ts';
import { moderationArea } from './areas/moderation.ts';
import { scheduleArea } from './areas/schedule.ts';
import { outputsArea } from './areas/outputs.ts';
import { ownStudiosArea } from './areas/own-studios.ts';
import { retentionArea } from './areas/retention.ts';
import { setupArea } from './areas/setup.ts';
import { signInArea, type Who } from './areas/sign-in.ts';
import { staffArea } from './areas/staff.ts';
import { studioArea } from './areas/studio.ts';
import { tokensArea } from './areas/tokens.ts';
import { weekArea } from './areas/week.ts';
import { automationArea } from './areas/automation.ts';
import { showsArea } from './areas/shows.ts';
import { episodesArea } from './areas/episodes.ts';
import { cardsArea } from './areas/cards.ts';

export const AREAS = [
  core,
  signInArea,
  setupArea,
  scheduleArea,
  cartsArea,
  studioArea,
  deskArea,
  cartsPlayArea,
  airArea,
  callersArea,
  invitesArea,
  staffArea,
  tokensArea,
  outputsArea,
  retentionArea,
  chatArea,
  ownStudiosArea,
  moderationArea,
  weekArea,
  automationArea,
  showsArea,
  calendarArea,
  episodesArea,
  cardsArea,
] as const satisfies readonly Area<any, any, Who>[];

type SliceOf<A> = A extends { seed?(...args: never[]): infer Own } ? Own : never;
type Both<U> = (U extends unknown ? (x: U) => void : never) extends (x: infer I) => void ? I : never;

/** The whole state: every area's slice. */
export type StationState = Both<SliceOf<(typeof AREAS)[number]>>;
