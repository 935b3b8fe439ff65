// The screening form as drawn: its fields read-only in a preparing window,
// the send button's reason, and the blocks for no consent and an earlier ban.
import { beforeEach, describe, expect, it } from 'vitest';
import { render } from 'svelte/server';
import { account } from '../../frame/account.svelte';
import { caller, makeView } from '../../frame/test-views';
import { runStationResets } from '../../lib/lifecycle';
import type { Caller, SessionRecord } from '../../lib/records';
import Screening from './Screening.svelte';

const pat: SessionRecord = { kind: 'staff', role: 'presenter', account: { id: 'acc-pat', name: 'Pat Quill', username: 'pat' }, preparing: false };
const draw = (c: Caller | null) => render(Screening, { props: { view: makeView('full', { callers: c ? [c] : [] }), caller: c } }).body;
const fieldsReadOnly = (html: string) => [...html.matchAll(/<(?:input|textarea)[^>]*data-field="[a-z_]+"[^>]*>/g)].map((m) => / readonly/.test(m[0]));

beforeEach(() => {
  runStationResets();
  account.me = pat;
});

describe('the screening form', () => {
  it.each<[string, boolean, boolean[]]>([
    ['a live window may type', false, [false, false, false]],
    ['a preparing window reads only', true, [true, true, true]],
  ])('%s', (_what, preparing, readOnly) => {
    account.me = { ...pat, preparing };
    expect(fieldsReadOnly(draw(caller('a', 'Ann Lee', { consent: { by: 'caller', at_ms: 0 } })))).toEqual(readOnly);
  });

  it('without consent: the block says why, and Send to desk is off with its reason', () => {
    const html = draw(caller('a', 'Ann Lee', { banned_before: { date: '2026-03-14', reason: 'Abuse' } }));
    expect(html).toContain('Ann Lee did not agree to be recorded, so they cannot go to the desk.');
    expect(html).toContain('Banned before, 2026-03-14');
    expect(html).toMatch(/<button[^>]*disabled[^>]*title="No consent to record on file"|<button[^>]*title="No consent to record on file"[^>]*disabled/);
    expect(html).toContain('aria-label="Screening Ann Lee"');
  });

  it('without a selection: the hint, and every foot button off', () => {
    const html = draw(null);
    expect(html).toContain('Select a caller: ↑ ↓ or 1–9.');
    expect([...html.matchAll(/<button[^>]*>/g)].every((m) => / disabled/.test(m[0]))).toBe(true);
  });
});
