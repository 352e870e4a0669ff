#!/usr/bin/env bash
# The window tests that check places, fonts and clipping, run again with the screen at
# 144 DPI (wine reads LogPixels when a program starts). The setting is put back at the end.
#
# Usage: dpi_test.sh TESTS_EXE WINE_RUN
set -euo pipefail
exe="$1"
wine_run="$2"
key='HKCU\Control Panel\Desktop'
restore() { wine reg delete "$key" /v LogPixels /f </dev/null >/dev/null 2>&1 || true; }
trap restore EXIT
wine reg add "$key" /v LogPixels /t REG_DWORD /d 144 /f </dev/null >/dev/null 2>&1
"$wine_run" "$exe" --gtest_filter='MainWindowTest.*:AboutTest.*:RunTest.ACreateClick*'
