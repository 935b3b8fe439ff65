import { describe, expect, it } from 'vitest';
import type { Show } from '../../lib/records';
import { showFacts, slotText } from './facts';

describe('your show', () => {
  it.each<[string, { weekday: number; start: number; minutes: number | null }, string]>([
    ['Friday 20:00 for 90 minutes', { weekday: 5, start: 20 * 60, minutes: 90 }, 'Fri, 20:00–21:30'],
    ['23:00 for 120 minutes ends past midnight', { weekday: 7, start: 23 * 60, minutes: 120 }, 'Sun, 23:00–01:00'],
    ['no length', { weekday: 1, start: 7 * 60, minutes: null }, 'Mon, 07:00'],
  ])('the slot: %s', (_what, slot, text) => expect(slotText(slot)).toBe(text));

  it('facts without a presenter, contact or links; the rule’s sentence before the slot', () => {
    const show = {
      name: 'Night Shift', presenter: '', contact: '', links: [], commercial_music: true,
      rule_words: null, slot: { weekday: 5, start: 1200, minutes: 90 },
    } as unknown as Show;
    expect(showFacts(show).map((f) => `${f.label}: ${f.lines.join(' / ')}`)).toEqual([
      'Show: Night Shift',
      'On-air name: not set: the consent words name no presenter',
      'Takedown contact: the station’s alone',
      'Links: none',
      'When it is on: Fri, 20:00–21:30',
      'Commercial music: Yes: a UK webcast needs PPL and PRS for Music licences',
    ]);
    const ruled = { ...show, contact: 'kit@example.org', links: ['a', 'b'], rule_words: { sentence: 'Every Friday at 20:00' } } as unknown as Show;
    expect(showFacts(ruled).map((f) => f.lines.join(' / '))[2]).toBe('kit@example.org, then the station’s as the host');
    expect(showFacts(ruled).map((f) => f.lines.join(' / '))[3]).toBe('a / b');
    expect(showFacts(ruled).map((f) => f.lines.join(' / '))[4]).toBe('Every Friday at 20:00');
  });
});
