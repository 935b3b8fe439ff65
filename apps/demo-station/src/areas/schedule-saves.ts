// Saving a rule: the rule (or a series' own rule) replaced, the drafted
// episodes moved to the new dates or left, all or nothing, and a notice of
// the change for every studio window.
import type {
  EpisodeRecord, Notice, Rule, RuleSaveAnswer, WeeklySlot,
} from '../../../studio/interface/src/lib/records.ts';
import { Refusal } from '../core/http.ts';
import { changePlan, numberedDates, refusedFirst, targetEpisodes, type Programme, type Target } from './schedule-preview.ts';
import { ruleWords, weeklyRule } from './schedule-rules.ts';

/** Rule notices kept for the studio view: the latest few. */
const NOTICES_KEPT = 20;

export interface RuleSaveAsk {
  rule: Rule | null;
  drafted: 'move' | 'leave';
  change: string | null;
  who: string;
  mayRun: boolean;
  zone: string;
  now: number;
}

export interface Saved {
  answer: RuleSaveAnswer;
  notice: Omit<Notice, 'id'>;
}

/** The rule a target follows: a series' own, else the show's. */
export function ruleOf(p: Programme, t: Target): Rule | null {
  if (t.series === null) return t.show.rule;
  return (p.series[t.show.slug] ?? []).find((s) => s.number === t.series)?.rule ?? t.show.rule;
}

/**
 * Saves the rule. Every change is worked out on copies and put in place
 * only when all of it holds: a refusal part way leaves everything as it was.
 */
export function saveRule(p: Programme, t: Target, ask: RuleSaveAsk): Saved {
  const slug = t.show.slug;
  const series = p.series[slug] ?? [];
  if (t.series !== null && !series.some((s) => s.number === t.series)) {
    throw new Refusal(404, `${t.show.name} has no series ${t.series}.`);
  }
  // A series given no rule of its own follows the show's again.
  const follows = ask.rule ?? (t.series !== null ? t.show.rule : null);
  if (ask.rule && refusedFirst(p, t, ask.rule, ask.zone, ask.now, ask.mayRun)) {
    throw new Refusal(409, 'Another show has that time.', 'rule');
  }
  const plan = changePlan(p, t, follows, ask.zone, ask.now, ask.mayRun);
  const dates = numberedDates(follows, targetEpisodes(p, t), ask.zone);
  const episodes: EpisodeRecord[] = (p.episodes[slug] ?? []).map((e) => ({ ...e }));
  const moved: RuleSaveAnswer['moved'] = [];
  if (ask.drafted === 'move') {
    for (const row of plan.moved ?? []) {
      if (row.clash?.refused) {
        throw new Refusal(409, `Episode ${row.number} would move onto ${row.clash.show}, which has that time. Nothing was saved.`, 'rule');
      }
      const e = episodes.find((x) => x.series === row.series && x.number === row.number)!;
      const d = dates.get(row.number)!;
      moved.push({ series: e.series, number: e.number, from: e.air_at, to: row.to as string });
      e.air_at = row.to as string;
      e.occurrence = d.date;
      e.minutes = d.minutes;
    }
  } else {
    // Left where they are, they no longer stand on the rule's dates.
    for (const row of plan.moved ?? []) {
      const e = episodes.find((x) => x.series === row.series && x.number === row.number)!;
      e.occurrence = null;
    }
  }
  // All of it holds: put it in place.
  p.episodes[slug] = episodes;
  if (t.series === null) {
    t.show.rule = ask.rule;
    t.show.rule_words = ask.rule ? ruleWords(ask.rule) : null;
  } else {
    p.series[slug] = series.map((s) => (s.number === t.series ? { ...s, rule: ask.rule } : s));
  }
  return {
    answer: { rule: ask.rule, rule_words: ask.rule ? ruleWords(ask.rule) : null, moved },
    notice: {
      surface: 'desk', kind: 'rule.changed', at_ms: ask.now, tone: 'plain',
      title: `${ask.who} changed when ${t.show.name} airs.`, message: '',
      subject: slug, ...(ask.change ? { change: ask.change } : {}),
    },
  };
}

/** Keeps the newest notices only. */
export function keepNotice(notices: Notice[], notice: Notice): Notice[] {
  return [...notices, notice].slice(-NOTICES_KEPT);
}

/** A weekly slot, on stations that keep no rules: the show's weekly rule from it. */
export function slotRule(slot: WeeklySlot, startsOn: string): Rule {
  return weeklyRule(startsOn, [slot.weekday], slot.start, slot.minutes ?? 60);
}
