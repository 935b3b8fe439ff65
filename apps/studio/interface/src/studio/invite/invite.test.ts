import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyView } from '../../frame/studio.svelte';
import { makeView } from '../../frame/test-views';
import { StationError } from '../../lib/errors';
import { runStationResets } from '../../lib/lifecycle';
import type { Step } from '../../lib/records';
import { fakeStation, settled, type FakeStation } from '../test-station';
import { copyLink, invite, openForm, submit } from './invite.svelte';
import { inviteFailure, lastsFor, linkShown, nameProblem, rolesOffered } from './rules';

describe('the invitation’s rules', () => {
  it.each<[string, string, string | null]>([
    ['empty', '   ', 'Enter their name: the desk shows it on their tile.'],
    ['120 emoji, trimmed', ` ${'😀'.repeat(120)} `, null],
    ['121 emoji', '😀'.repeat(121), 'Use a shorter name: 120 characters at most.'],
    ['a name', 'Ana Lima', null],
  ])('the name check: %s', (_what, name, problem) => expect(nameProblem(name)).toBe(problem));

  it.each<[Step, string[]]>([['guests', ['guest', 'presenter']], ['callers', ['guest', 'presenter']], ['full', ['dj', 'guest', 'presenter']]])(
    'roles offered at %s', (step, roles) => expect(rolesOffered(step)).toEqual(roles),
  );

  it.each<[string, string, string, string]>([
    ['https://studio.example/join/x', 'http://127.0.0.1:9', 'quillfern://app', 'https://studio.example/join/x'],
    ['/join/x', 'http://127.0.0.1:9/', 'quillfern://app', 'http://127.0.0.1:9/join/x'],
    ['/join/x', '', 'http://localhost:5173', 'http://localhost:5173/join/x'],
  ])('the link %s is shown as %s', (link, base, origin, shown) => expect(linkShown(link, base, origin)).toBe(shown));

  it.each<[number, string]>([
    [61 * 60_000, '1 hour 1 minute'], [59_000, '1 minute'], [2 * 3_600_000, '2 hours'], [-5000, '1 minute'], [125 * 60_000, '2 hours 5 minutes'],
  ])('a link lasting %d ms works for %s', (ms, words) => expect(lastsFor(1_000_000, 1_000_000 + ms)).toBe(words));

  it.each<[string, unknown, string]>([
    ['a 422 sentence is kept', new StationError(422, ' Give their name: the desk shows it. ', 'name', {}), 'Give their name: the desk shows it.'],
    ['a bare 422 status gives the generic text', new StationError(422, '422 Unprocessable Entity', null, {}), 'The station could not create the invitation. Try again.'],
    ['a 422 that is no sentence', new StationError(422, 'name too long', null, {}), 'The station refused the invitation. It says: name too long.'],
    ['401', new StationError(401, 'Sign in.', null, {}), 'Your sign-in has ended. Sign in again, then create the invitation.'],
    ['403 with a sentence', new StationError(403, 'A screener may not invite anyone to the room.', null, {}), 'A screener may not invite anyone to the room.'],
    ['403 without', new StationError(403, 'forbidden', null, {}), 'Your account may not create invitations. Ask a station admin.'],
    ['409 with a sentence', new StationError(409, 'Every strip is taken!', null, {}), 'Every strip is taken!'],
    ['409 without', new StationError(409, '409 Conflict', null, {}), 'The station could not create the invitation. Try again.'],
    ['503', new StationError(503, 'invitations are not set up', null, {}), 'This station cannot create invitations yet. It says: invitations are not set up.'],
    ['no station answer', 'The station did not answer.', 'The station did not answer. Check the link to the station, then try again.'],
  ])('%s', (_what, failure, words) => expect(inviteFailure(failure)).toBe(words));
});

describe('the invitation form', () => {
  let station: FakeStation;
  beforeEach(() => {
    station = fakeStation();
    runStationResets();
    applyView(makeView('guests'));
  });
  afterEach(() => vi.unstubAllGlobals());

  it('opens cleared with the first role offered; a refusal keeps the form as typed; busy sends once', async () => {
    openForm();
    expect([invite.phase, invite.role, invite.name]).toEqual(['form', 'guest', '']);
    invite.name = 'Ana Lima';
    invite.role = 'presenter';
    const held = station.hold();
    station.answer = () => held.answer;
    const first = submit();
    const second = submit();
    await settled();
    expect(station.sent.length).toBe(1);
    held.release({ status: 422, body: { error: 'An invitation comes with Guests; this show runs at Solo.', field: 'role' } });
    await Promise.all([first, second]);
    expect([invite.phase, invite.name, invite.role, invite.messages.form])
      .toEqual(['form', 'Ana Lima', 'presenter', 'An invitation comes with Guests; this show runs at Solo.']);
    expect(station.sent[0].body).toEqual({ role: 'presenter', name: 'Ana Lima' });
  });

  it('the made link is shown after the station, and a refused copy says where to copy it from', async () => {
    openForm();
    invite.name = 'Ana';
    station.answer = () => ({ status: 201, body: { link: '/join/t1', name: 'Ana', role: 'guest', expires_at_ms: Date.now() + 3_600_000 } });
    expect(await submit()).toBe('copy');
    expect(invite.made?.shown).toBe('http://127.0.0.1:9/join/t1');
    vi.stubGlobal('navigator', { clipboard: { writeText: () => Promise.reject(new Error('denied')) } });
    expect(await copyLink()).toBe(false);
    expect(invite.status).toBe('Could not copy from here. The link is selected in its box: copy it from there.');
  });
});
