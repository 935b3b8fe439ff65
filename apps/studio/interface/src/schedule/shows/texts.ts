// The shows' own words.
export const SHOWS = {
  title: 'Shows',
  find: 'Find a show',
  noMatch: 'No show has that in its name.',
  coming: 'Shows with dates to come',
  noDates: 'No dates yet',
  giveDates: 'Give it dates…',
  newDates: 'Give it new dates…',
  saved: 'Saved.',
  seeThem: 'See them',
  older: 'This station runs an older Quillfern',
  olderRest: ', so the week cannot show the dates still to draft. Update the station; until then, draft each show’s next episode here:',
  draftNext: 'Draft the next episode',
  finished: 'Finished',
  newShow: 'New show',
} as const;

/** What the studio holds at each step, as a new show starts. */
export const STUDIO_STARTS = {
  solo: 'your microphone, the music and carts, the listener count and the chat. Guests, callers and the rest are switched off until you move up a step, at the top of the studio.',
  guests: 'everything at Solo, and guests you invite by link. Callers and the rest are switched off until you move up a step, at the top of the studio.',
  callers: 'guests you invite by link, and listeners who call in, whom you answer at the desk. The screener’s seat, the picture and the handover are switched off until you move up a step, at the top of the studio.',
  full: 'the whole studio, with a screener on the phones, the picture and the next DJ. Nothing is switched off.',
} as const;
