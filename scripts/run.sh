#!/usr/bin/env bash
# make run: start the demo station on loopback and open the program on it,
# with settings, data and cache folders of its own under .run/ (never the
# user's real ones). Without a display the window opens under Xvfb and a
# screenshot is saved instead.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
root="$PWD/.run"
mkdir -p "$root/config" "$root/data" "$root/cache"
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache"
port=${QF_DEMO_PORT:-47810}

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -f apps/demo-station/src/main.ts ]; then
  node apps/demo-station --port "$port" >"$root/demo-station.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    curl -fsS "http://127.0.0.1:$port/health" >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "make run: the demo station answers at http://127.0.0.1:$port (log: .run/demo-station.log)"
  # Listeners call in by themselves while the run lasts.
  curl -fsS -X POST -H 'content-type: application/json' -d '{"on":true}' \
    "http://127.0.0.1:$port/__demo/callers/auto" >/dev/null 2>&1 || true
  # The run's own shelf starts connected to the demo station with its key;
  # the key stays in the run's key files, never in the user's keyring.
  key=${DEMO_STATION_KEY:-demo-fm-station-key}
  "$build/studio-tool" --keys-in-files station_save \
    "{\"url\":\"http://127.0.0.1:$port\",\"key\":\"$key\"}" >/dev/null
  # A second station beside it, to add and switch to.
  node --import tsx apps/demo-station/src/main.ts --port "$((port + 1))" --name "Riverside Radio" \
    >"$root/demo-station-2.log" 2>&1 &
  pids+=($!)
  echo "make run: a second station, Riverside Radio, answers at http://127.0.0.1:$((port + 1))"
fi

# The demo update server offers a signed 1.2.0; the program is pointed at it
# through its development overrides (README.md, "Trying updates locally").
if [ -f apps/demo-station/src/updates-main.ts ]; then
  envfile="$root/updates.env"
  rm -f "$envfile"
  node --import tsx apps/demo-station/src/updates-main.ts --write-env "$envfile" >"$root/demo-updates.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    [ -s "$envfile" ] && break
    sleep 0.1
  done
  if [ -s "$envfile" ]; then
    # shellcheck disable=SC1090
    . "$envfile"
    echo "make run: the demo update server offers version 1.2.0 (log: .run/demo-updates.log)"
  else
    echo "make run: the demo update server did not start (log: .run/demo-updates.log)"
  fi
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/quillfern-studio"
else
  echo "make run: no display here, so the window opens under Xvfb; screenshot: .run/screenshot.png"
  WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$1" & pid=$!
    sleep 6
    import -window root "$2"
    kill $pid' _ "$build/quillfern-studio" "$root/screenshot.png"
fi
