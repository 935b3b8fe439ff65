#!/usr/bin/env bash
# The benchmarks: each prints its figures measured side by side in one run,
# as ratios against a baseline, and fails when one misses its target.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" || status=1
done

echo "== interface size"
dist=apps/studio/interface/dist/assets
for kind in js css; do
  for f in "$dist"/*."$kind"; do
    printf '%-4s %8d bytes, %7d gzipped  %s\n' "$kind" "$(stat -c %s "$f")" "$(gzip -9c "$f" | wc -c)" "$(basename "$f")"
  done
done

# The rule engine of the demo station, and the zone data the interface carries.
node --import tsx apps/demo-station/bench/rules.bench.ts || status=1

# The calendar import's preview builder on 5,000 events, and its endpoint at the limits.
node --import tsx apps/demo-station/bench/calendar.bench.ts || status=1

# Start-up: the program, with a settings folder of its own and the demo
# station current, against a bare WebKit window; seven runs each, alternated,
# medians compared.
echo "== start-up to the first drawn frame (median of 7)"
home=$(mktemp -d)
trap 'rm -rf "$home"; [ -n "${demo:-}" ] && kill "$demo" 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
node apps/demo-station --port "$port" >"$home/demo.log" 2>&1 &
demo=$!
for _ in $(seq 1 100); do curl -fsS "http://127.0.0.1:$port/health" >/dev/null 2>&1 && break; sleep 0.1; done
"$build/studio-tool" --keys-in-files station_save "{\"url\":\"http://127.0.0.1:$port\",\"key\":\"demo-fm-station-key\"}" >/dev/null
program=() floor=()
for _ in 1 2 3 4 5 6 7; do
  program+=("$(WEBKIT_DISABLE_COMPOSITING_MODE=1 QUILLFERN_STARTUP_REPORT=1 xvfb-run -a "$build/quillfern-studio" | awk '{print $3}')")
  floor+=("$(WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a "$build/bench/webview_floor" | awk '{print $3}')")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
p=$(median "${program[@]}")
f=$(median "${floor[@]}")
ratio=$(awk -v p="$p" -v f="$f" 'BEGIN {printf "%.2f", p/f}')
echo "program ${p} ms, bare WebKit window ${f} ms, ratio ${ratio} (target 1.30)"
awk -v r="$ratio" 'BEGIN {exit !(r > 1.30)}' && { echo "start-up misses its target"; status=1; }

# The desk in the real program, driven by WebKitWebDriver under Xvfb.
echo "== desk"
program_path=$(realpath "$build/quillfern-studio")
(cd apps/studio/interface && QF_PROGRAM="$program_path" xvfb-run -a node --import tsx e2e/desk.bench.ts) || status=1

# The chat room in the real program: 10,000 messages at 200 a second.
echo "== chat"
(cd apps/studio/interface && QF_PROGRAM="$program_path" xvfb-run -a node --import tsx e2e/chat.bench.ts) || status=1

# The week: the busy week's selection in Chromium, and its pure build in Node.
echo "== week"
(cd apps/studio/interface && node --import tsx browser/week.bench.ts) || status=1
exit $status
