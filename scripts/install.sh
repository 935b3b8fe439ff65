#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
# Idempotent: a second run finds everything present and does nothing slow.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libbrotli-dev
  libsecret-1-dev libicu-dev libcpp-httplib-dev libgtest-dev googletest
  brotli minisign
  xvfb xauth webkit2gtk-driver
  gnome-keyring dbus dbus-x11 libsecret-tools
  chromium
  imagemagick x11-apps
  openssl ca-certificates curl python3
  dpkg-dev file desktop-file-utils appstream lintian
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  echo "install: apt packages missing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm workspaces: the interface and the demo station share one lock file.
if [ -f package-lock.json ]; then
  stamp=node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
    npm ci --no-audit --no-fund
    touch "$stamp"
  fi
fi
