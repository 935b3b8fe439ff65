#!/usr/bin/env bash
# Everything CI runs. Every suite, the interface and demo station ones
# included, is a CTest entry, so one ctest run gives one verdict.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
