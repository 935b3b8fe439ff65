// Records a store keeps whole. Svelte makes deeply reactive only plain
// objects and arrays (whose prototype is Object's or Array's); a record given
// another prototype, one that inherits from those, stays as it is, so reading
// it makes no signal per member. A record kept whole is replaced to change
// it, never changed in place: a station's view, the cart catalogue, a busy
// room's lines, times and marks, the moderation queues.
const WHOLE_OBJECT: object = Object.create(Object.prototype);
const WHOLE_ARRAY: object = Object.create(Array.prototype);

/** The record itself, kept whole: a store holding it leaves it unproxied. */
export function whole<T extends object>(record: T): T {
  return Object.setPrototypeOf(record, Array.isArray(record) ? WHOLE_ARRAY : WHOLE_OBJECT) as T;
}

/** A copy of the record's own members, made whole from the start (the studio view, on every view). */
export function wholeCopy<T extends object>(record: T): T {
  return Object.assign(Object.create(WHOLE_OBJECT), record) as T;
}
