#!/usr/bin/env bash
# The Qt windows' tests once more on a real X server of their own (Xvfb, no window manager)
# through Qt's xcb platform. There, unlike on the offscreen platform, a window that is only
# shown is not activated and keys go where the X server sends them, as on a desktop.
# Skipped (77) where Xvfb is not installed.
#
# Usage: x_test.sh TESTS_EXE
set -euo pipefail
exe="$1"
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
display_file="$(mktemp)"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" </dev/null \
  >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.05
done
if [ ! -s "$display_file" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
# Under LeakSanitizer, what the system's D-Bus library keeps for the process is not a leak of ours.
suppressions="$(cd "$(dirname "$0")" && pwd)/lsan-x11.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$suppressions"
DISPLAY=":$(cat "$display_file")" QT_QPA_PLATFORM=xcb "$exe"
