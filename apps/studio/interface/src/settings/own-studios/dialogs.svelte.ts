// The show-key dialogs of one place (the Own studios panel, a show's block):
// setting up a host, a key's details, a new key in its place and ending it.
// A made key's two secrets live in the open details alone; closing the
// details forgets them, the text written from them and any copy of them in
// a text area.
import { account } from '../../frame/account.svelte';
import { failureText } from '../../lib/errors';
import { openLink } from '../../lib/links';
import type { KeyWay, MadeKey, ShowKey, StaffAccount } from '../../lib/records';
import { stationBase, stationRequest } from '../../lib/request';
import { accountId } from '../../lib/roles';
import { refusalMessages, type Messages } from '../shared/form';
import { dropLink, holdLink } from './held.svelte';
import { publicAddress } from './public.svelte';
import { copyToClipboard, everythingText, firstOf, holderNameProblem, monitorLink, serverOf, type KeyStatus } from './rules';
import { COPY, DETAILS, END_KEY, SETUP } from './texts';

/** A show as the dialogs offer it: its holders are the labels of its working keys. */
export interface DialogShow {
  slug: string;
  name: string;
  holders: string[];
}

export interface Placing {
  shows(): DialogShow[];
  staff(): StaffAccount[] | null;
  /** Reloads the place's keys. */
  onChanged(): Promise<void> | void;
  /** A note for the place's status line. */
  onNote(text: string): void;
}

export interface SetupOptions {
  show?: string;
  fixed?: boolean;
  label?: string;
  staffId?: string | null;
}

export type MonitorState = 'open' | 'closed' | null;

export interface DetailsOpen {
  made: boolean;
  key: ShowKey;
  show: string;
  label: string;
  first: string;
  /** Only for a made key, only while this dialog is open. */
  secret: string | null;
  monitorSecret: string | null;
  link: string | null;
  /** The key is tied to the signed-in person's own account. */
  mine: boolean;
  monitor: MonitorState;
  server: string;
  copied: string | null;
  everythingCopied: boolean;
  /** "Everything, as text" when the clipboard refused it. */
  area: string | null;
  note: string;
}

export interface ShowRef {
  slug: string;
  name: string;
}

const keysPath = (slug: string) => `/api/v1/shows/${encodeURIComponent(slug)}/keys`;
const keyPath = (slug: string, keyId: string) => `${keysPath(slug)}/${encodeURIComponent(keyId)}`;

function initialSetup() {
  return {
    open: false, show: '', fixed: false, label: '', staffId: '', way: 'icecast' as KeyWay, messages: {} as Messages, busy: false,
  };
}

/** Where a window served by the station itself sends its requests: its own origin. */
function stationAddress(): string {
  return stationBase() || (typeof location === 'undefined' ? '' : location.origin);
}

export class KeyDialogs {
  setupForm = $state(initialSetup());
  shown = $state<DetailsOpen | null>(null);
  renewing = $state<{ key: ShowKey; show: ShowRef; status: KeyStatus; choice: 'on_disconnect' | 'now'; busy: boolean; message: string } | null>(null);
  ending = $state<{ key: ShowKey; show: ShowRef; status: KeyStatus; last: boolean; busy: boolean; message: string } | null>(null);

  constructor(readonly place: Placing) {}

  // ---- Set up a host ----

  setup(options: SetupOptions = {}): void {
    const shows = this.place.shows();
    const show = options.show ?? (shows.length === 1 ? shows[0].slug : '');
    Object.assign(this.setupForm, initialSetup(), {
      open: true, show, fixed: !!options.fixed && shows.some((s) => s.slug === show), label: options.label ?? '',
      staffId: options.staffId ?? '',
    });
  }

  /** Where the focus goes as the setup opens. */
  setupFocus(): 'show' | 'label' {
    return this.setupForm.show ? 'label' : 'show';
  }

  closeSetup(): void {
    if (this.setupForm.busy) return;
    Object.assign(this.setupForm, initialSetup());
  }

  chooseShow(slug: string): void {
    this.setupForm.show = slug;
    const { show: _cleared, ...rest } = this.setupForm.messages;
    this.setupForm.messages = rest;
  }

  typeLabel(label: string): void {
    this.setupForm.label = label;
    const { label: _cleared, ...rest } = this.setupForm.messages;
    this.setupForm.messages = rest;
  }

  chooseStaff(id: string): void {
    this.setupForm.staffId = id;
    const person = this.place.staff()?.find((a) => a.id === id);
    if (person) this.typeLabel(person.name || person.username);
  }

  /** Makes the key; answers the field to focus when something is wrong there. */
  async submitSetup(): Promise<'show' | 'label' | null> {
    const f = this.setupForm;
    if (f.busy) return null;
    const checks: Messages = {};
    if (!f.show) checks.show = SETUP.noShow;
    const nameProblem = holderNameProblem(f.label);
    if (nameProblem) checks.label = nameProblem;
    if (checks.show || checks.label) {
      f.messages = checks;
      return checks.show ? 'show' : 'label';
    }
    const body: Record<string, string> = { label: f.label.trim(), hint: f.way };
    if (f.staffId) body.staff_id = f.staffId;
    const slug = f.show;
    f.busy = true;
    f.messages = {};
    try {
      const made = await stationRequest<MadeKey>('POST', keysPath(slug), body);
      f.busy = false;
      this.closeSetup();
      const name = this.place.shows().find((s) => s.slug === slug)?.name ?? slug;
      if (made) await this.showMade(made, name);
      return null;
    } catch (failure) {
      f.busy = false;
      f.messages = refusalMessages(failure, ['label', 'hint', 'staff_id'], ['label']);
      return f.messages.label ? 'label' : null;
    }
  }

  // ---- Details ----

  /** Shows a key just made: the only time its secrets are there to see. */
  async showMade(made: MadeKey, show: string): Promise<void> {
    const key = { ...made.key, details: made.details ?? made.key.details };
    const link = monitorLink(await publicAddress(), made.monitor_secret);
    const mine = key.staff_id !== null && key.staff_id === accountId(account.me);
    if (link && mine) holdLink(key.key_id, link);
    void this.place.onChanged();
    this.shown = this.detailsOf(key, show, true, null, { secret: made.secret, monitorSecret: made.monitor_secret, link, mine });
  }

  /** The details of a key that exists: everything but its secrets. */
  details(key: ShowKey, show: string, monitor: MonitorState): void {
    this.shown = this.detailsOf(key, show, false, monitor, { secret: null, monitorSecret: null, link: null, mine: false });
  }

  private detailsOf(key: ShowKey, show: string, made: boolean, monitor: MonitorState,
    secrets: Pick<DetailsOpen, 'secret' | 'monitorSecret' | 'link' | 'mine'>): DetailsOpen {
    return {
      made, key, show, label: key.label, first: firstOf(key.label), ...secrets, monitor,
      server: serverOf(key.details, stationAddress()), copied: null, everythingCopied: false, area: null, note: '',
    };
  }

  /** The whole text of a made key's details; '' for an existing key. */
  everything(): string {
    const d = this.shown;
    if (!d?.made || d.secret === null || d.monitorSecret === null) return '';
    return everythingText({
      label: d.label, show: d.show, hint: d.key.hint, details: d.key.details, server: d.server, secret: d.secret,
      monitorSecret: d.monitorSecret, link: d.link,
    });
  }

  /** Copies one field; false when the clipboard refused (the box then takes over). */
  async copyField(id: string, value: string, clipboard?: Pick<Clipboard, 'writeText'>): Promise<boolean> {
    const d = this.shown;
    if (!d) return false;
    const ok = await copyToClipboard(value, clipboard ?? globalThis.navigator?.clipboard);
    if (this.shown !== d) return ok;
    if (ok) Object.assign(d, { copied: id, note: '' });
    else d.note = COPY.refused;
    return ok;
  }

  /** Copies everything; on a refusal the text goes into a text area to copy by hand. */
  async copyEverything(clipboard?: Pick<Clipboard, 'writeText'>): Promise<boolean> {
    const d = this.shown;
    if (!d?.made) return false;
    const text = this.everything();
    const ok = await copyToClipboard(text, clipboard ?? globalThis.navigator?.clipboard);
    if (this.shown !== d) return ok;
    if (ok) d.everythingCopied = true;
    else d.area = text;
    return ok;
  }

  async openMonitor(): Promise<void> {
    const d = this.shown;
    if (!d?.link) return;
    const opened = await openLink(d.link);
    if (this.shown === d) d.note = opened ? DETAILS.opened : DETAILS.noBrowser;
  }

  /** "I have sent them": the details close, and their secrets with them. */
  sent(): void {
    const d = this.shown;
    if (!d) return;
    this.shown = null;
    if (d.made) this.place.onNote(DETAILS.ready(d.label, d.show));
  }

  /** Close (an existing key only: a made key's details close only when sent). */
  closeDetails(): void {
    if (this.shown && !this.shown.made) this.shown = null;
  }

  // ---- New key ----

  renew(key: ShowKey, show: ShowRef, status: KeyStatus): void {
    this.renewing = { key, show, status, choice: 'on_disconnect', busy: false, message: '' };
  }

  closeRenew(): void {
    if (!this.renewing?.busy) this.renewing = null;
  }

  async submitRenew(): Promise<void> {
    const r = this.renewing;
    if (!r || r.busy) return;
    r.busy = true;
    r.message = '';
    try {
      const old = r.status.connected ? r.choice : 'now';
      const made = await stationRequest<MadeKey>('POST', `${keyPath(r.show.slug, r.key.key_id)}/renew`, { old });
      dropLink(r.key.key_id);
      this.renewing = null;
      if (made) await this.showMade(made, r.show.name);
    } catch (failure) {
      r.busy = false;
      r.message = failureText(failure);
    }
  }

  // ---- End key ----

  end(key: ShowKey, show: ShowRef, status: KeyStatus, last: boolean): void {
    this.ending = { key, show, status, last, busy: false, message: '' };
  }

  closeEnd(): void {
    if (!this.ending?.busy) this.ending = null;
  }

  async submitEnd(): Promise<void> {
    const e = this.ending;
    if (!e || e.busy) return;
    e.busy = true;
    e.message = '';
    try {
      await stationRequest('DELETE', keyPath(e.show.slug, e.key.key_id));
      dropLink(e.key.key_id);
      this.ending = null;
      this.place.onNote(END_KEY.ended(e.key.label, e.show.name) + (e.last ? END_KEY.roomAgain(e.show.name) : ''));
      await this.place.onChanged();
    } catch (failure) {
      e.busy = false;
      e.message = failureText(failure);
    }
  }

  /** Everything closes and is forgotten (the place goes, or the station changes). */
  forget(): void {
    Object.assign(this.setupForm, initialSetup());
    this.shown = null;
    this.renewing = null;
    this.ending = null;
  }
}
