// What the settings sections share about their forms: the messages by field
// (`form` for one tied to no field), a refusal laid over them, and the dates
// the tables show.
import { formProblem } from '../../lib/errors';

/** Messages by field name; `form` is shown at the foot. */
export type Messages = Record<string, string>;

/**
 * A failed write as a form shows it: over the field the station blames when
 * the form marks that field, else at the foot. `fields` are the station's
 * field names the form knows; `marked` those it can show a message beside.
 */
export function refusalMessages(failure: unknown, fields: readonly string[], marked: readonly string[] = fields): Messages {
  const { field, message } = formProblem(failure, fields);
  return field !== null && marked.includes(field) ? { [field]: message } : { form: message };
}

/** The first field of `order` that has a message, or null. */
export function firstMarked(messages: Messages, order: readonly string[]): string | null {
  return order.find((f) => messages[f] !== undefined) ?? null;
}

/** Day and short month ("3 Mar"), in the station's zone when it is known. */
export function dayMonth(ms: number, zone = ''): string {
  return format(ms, { day: 'numeric', month: 'short' }, zone);
}

/** Day, short month and year ("3 Mar 2026"), in the station's zone when it is known. */
export function dayMonthYear(ms: number, zone = ''): string {
  return format(ms, { day: 'numeric', month: 'short', year: 'numeric' }, zone);
}

function format(ms: number, options: Intl.DateTimeFormatOptions, zone: string): string {
  try {
    return new Intl.DateTimeFormat('en-GB', { ...options, timeZone: zone || undefined }).format(ms);
  } catch {
    // A zone this page does not know: this computer's own.
    return new Intl.DateTimeFormat('en-GB', options).format(ms);
  }
}

/** One word for one, another for any other number. */
export function plural(n: number, one: string, many: string): string {
  return n === 1 ? one : many;
}
