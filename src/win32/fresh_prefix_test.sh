#!/usr/bin/env bash
# The window tests that measure captions against their controls, in a wine prefix as a user's
# fresh one is: made by wineboot alone, without the fonts and the font substitute that the
# test session adds (so the dialog face and MS Sans Serif fall back to DejaVu Sans), at 96 and
# at 144 DPI. The prefix is made and removed here; the X server is the session's.
#
# Usage: fresh_prefix_test.sh TESTS_EXE WINE_RUN
set -euo pipefail
exe="$1"
wine_run="$2"
prefix="$(mktemp -d)"
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix"
wine wineboot </dev/null >/dev/null 2>&1
# Without a window manager, every window's close would wait about 2 s for one.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
filter='MainWindowTest.EveryCaption*:AboutTest.LabelsHaveTheirFontsAndPlacesInsideTheFrame'
for dpi in 96 144; do
  echo "--- at $dpi DPI"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1
  "$wine_run" "$exe" --gtest_filter="$filter"
done
