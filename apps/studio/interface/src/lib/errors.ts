// The two failures of the request layer, and how a form shows a failure.

/** A refusal of `stationRequest`: the station's status, sentence and blamed field. */
export class StationError extends Error {
  constructor(
    readonly status: number,
    message: string,
    /** The form field the station blames, or null. */
    readonly field: string | null,
    /** The whole parsed answer. */
    readonly data: unknown,
  ) {
    super(message);
    this.name = 'StationError';
  }
}

/** A refusal of a command (`postCommand`, `stationJson`). */
export class CommandError extends Error {
  constructor(readonly status: number, message: string) {
    super(message);
    this.name = 'CommandError';
  }
}

export const SOMETHING_WENT_WRONG = 'Something went wrong. Try again.';

/** The text of any failure: host commands and the relay fail with plain text. */
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error && failure.message) return failure.message;
  return SOMETHING_WENT_WRONG;
}

export interface FormProblem {
  /** The field to mark, or null for the form as a whole. */
  field: string | null;
  message: string;
}

/** Maps a failure onto a form: the station's blamed field when the form has it. */
export function formProblem(failure: unknown, fields: readonly string[]): FormProblem {
  if (failure instanceof StationError) {
    const field = failure.field !== null && fields.includes(failure.field) ? failure.field : null;
    return { field, message: failure.message };
  }
  return { field: null, message: failureText(failure) };
}
