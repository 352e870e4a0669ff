#!/usr/bin/env bash
# The Linux window as a screen reader reads it, from outside the program: the program started
# on an X server, a D-Bus session and an accessibility bus (AT-SPI) of its own, with settings
# beside it that mirror a library of one album, then read and driven over AT-SPI by
# screen_reader_test.py. Skipped (77) where Xvfb, D-Bus, the accessibility bus or pyatspi is
# missing (scripts/lib.sh installs them).
#
# Usage: screen_reader_test.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"
bus_launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v Xvfb >/dev/null || ! command -v dbus-launch >/dev/null ||
   [ ! -x "$bus_launcher" ] || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "Xvfb, dbus-launch, $bus_launcher or python3-pyatspi is missing: skipped"
  exit 77
fi
source "$here/../../scripts/lib.sh"
work="$(mktemp -d)"
bus_pid=""
program_pid=""
DBUS_SESSION_BUS_PID=""
cleanup() {
  for pid in "$program_pid" "$bus_pid" "$DBUS_SESSION_BUS_PID"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  [ -n "$program_pid" ] && wait "$program_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && wait "$bus_pid" 2>/dev/null || true
  velmora_xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
velmora_xvfb_start || { echo "Xvfb did not start" >&2; exit 1; }
eval "$(dbus-launch --sh-syntax)"
"$bus_launcher" --launch-immediately </dev/null >/dev/null 2>&1 &
bus_pid=$!

mkdir -p "$work/Music/Artist/Album" "$work/runtime"
chmod 700 "$work/runtime"
: >"$work/Music/Artist/Album/01 One.mp3"
: >"$work/Music/Artist/Album/02 Two.ogg"
cp "$program" "$work/velmora"
printf '[Textbox]\r\ntxtFolderToMirror=%s\r\ntxtOutPutFolder=%s\r\n' "$work/Music" \
  "$work/Mirror" >"$work/velmora.INI"
# Under LeakSanitizer, what the system's D-Bus library keeps for the process is not a leak of ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-x11.supp"
XDG_RUNTIME_DIR="$work/runtime" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
  "$work/velmora" </dev/null &
program_pid=$!
/usr/bin/python3 "$here/screen_reader_test.py" velmora
# The reader pressed Exit: the program ends by itself, having saved its settings.
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "the program did not end after Exit" >&2
  exit 1
fi
wait "$program_pid"
program_pid=""
grep -q '^txtOutPutFolder=' "$work/velmora.INI"
