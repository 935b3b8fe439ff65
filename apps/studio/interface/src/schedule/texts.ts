// The week's own words.
import { failureText } from '../lib/errors';

export const errorText = (failure: unknown) => failureText(failure);

export const TEXTS = {
  toolbar: 'Schedule',
  prevWeek: 'Previous week',
  nextWeek: 'Next week',
  prevDay: 'Previous day',
  nextDay: 'Next day',
  today: 'Today',
  view: 'View',
  week: 'Week',
  weekTip: 'The week',
  day: 'Day',
  dayTip: 'One day, with a lane for each show',
  studios: 'Studios',
  studiosTip: 'Studios are not in the model yet',
  studiosToast: ['Not in this build.', 'Studios as columns wait for a studio on each show (a choice for the operator).'],
  chooseZone: 'Choose the time zone…',
  chooseZoneTip: 'Nobody has chosen the station\'s time zone yet',
  loading: 'Loading…',
  legend: 'Legend',
  strip: 'The days of this week',
  guide: {
    title: 'No shows yet',
    lead: 'The week fills from shows. Make the first one:',
  },
  panel: 'A date from the show\'s rule',
  draft: 'Draft this episode',
  skip: 'Skip this date',
  allDates: 'All its dates',
  card: 'Card…',
  notDrafted: 'Not drafted',
  notSkipped: 'Not skipped',
  notMoved: 'Not moved',
  notPutBack: 'Not put back',
  notOpened: 'Not opened',
  notClosed: 'Not closed.',
  skipped: 'Skipped.',
  moved: 'Moved.',
  undo: 'Undo',
} as const;

/** The legend: full words, the short form, and an explanation where one is given. */
export const LEGEND = [
  { cls: 'live', full: 'Live', short: 'Live' },
  { cls: 'auto', full: 'Automation fills the gaps', short: 'Automation' },
  { cls: 'rule', full: 'A date from the show’s rule', short: 'From the rule' },
  { cls: 'conflict', full: 'Conflict', short: 'Conflict', tip: 'Where shows clash, one is open and the others fold beside it' },
  { cls: 'aired', full: 'Aired, frozen', short: 'Aired' },
] as const;

/** How long a toast stays: 12 s with a button, 6 s without. */
export const toastMs = (withButton: boolean) => (withButton ? 12_000 : 6_000);
