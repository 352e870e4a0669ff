#!/usr/bin/env bash
# velmora-cli.exe under wine: mirrors a library named by Windows paths (the Z:\ view of a
# temporary folder, with backslashes), writes its playlists in cp1252 with CR LF, reads its
# title from its version resource, and on a drive root (E:, mapped to a temporary folder)
# puts the playlists one folder higher, except the root's own, which stays E:\E:.m3u. A dry
# run leaves the mirror exactly as it was and prints what the run would make, write and remove.
#
# Usage: cli_wine_test.sh VELMORA_CLI_EXE WINE_RUN
set -euo pipefail
exe="$1"
wine_run="$2"
prefix="${WINEPREFIX:-$(cd "$(dirname "$wine_run")/.." && pwd)/build/windows/wineprefix}"

work="$(mktemp -d)"
drive=""
cleanup() {
  [ -n "$drive" ] && rm -f "$drive"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The Windows path of a Unix path: wine's drive Z: is the Unix root.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# Compares the bytes of file $1 with the bytes that printf makes of $2.
expect_file() {
  local expected="$work/expected"
  printf "$2" >"$expected"
  if [ ! -f "$1" ]; then
    fail "missing $1"
  elif ! cmp -s "$expected" "$1"; then
    fail "$1 holds:"
    od -c "$1" | head -20 >&2
    echo "expected:" >&2
    od -c "$expected" | head -20 >&2
  fi
}

# The program lies in a folder of its own, so that its log and settings land there.
mkdir -p "$work/bin"
cp "$exe" "$work/bin/velmora-cli.exe"
cli="$work/bin/velmora-cli.exe"

echo "--- version from the resource"
version="$("$wine_run" "$cli" --version | tr -d '\r')"
[ "$version" = "Velmora - Beta 0.9.7" ] || fail "--version printed '$version'"

echo "--- a library on Z:"
lib="$work/Music"
mkdir -p "$lib/Artist/Album" "$lib/Café"
touch "$lib/Artist/Album/01.mp3" "$lib/Artist/Album/02 ♫.mp3" "$lib/Artist/Album/cover.jpg" \
  "$lib/Café/Bébé.ogg"
source_root="$(win_path "$lib")"
source_bytes="${source_root//\\/\\\\}"  # as a printf format
code=0
"$wine_run" "$cli" --source "$source_root" --output "$(win_path "$work/Mirror")" --sort --yes \
  >"$work/out.txt" 2>&1 || code=$?
cat "$work/out.txt"
[ "$code" -eq 0 ] || fail "the run exited with $code"
expect_file "$work/Mirror/Artist/Album/Album.m3u" \
  "$source_bytes\\\\Artist\\\\Album\\\\01.mp3\r\n$source_bytes\\\\Artist\\\\Album\\\\02 ?.mp3\r\n"
expect_file "$work/Mirror/Café/Café.m3u" "$source_bytes\\\\Caf\xe9\\\\B\xe9\x62\xe9.ogg\r\n"
[ ! -e "$work/Mirror/Artist/Artist.m3u" ] || fail "a playlist for a folder without files"
grep -q "Starting creation of mirror folder $source_bytes" "$work/bin/velmora-cli.LOG" ||
  fail "the log does not name the source root"
if grep -q $'[^\r]$' "$work/bin/velmora-cli.LOG"; then fail "a log line without CR LF"; fi

echo "--- a dry run changes nothing and says what the run would do"
# Every entry's kind, mode, modification time, size and path, and every file's bytes.
snapshot() {
  (cd "$1" && find . -printf '%y %m %T@ %s %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
mirror="$work/Mirror"
mkdir -p "$mirror/Old/Empty"
printf 'old\r\n' >"$mirror/Old/Old.m3u"
mkdir -p "$lib/New"
touch "$lib/New/n.mp3"
before="$(snapshot "$mirror")"
mirror_win="$(win_path "$mirror")"
code=0
"$wine_run" "$cli" --source "$source_root" --output "$mirror_win" --sort --clear --yes \
  --remove-empty --log-level debug --dry-run >"$work/out.txt" 2>&1 || code=$?
tr -d '\r' <"$work/out.txt" >"$work/dry.txt"
cat "$work/dry.txt"
[ "$code" -eq 0 ] || fail "the dry run exited with $code"
[ "$(snapshot "$mirror")" = "$before" ] || fail "the dry run changed $mirror"
[ ! -e "$mirror/New" ] || fail "the dry run made a folder"
for line in "Would remove file $mirror_win\\Old\\Old.m3u" "Would remove folder $mirror_win\\Old\\Empty" \
  "Would make folder $mirror_win\\New" \
  "Would write playlist $mirror_win\\Artist\\Album\\Album.m3u (2 entries)" \
  "Would write playlist $mirror_win\\New\\New.m3u (1 entry)"; do
  grep -qiFx "$line" "$work/dry.txt" || fail "the dry run did not print: $line"
done
# The clear empties the output folder and keeps the folder itself, which holds the run's lock.
if grep -qiFx "Would remove folder $mirror_win" "$work/dry.txt"; then
  fail "the dry run would remove the output folder itself"
fi
if tr -d '\r' <"$work/bin/velmora-cli.LOG" | grep -q 'Dry run: Reading folders'; then :; else
  fail "the dry run's log lines do not say it"
fi
rm -rf "$lib/New"

echo "--- a drive root, E:"
for letter in e f g h i j k l m n o p q r s t u v w x y; do
  if [ ! -e "$prefix/dosdevices/$letter:" ]; then
    drive="$prefix/dosdevices/$letter:"
    break
  fi
done
[ -n "$drive" ] || { echo "no free drive letter in $prefix" >&2; exit 1; }
root="${letter^^}:"
mkdir -p "$work/drive" "$work/Root/Album"
ln -s "$work/drive" "$drive"
touch "$work/Root/song.mp3" "$work/Root/Album/a.mp3"
root_source="$(win_path "$work/Root")"
code=0
"$wine_run" "$cli" --source "$root_source" --output "$root" --one-level-higher --yes \
  >"$work/out.txt" 2>&1 || code=$?
cat "$work/out.txt"
root_bytes="${root_source//\\/\\\\}"
expect_file "$work/drive/Album.m3u" "$root_bytes\\\\Album\\\\a.mp3\r\n"
[ -d "$work/drive/Album" ] || fail "the mirror folder $root\\Album is missing"
# The root's playlist is $root\$root.m3u. Windows refuses the ":" in its name, which the run
# counts as one error; wine accepts the name and writes the file.
if [ -e "$work/drive/$root.m3u" ]; then
  [ "$code" -eq 0 ] || fail "the run on $root exited with $code"
  expect_file "$work/drive/$root.m3u" "$root_bytes\\\\song.mp3\r\n"
else
  [ "$code" -eq 1 ] || fail "the run on $root exited with $code, not 1 (completed with errors)"
  grep -q "Error(s):1" "$work/out.txt" || fail "the failed $root\\$root.m3u is not one error"
fi

[ "$failures" -eq 0 ] || exit 1
echo "passed"
