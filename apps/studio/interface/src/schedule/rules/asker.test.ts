import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { PreviewRequest } from '../../lib/records';
import { PAUSE_MS, PreviewAsker, SLOW_MS } from './asker.svelte';
import { formToRule, newForm, type RuleForm } from './form';
import type { Outcome } from './station';

interface Call { request: PreviewRequest; answer(outcome: Outcome): Promise<void> }

function station() {
  const calls: Call[] = [];
  const send = (request: PreviewRequest) => new Promise<Outcome>((done) => {
    calls.push({
      request,
      async answer(outcome) {
        done(outcome);
        await vi.advanceTimersByTimeAsync(0);
      },
    });
  });
  return { calls, send };
}

const form = (from: string): RuleForm => ({ ...newForm('2026-03-06'), kind: 'weekly', from });
const request = (f: RuleForm): PreviewRequest => ({ rule: formToRule(f), limit: 10 });
const dates = (on: string): Outcome => ({ kind: 'answer', answer: { sentence: on, dates: [{ on, start: 0, state: 'airs' }] } });

let s: ReturnType<typeof station>;
let asker: PreviewAsker;
let told: string[];

beforeEach(() => {
  vi.useFakeTimers();
  s = station();
  told = [];
  asker = new PreviewAsker(s.send, () => 'Europe/London', (p) => told.push(p.sentence));
});
afterEach(() => {
  asker.stop();
  vi.useRealTimers();
});

function ask(from: string) {
  const f = form(from);
  asker.ask(request(f), f);
}

describe('asking for the preview', () => {
  test('the first request goes at once; two edits within the pause send one more', async () => {
    ask('20:00');
    expect(s.calls).toHaveLength(1);
    await s.calls[0].answer(dates('first'));
    ask('20:15');
    await vi.advanceTimersByTimeAsync(PAUSE_MS - 50);
    ask('20:30');
    expect(asker.state.stale).toBe(true);
    await vi.advanceTimersByTimeAsync(PAUSE_MS - 1);
    expect(s.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.calls.map((c) => c.request.rule.start)).toEqual([1200, 1230]);
  });

  test('an equal request is not sent again', async () => {
    ask('20:00');
    await s.calls[0].answer(dates('first'));
    ask('20:00');
    ask('20:15');
    ask('20:00');
    await vi.advanceTimersByTimeAsync(PAUSE_MS * 2);
    expect(s.calls).toHaveLength(1);
    expect(asker.state.stale).toBe(false);
  });

  test('a form with problems marks the dates stale and asks nothing', async () => {
    ask('20:00');
    await s.calls[0].answer(dates('first'));
    asker.ask(null, form('2x:00'));
    await vi.advanceTimersByTimeAsync(PAUSE_MS * 2);
    expect(s.calls).toHaveLength(1);
    expect(asker.state).toMatchObject({ stale: true, preview: { sentence: 'first' } });
  });

  test('a slower answer never replaces a later one', async () => {
    ask('20:00');
    ask('20:15');
    await vi.advanceTimersByTimeAsync(PAUSE_MS);
    expect(s.calls).toHaveLength(2);
    await s.calls[1].answer(dates('later'));
    await s.calls[0].answer(dates('earlier'));
    expect(asker.state.preview?.sentence).toBe('later');
    expect(told).toEqual(['later']);
  });

  test('a slow answer says it is working, after a while', async () => {
    ask('20:00');
    await vi.advanceTimersByTimeAsync(SLOW_MS - 1);
    expect(asker.state.slow).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(asker.state.slow).toBe(true);
    await s.calls[0].answer(dates('first'));
    expect(asker.state.slow).toBe(false);
  });

  test('a refusal with a field is an answer with that one problem', async () => {
    ask('20:00');
    await s.calls[0].answer({ kind: 'refused', message: 'Start after 06:00.', field: 'start' });
    expect(asker.state).toMatchObject({ unreachable: false, stale: false });
    expect(asker.state.preview?.problems).toEqual([{ field: 'from', message: 'Start after 06:00.' }]);
  });

  test('unreachable keeps the last dates; the same request is sent again, and Try again sends at once', async () => {
    ask('20:00');
    await s.calls[0].answer(dates('first'));
    ask('20:15');
    await vi.advanceTimersByTimeAsync(PAUSE_MS);
    await s.calls[1].answer({ kind: 'unreachable' });
    expect(asker.state).toMatchObject({ unreachable: true, stale: true, preview: { sentence: 'first' } });
    asker.retry();
    expect(s.calls).toHaveLength(3);
    await s.calls[2].answer({ kind: 'unreachable' });
    ask('20:15');
    await vi.advanceTimersByTimeAsync(PAUSE_MS);
    expect(s.calls).toHaveLength(4);
    await s.calls[3].answer(dates('back'));
    expect(asker.state).toMatchObject({ unreachable: false, stale: false, preview: { sentence: 'back' } });
  });

  test('once stopped, no request leaves and no late answer is applied', async () => {
    ask('20:00');
    asker.stop();
    await s.calls[0].answer(dates('late'));
    ask('20:15');
    await vi.advanceTimersByTimeAsync(PAUSE_MS * 2);
    expect(s.calls).toHaveLength(1);
    expect(asker.state.preview).toBeNull();
    expect(told).toEqual([]);
  });
});
