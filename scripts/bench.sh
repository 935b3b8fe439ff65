#!/usr/bin/env bash
# The benchmarks: each prints its figures measured side by side in one run and
# fails when one misses its target.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" || status=1
done
exit $status
