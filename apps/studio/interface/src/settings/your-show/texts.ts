// The words of Your show.
export const YOUR_SHOW = {
  heading: 'Your show',
  loadFailed: 'Couldn’t load the shows.',
  loading: 'Loading your show…',
  lead: 'What the station keeps about you and your show: callers agree to be recorded under this name and contact while it is on air (ADR-0214), and its dates come from when it is on.',
  show: 'Show',
  onAirName: 'On-air name',
  noPresenter: 'not set: the consent words name no presenter',
  contact: 'Takedown contact',
  contactThen: (c: string) => `${c}, then the station’s as the host`,
  stationAlone: 'the station’s alone',
  links: 'Links',
  noLinks: 'none',
  when: 'When it is on',
  noDates: 'No dates yet',
  music: 'Commercial music',
  musicYes: 'Yes: a UK webcast needs PPL and PRS for Music licences',
  musicNo: 'No',
  change: 'Change…',
  none: 'You have not set up a show yet. Three short parts, then done: your on-air name and takedown contact, your show, and when it is on. The answers are kept in the station as the defaults for you and your show; nothing is emailed.',
  setUp: 'Set up your show…',
};

export const WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
