// The accessibility audit every screen and dialog of the browser suite
// passes: axe-core over the whole page in each theme, failing on any
// critical or serious finding (and on a part of the screen outside every
// landmark, or a page without its level-one heading). A screen is audited by being reached by a
// test that calls `audit` there.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';

const source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export const THEMES = ['dark', 'light', 'night'] as const;

/**
 * Rules that are wrong for a screen, each with why. Keyed by rule id; the
 * value is a CSS selector of the elements it is wrong for.
 */
const ALLOWED: Record<string, { where: string; why: string }> = {
  'label-content-name-mismatch': {
    where: '[data-cart-slot], [data-panel="desk.carts"] button.cart',
    why: 'a cart’s name reads its key, label, mode, length and state in the order a presenter listens for them; '
      + 'the face lays the same facts out for the eye (the key cap, the mode icon, a foot with the time left), '
      + 'and the label a voice would say is in the name',
  },
};

/** Findings of moderate impact that fail all the same: every part of a screen in a landmark, one level-one heading. */
const ALSO_FAILING = new Set(['region', 'page-has-heading-one', 'landmark-one-main', 'landmark-no-duplicate-main']);

interface Finding {
  id: string;
  impact: string;
  help: string;
  nodes: { target: string[]; summary: string }[];
}

/** Audits the page as it is now in each theme; fails with every critical or serious finding. */
export async function audit(page: Page, screen: string): Promise<void> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(source);
  const findings: string[] = [];
  const before = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
  try {
    for (const theme of THEMES) {
      await page.evaluate((t) => {
        if (t === 'dark') document.documentElement.removeAttribute('data-theme');
        else document.documentElement.setAttribute('data-theme', t);
      }, theme);
      // Let transitions and the next frame settle before colours are read.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const violations = await page.evaluate(async () => {
        const result = await (window as any).axe.run(document, {
          resultTypes: ['violations'],
          runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] },
          // Still marked experimental by axe, but a name that leaves out
          // what the button shows fails people who speak to their computer.
          rules: { 'label-content-name-mismatch': { enabled: true } },
        });
        return result.violations.map((v: any) => ({
          id: v.id, impact: v.impact, help: v.help,
          nodes: v.nodes.map((n: any) => ({ target: n.target, summary: n.failureSummary })),
        }));
      }) as Finding[];
      for (const v of violations) {
        if (v.impact !== 'critical' && v.impact !== 'serious' && !ALSO_FAILING.has(v.id)) continue;
        const allowed = ALLOWED[v.id];
        const nodes = allowed
          ? await page.evaluate(([targets, where]) => targets.filter((t) => !document.querySelector(t)?.matches(where)),
            [v.nodes.map((n) => n.target.join(' ')), allowed.where] as const)
          : v.nodes.map((n) => n.target.join(' '));
        if (nodes.length === 0) continue;
        const detail = v.nodes.filter((n) => nodes.includes(n.target.join(' '))).slice(0, 4)
          .map((n) => `    ${n.target.join(' ')}: ${n.summary?.split('\n').slice(1, 3).join(' ').trim()}`);
        findings.push(`${theme}: ${v.impact} ${v.id} (${v.help}), ${nodes.length} element(s)\n${detail.join('\n')}`);
      }
    }
  } finally {
    await page.evaluate((t) => {
      if (t === null) document.documentElement.removeAttribute('data-theme');
      else document.documentElement.setAttribute('data-theme', t);
    }, before);
  }
  assert.deepEqual(findings, [], `accessibility of ${screen}:\n${findings.join('\n')}`);
}
