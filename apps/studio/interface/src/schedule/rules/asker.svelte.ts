// The preview asker: one per editor. Every change of the form comes here;
// it asks the station for the dates the rule makes, at most one request per
// pause in typing, and applies only the answer to the latest request. It
// stops with its editor, after which no late answer is applied.
import type { PreviewAnswer, PreviewRequest } from '../../lib/records';
import { readPreview, refusalPreview, type Preview } from './answer';
import type { RuleForm } from './form';
import type { Outcome } from './station';

/** A changed request waits this long for the next change. */
export const PAUSE_MS = 250;
/** An answer slower than this shows "Working out the dates…". */
export const SLOW_MS = 400;

export type Send = (request: PreviewRequest) => Promise<Outcome>;

export class PreviewAsker {
  readonly state = $state({
    preview: null as Preview | null,
    /** The dates shown no longer answer the form. */
    stale: false,
    /** An answer is taking long. */
    slow: false,
    /** The last attempt did not reach the station. */
    unreachable: false,
  });

  private wanted: { key: string; request: PreviewRequest; form: RuleForm } | null = null;
  private sentKey: string | null = null;
  private sentFailed = false;
  private answeredKey: string | null = null;
  private sequence = 0;
  private wait: ReturnType<typeof setTimeout> | null = null;
  private slowTimer: ReturnType<typeof setTimeout> | null = null;
  private stopped = false;

  constructor(
    private readonly send: Send,
    private readonly zone: () => string,
    /** Told every answer applied, with the form it answers. */
    private readonly onPreview: (preview: Preview, form: RuleForm) => void = () => {},
  ) {}

  /** The form changed: `request` is null while the form has problems. */
  ask(request: PreviewRequest | null, form: RuleForm): void {
    if (this.stopped) return;
    this.clearWait();
    if (!request) {
      this.wanted = null;
      if (this.state.preview) this.state.stale = true;
      return;
    }
    const key = JSON.stringify(request);
    this.wanted = { key, request, form };
    if (key === this.sentKey && !this.sentFailed) {
      // Back to what was last asked: its answer, or the one on its way, stands.
      this.state.stale = this.answeredKey !== key;
      return;
    }
    this.state.stale = true;
    if (this.sentKey === null) this.fire();
    else this.wait = setTimeout(() => this.fire(), PAUSE_MS);
  }

  /** "Try again": the latest request, at once. */
  retry(): void {
    if (this.stopped || !this.wanted) return;
    this.clearWait();
    this.fire();
  }

  stop(): void {
    this.stopped = true;
    this.clearWait();
    if (this.slowTimer) clearTimeout(this.slowTimer);
  }

  private clearWait(): void {
    if (this.wait) clearTimeout(this.wait);
    this.wait = null;
  }

  private async fire(): Promise<void> {
    this.wait = null;
    const wanted = this.wanted;
    if (!wanted) return;
    const sequence = ++this.sequence;
    this.sentKey = wanted.key;
    this.sentFailed = false;
    if (this.slowTimer) clearTimeout(this.slowTimer);
    this.slowTimer = setTimeout(() => {
      if (sequence === this.sequence && !this.stopped) this.state.slow = true;
    }, SLOW_MS);
    const outcome = await this.send(wanted.request);
    // Only the answer to the latest request counts, and none once stopped.
    if (this.stopped || sequence !== this.sequence) return;
    if (this.slowTimer) clearTimeout(this.slowTimer);
    this.state.slow = false;
    if (outcome.kind === 'unreachable') {
      this.sentFailed = true;
      this.state.unreachable = true;
      this.state.stale = true;
      return;
    }
    this.state.unreachable = false;
    const preview = outcome.kind === 'answer'
      ? readPreview(outcome.answer as PreviewAnswer, wanted.form, this.zone())
      : refusalPreview(outcome.message, outcome.field);
    this.answeredKey = wanted.key;
    this.state.preview = preview;
    this.state.stale = this.wanted?.key !== wanted.key;
    this.onPreview(preview, wanted.form);
  }
}
