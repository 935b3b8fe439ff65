// Shows on the week: their weekly rules in words and their next dates.
import type { NextOn, Rule, RuleWords, Show, StepRecord } from '../../../studio/interface/src/lib/records.ts';
import { addDays, hhmm, instantOf, wallTime, weekdayOf } from '../core/zone.ts';

/** A show as kept; its next date is worked out when asked. */
export type ShowEntry = Omit<Show, 'next_on'>;

const DAY_NAMES = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

export function weeklyRule(startsOn: string, weekdays: number[], start: number, minutes: number): Rule {
  return {
    starts_on: startsOn, start, minutes,
    repeat: { kind: 'weekly', every: 1, weekdays },
    end: { kind: 'never' }, skip: [], moves: [],
  };
}

function listed(words: string[]): string {
  return words.length < 2 ? words.join('') : `${words.slice(0, -1).join(', ')} and ${words.at(-1)}`;
}

export function ruleWords(rule: Rule): RuleWords {
  const times = `${hhmm(rule.start)}–${hhmm(rule.start + rule.minutes)}`;
  let days: string;
  let short: string;
  if (rule.repeat.kind !== 'weekly') {
    days = 'On its dates';
    short = times;
  } else {
    const w = rule.repeat.weekdays;
    const names = w.map((d) => DAY_NAMES[d - 1]);
    if (w.length === 7) [days, short] = ['Every day', 'Daily'];
    else if (w.join() === '1,2,3,4,5') [days, short] = ['Every weekday', 'Mon–Fri'];
    else [days, short] = [`Every week on ${listed(names)}`, names.map((n) => n.slice(0, 3)).join(', ')];
  }
  return { sentence: `${days}, ${times}`, short: `${short} ${hhmm(rule.start)}`, last: null, last_on: null, notes: [] };
}

/** Every occurrence of a weekly rule that overlaps [fromMs, toMs). */
export function occurrences(rule: Rule | null, zone: string, fromMs: number, toMs: number) {
  const found: { on: string; start_ms: number; end_ms: number }[] = [];
  if (!rule || rule.repeat.kind !== 'weekly') return found;
  const weekdays = rule.repeat.weekdays;
  // Start a day early: a show that began yesterday evening may still run.
  let date = addDays(wallTime(fromMs, zone).date, -1);
  for (let i = 0; i < 60; i++, date = addDays(date, 1)) {
    const start = instantOf(date, rule.start, zone);
    if (start >= toMs) break;
    const end = start + rule.minutes * 60_000;
    if (date >= rule.starts_on && weekdays.includes(weekdayOf(date)) && !rule.skip.includes(date) && end > fromMs) {
      found.push({ on: date, start_ms: start, end_ms: end });
    }
  }
  return found;
}

/** The date under way, else the next to come, within the next four weeks. */
export function nextOn(show: ShowEntry, zone: string, now: number): NextOn {
  const [first] = occurrences(show.rule, zone, now, now + 28 * 86_400_000);
  if (!first) return { on: null, start: null, minutes: null, reason: 'none' };
  return { on: first.on, start: Math.floor(first.start_ms / 1000), minutes: show.rule!.minutes };
}

export function publishShow(show: ShowEntry, zone: string, now: number): Show {
  return { ...show, next_on: nextOn(show, zone, now) };
}

/** The show after the one on air: the earliest start still to come. */
export function nextShow(shows: ShowEntry[], zone: string, now: number, except?: string): StepRecord['next'] {
  let best: StepRecord['next'] = null;
  for (const show of shows) {
    if (show.slug === except) continue;
    const next = occurrences(show.rule, zone, now, now + 14 * 86_400_000).find((o) => o.start_ms > now);
    if (next && (!best || next.start_ms < best.start_ms)) {
      best = { name: show.name, slug: show.slug, start_ms: next.start_ms, step: show.step };
    }
  }
  return best;
}
