// The destination dialog's rules and what it sends. The stream key is sent
// trimmed: always when adding; when changing, only when one was typed, so a
// blank key never replaces the stored one with nothing. This module imports
// nothing, so the demo station holds destinations to the same rules.

export const RULES = {
  name: 'Name it in up to 40 letters, digits, spaces, dots, dashes or underscores.',
  url: 'Paste the server URL as the platform shows it: it starts rtmp:// or rtmps://.',
  urlKey: 'The server URL has no key in it: the key goes in its own field.',
  keyEmpty: 'Paste the stream key the platform shows.',
  keySpaces: 'The stream key has no spaces.',
};

export interface DestinationForm {
  platform: string;
  name: string;
  url: string;
  key: string;
  profile: string;
  enabled: boolean;
}

export const NAME_MAX = 40;
/** The fields in the order a failing one takes the focus. */
export const DESTINATION_ORDER = ['name', 'url', 'key'] as const;

/** The rules, in focus order; an empty answer lets the form go. */
export function destinationProblems(form: DestinationForm, adding: boolean): Record<string, string> {
  const messages: Record<string, string> = {};
  const name = form.name.trim();
  if (name.length < 1 || name.length > NAME_MAX || !/^[\p{L}\p{M}\p{N} ._-]+$/u.test(name)) messages.name = RULES.name;
  const url = form.url.trim();
  if (!/^rtmps?:\/\/[^/:\s]\S*$/.test(url)) messages.url = RULES.url;
  else if (/[?#@]/.test(url)) messages.url = RULES.urlKey;
  const key = form.key.trim();
  if (key === '' && adding) messages.key = RULES.keyEmpty;
  else if (/\s/.test(key)) messages.key = RULES.keySpaces;
  return messages;
}

/** The body of the add or change request. */
export function destinationBody(form: DestinationForm, adding: boolean): Omit<DestinationForm, 'key'> & { key?: string } {
  const body: Omit<DestinationForm, 'key'> & { key?: string } = {
    name: form.name.trim(), platform: form.platform, url: form.url.trim(), profile: form.profile, enabled: form.enabled,
  };
  const key = form.key.trim();
  if (adding || key !== '') body.key = key;
  return body;
}
