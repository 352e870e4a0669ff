#!/usr/bin/env bash
# The Windows installer under wine, in a fresh prefix of its own:
#
# 1. A silent install (/S) puts Velmora.exe, velmora-cli.exe, the README, the license and the
#    uninstaller into C:\Program Files\Velmora, the shortcut "Velmora" into the Start menu of
#    all users, and the uninstall entry (name, version, publisher, icon, size) into the
#    registry.
# 2. With the install folder read-only, as it is for a user on Windows, the installed
#    Velmora.exe starts and closes without a message box, and its settings are found in
#    %APPDATA%\Velmora; velmora-cli.exe runs and its log goes there too. Root ignores write
#    bits, so the folder is made read-only by a read-only bind mount in a mount namespace of
#    its own, with wine and its server started inside it.
# 3. A silent uninstall removes the program files, the shortcut and the entry, and leaves the
#    settings, the log, the playlists and a file that someone else put into the install folder.
#
# Usage: installer_wine_test.sh SETUP_EXE START_AND_CLOSE_EXE WORK_FOLDER
set -euo pipefail
setup="$(realpath "$1")"
closer="$(realpath "$2")"
work="$(realpath -m "$3")"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
source "$root/scripts/lib.sh"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# Runs wine with no terminal or pipe of ours (its helpers would hold on to them).
quiet_wine() { wine "$@" </dev/null >"$work/wine.out" 2>&1; }

rm -rf "$work"
mkdir -p "$work"
velmora_wine_session_start "$work/prefix"
drive_c="$WINEPREFIX/drive_c"
inst="$drive_c/Program Files/Velmora"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmora.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
appdata="$(winepath -u "$(wine cmd /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r')")"
appdata="${appdata%/}/Velmora"
installed=(Velmora.exe velmora-cli.exe README.md LICENSE.txt Uninstall.exe)

echo "--- silent install"
cp "$setup" "$drive_c/setup.exe"
quiet_wine 'C:\setup.exe' /S || fail "the installer ended with $?"
for f in "${installed[@]}"; do
  [ -f "$inst/$f" ] || fail "not installed: $f"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut Velmora.lnk"
[ -f "$shortcut" ] && ! strings -a -el "$shortcut" | grep -q 'Velmora.exe' &&
  ! strings -a "$shortcut" | grep -q 'Velmora.exe' && fail "the shortcut does not name Velmora.exe"
wine reg query "$key" </dev/null >"$work/entry.txt" 2>/dev/null || fail "no uninstall entry"
tr -d '\r' <"$work/entry.txt" >"$work/entry"
for value in 'DisplayName +REG_SZ +Velmora$' 'DisplayVersion +REG_SZ +[0-9]+\.[0-9]+\.[0-9]+$' \
             'Publisher +REG_SZ +Velmora Project$' 'DisplayIcon +REG_SZ +.*Velmora\.exe' \
             'UninstallString +REG_SZ +.*Uninstall\.exe' 'EstimatedSize +REG_DWORD +0x[1-9a-f]'; do
  grep -Eq "^ +$value" "$work/entry" || fail "the uninstall entry lacks: $value"
done

echo "--- the installed programs in a read-only install folder"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the read-only bind mount needs root" >&2
  velmora_wine_session_stop
  [ "$failures" -eq 0 ] || exit 1
  exit 0
fi
mkdir -p "$drive_c/library/Artist/Album"
: >"$drive_c/library/Artist/Album/01 Song.mp3"
cp "$closer" "$drive_c/start-and-close.exe"
wineserver -k
wait "$velmora_server_pid" 2>/dev/null || true
velmora_server_pid=""
export inst work
unshare -m --propagation private bash -euc '
  mount --bind "$inst" "$inst"
  mount -o remount,bind,ro "$inst"
  if : 2>/dev/null >"$inst/probe"; then echo "the install folder is writable"; exit 90; fi
  wineserver -f -p </dev/null >/dev/null 2>&1 &
  server=$!
  wine "C:\\start-and-close.exe" "C:\\Program Files\\Velmora\\Velmora.exe" \
    </dev/null >"$work/window.out" 2>&1 || echo "Velmora.exe: $?" >>"$work/namespace.failures"
  wine "C:\\Program Files\\Velmora\\velmora-cli.exe" --source "C:\\library" --output "C:\\mirror" \
    --log-level info </dev/null >"$work/cli.out" 2>&1 || echo "velmora-cli.exe: $?" >>"$work/namespace.failures"
  wineserver -k
  wait "$server" || true
' || fail "the read-only round failed ($?)"
[ -s "$work/namespace.failures" ] && fail "in the read-only folder: $(cat "$work/namespace.failures")"
tr -d '\r' <"$work/window.out"
[ -f "$appdata/Velmora.INI" ] || fail "no settings in %APPDATA%\\Velmora: $(ls -A "$appdata" 2>&1)"
[ -f "$appdata/velmora-cli.LOG" ] || fail "no velmora-cli.LOG in %APPDATA%\\Velmora"
[ -f "$drive_c/mirror/Artist/Album/Album.m3u" ] || fail "velmora-cli.exe wrote no playlist"

echo "--- silent uninstall"
wineserver -f -p </dev/null >/dev/null 2>&1 &
velmora_server_pid=$!
users_files=()
for f in "$appdata/Velmora.INI" "$appdata/velmora-cli.LOG" "$drive_c/mirror/Artist/Album/Album.m3u"; do
  if [ -f "$f" ]; then users_files+=("$f"); fi
done
printf '[Textbox]\r\ntxtFilter=MP3\r\n' >"$inst/Velmora.INI"  # left by an elevated run, say
quiet_wine 'C:\Program Files\Velmora\Uninstall.exe' /S || fail "the uninstaller ended with $?"
# The uninstaller runs on from a copy of itself: wait until its entry is gone (at most 60 s).
for _ in $(seq 300); do
  wine reg query "$key" </dev/null >/dev/null 2>&1 || break
  sleep 0.2
done
left="$(ls -A "$inst" 2>/dev/null | tr '\n' ' ')"
[ "$left" = "Velmora.INI " ] || fail "the install folder holds '$left', not just Velmora.INI"
[ -e "$shortcut" ] && fail "the shortcut stays"
wine reg query "$key" </dev/null >/dev/null 2>&1 && fail "the uninstall entry stays"
for f in "${users_files[@]}"; do
  [ -f "$f" ] || fail "removed by the uninstaller: $f"
done

velmora_wine_session_stop
if [ "$failures" -ne 0 ]; then
  echo "installer: $failures failure(s)" >&2
  exit 1
fi
rm -rf "$work"
echo "installer: install, read-only start and close, uninstall all as expected"
