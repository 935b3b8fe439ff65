#!/usr/bin/env bash
# Runs a test program inside a private D-Bus session with an unlocked keyring
# of its own, in a throw-away home folder: the user's real keyring is never
# touched.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  printf "test" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  "$@"' _ "$@"
