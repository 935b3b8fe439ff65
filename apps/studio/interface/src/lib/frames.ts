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
