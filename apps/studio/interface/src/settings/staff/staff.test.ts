import { beforeEach, describe, expect, it } from 'vitest';
import type { StaffAccount } from '../../lib/records';
import { openOn, signIn, signInWith, statusWith, withStation } from '../shared/test-station';
import { NAME_EMPTY, NAME_LONG, passwordProblem, personNameProblem, staffEmailProblem, USERNAME_BAD, USERNAME_EMPTY, USERNAME_LONG, usernameProblem } from './checks';
import {
  changeRole, confirmTurnOff, counts, nameLeft, openDialog, sortAccounts, staff, staffDialog, staffShown, submitAdd,
  submitEmail, submitPassword, takeEmailAway, turnOn,
} from './staff.svelte';
import { PASSWORD_CHARACTERS, suggestPassword, usernameFromName } from './suggest';
import { countLine, roleChanged } from './texts';

describe('the staff checks', () => {
  it.each<[string, string, string | null]>([
    ['a name', '  Ada Fenwick ', null],
    ['an empty name', '   ', NAME_EMPTY],
    ['80 characters', 'a'.repeat(80), null],
    ['81 characters', 'a'.repeat(81), NAME_LONG],
    // Each of these counts two UTF-16 units: 40 fit, 41 do not.
    ['40 astral letters', '𝒜'.repeat(40), null],
    ['41 astral letters', '𝒜'.repeat(41), NAME_LONG],
  ])('name: %s', (_what, typed, problem) => expect(personNameProblem(typed)).toBe(problem));

  it.each<[string, string, string | null]>([
    ['letters, digits and the three marks', ' zoe.van_der-berg2 ', null],
    ['starting with a digit', '2fm', null],
    ['empty', '  ', USERNAME_EMPTY],
    ['40 characters', 'a'.repeat(40), null],
    ['41 characters', 'a'.repeat(41), USERNAME_LONG],
    ['a leading dot', '.zoe', USERNAME_BAD],
    ['a leading hyphen', '-zoe', USERNAME_BAD],
    ['a capital', 'Zoe', USERNAME_BAD],
    ['a space inside', 'zoe van', USERNAME_BAD],
    ['an accent', 'zoë', USERNAME_BAD],
  ])('username: %s', (_what, typed, problem) => expect(usernameProblem(typed)).toBe(problem));

  const BAD = 'Enter an email address, like you@example.org.';
  it.each<[string, string, string | null]>([
    ['an address', ' zoe@demo-fm.test ', null],
    ['empty', ' ', 'Enter your email address.'],
    ['nothing before the @', '@demo-fm.test', BAD],
    ['no dot after the last @', 'zoe@localhost', BAD],
    ['a domain that starts with a dot', 'zoe@.demo.test', BAD],
    ['a domain that ends with a dot', 'zoe@demo.test.', BAD],
    ['a space', 'zoe van@demo.test', BAD],
    ['a comma', 'zoe,van@demo.test', BAD],
    ['254 units', `${'z'.repeat(244)}@demo.test`, null],
    // 123 astral letters are 123 characters but 246 units: with the domain, 256.
    ['over 254 UTF-16 units', `${'𝒜'.repeat(123)}@demo.test`, BAD],
  ])('e-mail: %s', (_what, typed, problem) => expect(staffEmailProblem(typed)).toBe(problem));

  it('holds a password to the account dialog’s rule, against the username', () => {
    expect(passwordProblem('zoe.van.db', ' Zoe.Van.DB ')).toBe('The password cannot be the username.');
    expect(passwordProblem('short', 'zoe')).toMatch(/^A password is at least 10 characters/);
  });
});

describe('what the Add dialog fills in', () => {
  it.each<[string, string]>([
    ['Zoë van der Berg', 'zoe.van'],
    ['  Renée   Dubois-Martin ', 'renee.dubois'],
    ['Ólafur', 'olafur'],
    ["D'Arcy O'Neil", 'darcy.oneil'],
    ['!!! … ---', ''],
    [`${'a'.repeat(30)} ${'b'.repeat(30)}`, `${'a'.repeat(30)}.${'b'.repeat(9)}`],
  ])('%s gives the username "%s"', (name, username) => expect(usernameFromName(name)).toBe(username));

  it.each<[string, number, string]>([
    ['the lowest value', 0, 'aaaa-aaaa-aaaa-aaaa'],
    ['the highest value', 2 ** 32 - 1, '9999-9999-9999-9999'],
    ['the middle', 2 ** 31, 'ssss-ssss-ssss-ssss'],
  ])('suggests from %s of the random source', (_what, value, password) => {
    expect(suggestPassword((values) => values.fill(value))).toBe(password);
  });

  it('suggests four groups of four of the 31 characters from the platform’s source', () => {
    expect(PASSWORD_CHARACTERS).toHaveLength(31);
    expect(PASSWORD_CHARACTERS).not.toMatch(/[ilo01]/);
    const suggested = new Set(Array.from({ length: 20 }, () => suggestPassword()));
    for (const p of suggested) expect(p).toMatch(/^[a-hjkmnp-z2-9]{4}(-[a-hjkmnp-z2-9]{4}){3}$/);
    expect(suggested.size).toBeGreaterThan(1);
  });
});

describe('the staff table', () => {
  const account = (name: string, off = false): StaffAccount => ({
    id: name, name, username: name.toLowerCase(), role: 'producer', disabled_ms: off ? 1 : null, has_email: false,
  });

  it('lists accounts that are on first, then by name in British English order', () => {
    const list = ['zed', 'Bob', 'Émile', 'eve', 'Ada', 'Ellen'].map((n) => account(n, n === 'Bob' || n === 'Ada'));
    expect(sortAccounts(list).map((a) => a.name)).toEqual(['Ellen', 'Émile', 'eve', 'zed', 'Ada', 'Bob']);
  });

  it.each<[number, number, string]>([
    [1, 0, '1 person can sign in'],
    [3, 0, '3 people can sign in'],
    [0, 2, '0 people can sign in, 2 off'],
  ])('%i on and %i off read "%s"', (on, off, line) => {
    const list = [...Array.from({ length: on }, (_, i) => account(`on${i}`)), ...Array.from({ length: off }, (_, i) => account(`off${i}`, true))];
    expect(countLine(counts(list).on, counts(list).off)).toBe(line);
  });

  it.each([['admin', 'Ada is now an admin.'], ['presenter', 'Ada is now a presenter.'], ['screener', 'Ada is now a screener.']])(
    'a new role %s says so', (role, said) => expect(roleChanged('Ada', role)).toBe(said));
});

describe('the staff section against the demo station', () => {
  const at = withStation();
  let station: typeof at.station;
  beforeEach(async () => {
    station = at.station;
    await staffShown();
  });

  const row = (username: string) => staff.accounts!.find((a) => a.username === username)!;
  const held = (username: string) => station.state.accounts.find((a) => a.username === username)!;

  it('changes a role only when it differs, and the row takes the station’s answer', async () => {
    expect(staff.accounts?.map((a) => a.username).sort()).toEqual(['ada', 'pat', 'rowan', 'sky']);
    expect(await changeRole(row('pat'), 'presenter')).toBe(false);
    expect(await changeRole(row('pat'), 'producer')).toBe(true);
    expect([row('pat').role, held('pat').role, staff.status]).toEqual(['producer', 'producer', 'Pat Quill is now a producer.']);
  });

  it('leaves the role the station holds when it refuses, with its words under the row', async () => {
    openOn(station, await signIn(station, 'ada'));
    await staffShown();
    expect(await changeRole(row('ada'), 'producer')).toBe(false);
    expect(row('ada').role).toBe('admin');
    expect(staff.rowError).toEqual({ id: 'acc-ada', message: 'Another admin changes your role or turns your account off.' });
    expect(staff.busy).toEqual([]);
  });

  it('turns an account off, which ends its sign-ins, and on again', async () => {
    const key = await signIn(station, 'pat');
    openDialog('off', row('pat'));
    await confirmTurnOff();
    expect(staffDialog.kind).toBeNull();
    expect(row('pat').disabled_ms).toEqual(expect.any(Number));
    expect(staff.status).toBe('Pat Quill’s account is off. Their sign-ins have ended.');
    expect(await statusWith(station, key, 'GET', '/api/v1/sessions/me')).toBe(401);
    await turnOn(row('pat'));
    expect([row('pat').disabled_ms, staff.status]).toEqual([null, 'Pat Quill’s account is on again. They can sign in.']);
  });

  it('checks a new password before sending it, then ends the person’s other sign-ins', async () => {
    const key = await signIn(station, 'sky');
    openDialog('password', row('sky'));
    staffDialog.password = 'sky';
    expect(await submitPassword()).toEqual({ password: expect.stringMatching(/^A password is at least 10/) });
    expect(held('sky').password).toBe('fern-demo-password');
    staffDialog.password = 'a new long password';
    expect(await submitPassword()).toBeNull();
    expect([held('sky').password, staffDialog.kind, staffDialog.password]).toEqual(['a new long password', null, '']);
    expect(staff.status).toBe('Sky Morgan has a new password. Pass it on; their other sign-ins have ended.');
    expect(await statusWith(station, key, 'GET', '/api/v1/sessions/me')).toBe(401);
  });

  it('sets a sign-in address, refuses one that belongs to another account, and takes it away without a check', async () => {
    openDialog('email', row('sky'));
    staffDialog.email = 'PAT@demo-fm.test';
    expect(await submitEmail()).toEqual({ email: 'That address belongs to another account here. One address belongs to one account.' });
    expect(staffDialog.email).toBe('PAT@demo-fm.test');
    staffDialog.email = ' sky.morgan@demo-fm.test ';
    expect(await submitEmail()).toBeNull();
    expect(held('sky').email).toBe('sky.morgan@demo-fm.test');
    expect(staff.status).toBe('Sky Morgan can sign in with a code sent to that address. The address is not kept; they type it when they sign in.');

    openDialog('email', row('sky'));
    staffDialog.email = 'not an address';
    expect(await takeEmailAway()).toBeNull();
    expect([held('sky').email, row('sky').has_email, staff.status]).toEqual([null, false, 'Sky Morgan can no longer sign in with a code.']);
  });

  it('adds someone: every check first and nothing sent, then the station’s refusal at its field, then the new row', async () => {
    openDialog('add');
    expect(staffDialog.role).toBe('producer');
    staffDialog.name = 'Zoë van der Berg';
    nameLeft();
    expect(staffDialog.username).toBe('zoe.van');
    staffDialog.username = '.zoe';
    staffDialog.password = 'short';
    expect(Object.keys((await submitAdd())!)).toEqual(['username', 'password']);
    expect(station.state.accounts).toHaveLength(4);

    staffDialog.username = 'pat';
    staffDialog.password = 'a long first password';
    expect(await submitAdd()).toEqual({ username: 'That username is taken. Choose another.' });
    expect(staffDialog.kind).toBe('add');

    staffDialog.username = 'zoe.van';
    staffDialog.role = 'presenter';
    const first = submitAdd();
    // A second submit while the first is out does nothing.
    expect(await submitAdd()).toBeNull();
    expect(await first).toBeNull();
    expect(station.state.accounts.filter((a) => a.username === 'zoe.van')).toHaveLength(1);
    expect(row('zoe.van')).toMatchObject({ name: 'Zoë van der Berg', role: 'presenter', disabled_ms: null });
    expect(staff.status).toBe('Zoë van der Berg added as zoe.van. Pass on the username and password; they can change the password once signed in.');
    expect(await statusWith(station, await signInWith(station, 'zoe.van', 'a long first password'), 'GET', '/api/v1/sessions/me')).toBe(200);
  });

  it('shows the station’s words when it refuses the list', async () => {
    openOn(station, await signIn(station, 'rowan'));
    await staffShown();
    expect([staff.accounts, staff.loadError]).toEqual([null, 'Only an admin manages staff accounts.']);
  });
});

