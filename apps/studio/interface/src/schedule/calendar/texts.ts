// The words of the calendar files: the toolbar's, the import dialog's and
// the subscribe dialog's, exactly as the station's people read them.

export const TOOLBAR = {
  subscribe: 'Subscribe…',
  subscribeTip: 'The link to the schedule’s calendar file, for listeners’ own calendars',
  import: 'Import a calendar…',
  importTip: 'Read a calendar file (.ics) into new shows',
  menu: 'Calendar files',
  menuBoth: 'Calendar files: Import a calendar…, Subscribe…',
  menuSubscribe: 'Calendar files: Subscribe…',
  importItemTip: 'Read an .ics file into new shows',
  subscribeItemTip: 'The schedule’s calendar link, and Download .ics',
};

export const FILE = {
  tooLarge: (name: string) => `${name} is larger than 1 MB. Export a shorter range of dates, or one calendar at a time.`,
  empty: (name: string) => `${name} is empty.`,
  notUtf8: 'The file is not text in UTF-8, so it is not a calendar file we can read.',
  noPath: 'Paste the path of a calendar file (.ics) first.',
  appCouldNot: 'The app could not read that file.',
  nothingDropped: 'Nothing that was dropped is a file.',
  notCalendar: (name: string) => `${name} is not a calendar file: its name does not end in .ics.`,
  noneCalendar: 'None of those is a calendar file: a calendar file’s name ends in .ics.',
  notRead: (name: string) => `${name} was not read. `,
};

export const REASONS = {
  413: 'That file is too large. A calendar file can be up to 1 MB and hold up to 200 events: export a shorter range of dates, or one calendar at a time.',
  422: 'That is not a calendar file the station can read. Export it again as iCalendar (.ics).',
  403: 'Only an admin or a producer imports a calendar.',
  older: 'This station cannot read calendar files yet: it is older than 1.0.5.',
  503: 'The station cannot read calendar files without its database.',
  other: 'The station could not read the file. Try again.',
  network: 'The station did not answer. Nothing was read; try again.',
  something: 'Something went wrong. Try again.',
};

export const NAMES = {
  give: 'Give the show a name.',
  long: 'At most 160 characters.',
  letter: 'The name needs at least one letter or digit.',
  same: (name: string) => `Another ticked show is named ${name} too. Both are made; their paths are told apart by a number. Rename one to tell them apart in the lists.`,
};

export const HOLDS = {
  names: 'Put right the names marked first.',
  nothingReady: 'Nothing in this file can be made into a show.',
  allThere: 'Every show in this file is already on the station.',
  tick: 'Tick at least one show.',
  tickAllThere: 'Every show here is already on the station. Tick one on its own row to make it a second time.',
};

export const IMPORT = {
  title: 'Import a calendar',
  parts: ['The file', 'The shows', 'Done'],
  partOf: (n: number, part: string) => `Part ${n} of 3: ${part}.`,
  discardTitle: 'Discard this import?',
  discardLead: 'Nothing has been made. The names and ticks you changed are not kept.',
  discard: 'Discard',
  keepGoing: 'Keep going',
  cancel: 'Cancel',
  lead: 'Read a calendar file (.ics) from another calendar or another station’s system, and choose which of its shows to make here.',
  choose: 'Choose a file…',
  reading: 'Reading the file…',
  limits: 'Up to 1 MB and 200 events.',
  drop: 'Or drop the file anywhere on this dialog.',
  letGo: 'Let go to read the file.',
  pathLabel: 'Or paste the file’s path',
  pathPlaceholder: '~/Downloads/schedule.ics',
  readPath: 'Read the file',
  points: [
    'An event that repeats becomes a show with the same rule.',
    'Single events that share a name become one show, on chosen dates.',
    'You see each show’s dates and clashes first, and can rename or leave out any. Nothing is made until you say.',
  ],
  listLabel: 'The shows this file proposes',
  tickAll: 'Tick all',
  untickAll: 'Untick all',
  foot: 'Each show is made at Solo, with no episode drafted and no host. They are made together, or not at all.',
  another: 'Choose another file…',
  making: 'Making the shows…',
  unnamed: 'An event with no name',
  already: 'Already on the station',
  description: 'Its description, as the show’s',
  atOnce: 'Where two shows overlap, the one that starts later is on air by the schedule: its presenter is named to callers and its step shapes the studio. A clash does not stop the import: skip or move a date afterwards, in the show’s Dates.',
  noDates: 'It has no dates still to come.',
  noEnd: 'and so on, with no end',
  moreAfter: 'and more after these',
  onlyDate: 'That is the only date.',
  doneTitle: 'Made, and on the schedule.',
  doneOverlapLead: 'Where two shows overlap, the one that starts later is on air by the schedule: its presenter is named to callers and its step shapes the studio. Each show’s',
  doneOverlapDates: 'Dates',
  doneOverlapTail: 'list the clashes, with Skip and Move… on every row.',
  dotted: 'Their dates wait in the week as dotted blocks. Select one to draft the episode.',
  solo: 'Each starts at Solo.',
  soloTail: 'Move a show up a step whenever you like, in its editor or at the top of the studio.',
  editors: 'Hosts, the card and the presenter’s details are in each show’s editor.',
  done: 'Done',
  noRuleDates: 'No dates',
  nothingComing: 'nothing coming up',
};

export const BADGES = {
  exact: { label: 'Exact', tip: 'The rule gives exactly the calendar’s dates and times.' },
  dates: { label: 'Chosen dates', tip: 'The calendar’s rule is not one a show can have, so these are its dates for the next twelve months.' },
  refused: { label: 'Not a show', tip: 'This cannot be made into a show.' },
};

export const SUBSCRIBE = {
  title: 'Subscribe to the schedule',
  titleShow: (show: string) => `Subscribe to ${show}`,
  lead: 'A calendar app that subscribes to this link shows every show’s dates, and follows the schedule when it changes.',
  leadShow: 'A calendar app that subscribes to this link shows this show’s dates, and follows them when they change.',
  calendarLink: 'Calendar link',
  copyLink: 'Copy link',
  linkHint: ['Give this one out. Apple’s Calendar and Outlook open it and offer to subscribe. Where a', 'webcal', 'link does nothing, as on many Android phones, use the web address.'],
  webAddress: 'Web address',
  copy: 'Copy',
  webHint: ['The same calendar, to paste where an app asks for a calendar’s address, such as Google Calendar’s', 'From URL'],
  copied: (what: 'calendar link' | 'web address') => `Copied the ${what}.`,
  notCopied: 'It could not be copied from here. The link is selected in its box: copy it from there.',
  noAddress: 'This station has no public address, so there is no link to give out.',
  noAddressHint: ['A link has to be one that listeners can reach. An admin sets the station’s public address in its settings file (', 'publishing.public_url', ') and restarts the station; the link is then shown here.'],
  stillDownload: 'The file can still be downloaded.',
  carries: (one: boolean) => `It carries ${one ? 'the show’s' : 'each show’s'} name, description and dates. Nothing drafted is in it: no episode titles and no guests.`,
  noDatesYet: (show: string) => `${show} has no dates yet`,
  noDatesTail: ', so its calendar is empty until it has.',
  orDownload: (one: boolean) => `Or download the file: a copy of ${one ? 'its dates as they are' : 'the schedule as it is'} now, to open in a calendar once. A copy does not follow changes.`,
  download: 'Download .ics',
  fetching: 'Fetching the file…',
  done: 'Done',
};

export const DOWNLOAD = {
  older: 'This station has no calendar files yet: it is older than 1.0.5.',
  notGiven: 'The station did not give the calendar file. Try again.',
  notCalendar: 'The station did not answer with a calendar file. Try again.',
  saved: (path: string) => `Saved as ${path}`,
  notSaved: (reason: string) => `The file was not saved: ${reason}.`,
  couldNotWrite: 'the app could not write it',
  withBrowser: (name: string) => `${name} is with your browser’s downloads.`,
  failed: 'The file was not saved. Try again.',
};
