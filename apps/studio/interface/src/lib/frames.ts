// Work that the first drawn frame does not need waits until it is on screen.

/**
 * Runs `work` once the next frame has been drawn and handed on to the
 * window (a frame later); answers the function that cancels it.
 */
export function afterFirstFrame(work: () => void): () => void {
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // A frame callback runs before its frame is drawn; the second one runs once
  // the first frame is out, and the task after it leaves that frame alone.
  frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => {
      timer = setTimeout(work);
    });
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * Runs `work` once the frame that shows the present change has been drawn:
 * a change the user made is seen first, and what it sets going (a read)
 * starts just after. A window that draws no frames (hidden) runs it after
 * `latest` ms all the same. Answers the function that cancels it.
 */
export function afterThisFrame(work: () => void, latest = 50): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const run = () => {
    cancel();
    work();
  };
  const frame = requestAnimationFrame(() => {
    clearTimeout(fallback);
    timer = setTimeout(run);
  });
  const fallback = setTimeout(run, latest);
  function cancel() {
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    clearTimeout(timer);
  }
  return cancel;
}
