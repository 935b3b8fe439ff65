// What the benchmarks print of their runs.

export const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

/**
 * The mean script, style and layout of runs given as three numbers each: the
 * page's clock is as coarse as a millisecond in WebKitGTK, so these means
 * tell where the time goes when a median cannot.
 */
export function phaseMeans(phases: number[]): string {
  const sums = [0, 0, 0];
  phases.forEach((ms, i) => (sums[i % 3] += ms));
  const runs = Math.max(1, phases.length / 3);
  return `means: script ${(sums[0] / runs).toFixed(2)}, style ${(sums[1] / runs).toFixed(2)}, layout ${(sums[2] / runs).toFixed(2)} ms`;
}
