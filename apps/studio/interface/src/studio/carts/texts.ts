// The carts' words.

export const NO_CART = {
  title: 'No cart here yet',
  message: (key: string) =>
    `Slot ${key} of this bank is empty. Picking a cart from the library is not built yet; a cart is uploaded to its slot, or comes with a pack.`,
};

export const FILE_MISSING = {
  title: 'File missing',
  message: (label: string) => `“${label}” has no file. Re-link it in the library. The key does nothing.`,
};

export const WALL_LABEL = 'Cart wall';
export const BANKS_CAPTION = 'Banks';
export const SOUNDING_CAPTION = 'Sounding';
export const NOTHING_SOUNDING = 'Nothing sounding';

export const banksGroup = (showName: string | null) =>
  showName === null ? 'Cart banks: the station’s' : `Cart banks: the station’s, and ${showName}’s own`;

export const bankTips = {
  notMade: (n: number) => `Bank ${n} has not been made`,
  station: 'The station’s bank, shared by every show',
  show: (showName: string | null) => `${showName ?? 'The show'}’s own bank`,
  over: (n: number, name: string) => `: in its windows it takes the place of the station’s bank ${n}, ${name}`,
};

export const NOT_MADE = 'not made';

export const statusLine = {
  deskDown: 'Carts cannot sound until the desk answers.',
  loading: 'Loading carts',
  loaded: (loaded: number, all: number) => `${loaded} of ${all}, through the media worker`,
  loudness: (figure: string) => `Every cart plays at ${figure} · mixed in the desk, heard in every return`,
  before: '…',
};

export const EMPTY_PAD = { word: 'empty', hint: 'No cart here yet. Upload one to fill this slot.' };
export const MISSING_MARK = 'File missing';
export const MISSING_FOOT = 'Re-link it in the library. The key does nothing.';
export const IN_HEADPHONES = 'in your headphones';

export const labels = {
  empty: ', empty slot',
  missing: ', file missing, the key does nothing',
  stopping: ', fading out',
  cued: ', cued, in your headphones',
  looping: ', looping',
  ducked: ', ducked',
  playing: (time: string) => `, playing, ${time} left`,
  /** A sound with no set end that is not a bed. */
  playingOpen: ', playing',
};

export const duckWords = {
  ducked: 'ducked −12 dB · ',
  mic: (first: string) => `${first}’s mic is open`,
  aMic: 'a mic is open',
  sweeper: 'a sweeper is playing',
};

export const soundingWords = {
  fading: 'fading',
  cue: 'cue · headphones',
  loopDucked: 'loop · ducked',
  loop: 'loop',
  loopPlaying: 'loop · playing',
  ending: 'ending',
  playing: 'playing',
  aCart: 'A cart',
  sounding: (labels: string[]) => (labels.length ? `Sounding: ${labels.join(', ')}` : 'Nothing sounding'),
};

export const rampText = (ms: number) => `ramp ${Math.round(ms / 1000)} s to the vocal`;

export const FADE_ALL = {
  word: 'Fade all',
  armed: (seconds: number) => `Fade all? ${seconds}`,
  hint: 'Press twice within 3 seconds to fade every cart out.',
};

export const legend = {
  fire: 'Fire',
  stop: 'Stop',
  again: 'again',
  cue: 'Cue',
  clear: 'clear',
  stopLast: 'Stop last',
  bank: 'Bank',
  letters: 'Letters fire while Carts has focus',
  fKeys: 'fire the top row from any tab',
};

export const glance = {
  heading: 'Carts',
  empty: 'Empty',
  noCart: 'no cart',
  fileMissing: 'file missing',
  loop: 'loop',
};
