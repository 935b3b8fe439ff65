#!/usr/bin/env bash
# Runs a test program with a display of its own (Xvfb), as a real window needs.
set -euo pipefail
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
# QF_SCREEN picks another screen size (width x height x depth).
exec xvfb-run -a -s "-screen 0 ${QF_SCREEN:-1920x1080x24}" "$@"
