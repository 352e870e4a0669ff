#!/usr/bin/env bash
# The Qt windows' tests once more on a real X server of their own (Xvfb, no window manager)
# through Qt's xcb platform. There, unlike on the offscreen platform, a window that is only
# shown is not activated and keys go where the X server sends them, as on a desktop.
# Skipped (77) where Xvfb is not installed.
#
# Usage: x_test.sh TESTS_EXE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$1"
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
source "$here/../../scripts/lib.sh"
trap velmora_xvfb_stop EXIT
velmora_xvfb_start || { echo "Xvfb did not start" >&2; exit 1; }
# Under LeakSanitizer, what the system's D-Bus library keeps for the process is not a leak of ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-x11.supp"
QT_QPA_PLATFORM=xcb "$exe"
