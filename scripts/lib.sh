# Shared by the scripts: package installation, step banners, an X server and a wine session.

# The Linux window (Qt 6 Widgets) and the fonts it is laid out for. Without recommends: they
# would bring a platform theme whose native dialogs replace Qt's.
VELMORA_QT_PACKAGES=(qt6-base-dev fonts-dejavu-core fonts-dejavu-extra)
# mpv and VLC (vlc-bin, its player without a window, and vlc-plugin-base, its file access and
# decoders) read the playlists back in the command line's tests, as players would; the window's
# tests also run on an X server of their own (xvfb), and a screen reader's means read it there:
# a D-Bus session (dbus-x11), the accessibility bus (at-spi2-core) and its Python client;
# unicode-data is what the NTFS upcase table is made from, which a test checks.
VELMORA_LINUX_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libicu-dev libtag1-dev
  pkg-config python3 mpv vlc-bin vlc-plugin-base xvfb dbus-x11 at-spi2-core python3-pyatspi
  unicode-data "${VELMORA_QT_PACKAGES[@]}")

# Installs the Debian packages that are not installed yet.
velmora_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

velmora_step() {
  printf '\n=== %s (%s)\n' "$1" "$(date +%T)"
}

# Configures the Windows build in the folder $1 (relative to the repository's root, where the
# scripts run) with mingw-w64, over the TagLib that scripts/build-taglib builds there (once);
# the other arguments are passed on to cmake (-DCMAKE_BUILD_TYPE=..., options).
velmora_configure_windows() {
  local build="$1"
  shift
  scripts/build-taglib windows "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64.cmake" \
    -DVELMORA_TAGLIB_ROOT="$(realpath "$build")/taglib" "$@" >/dev/null
}

# The packages of the Windows build and its wine session. A fresh wine prefix sees the system's
# own fonts: DejaVu Sans, and the narrow face that the windows fall back to where that one is too
# wide for their places (DejaVu Sans Condensed, in fonts-dejavu-extra).
VELMORA_WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb
  xauth googletest python3 nsis binutils patch fonts-dejavu-core fonts-dejavu-extra)

# Starts a wine session for the Windows build: a fresh prefix in $1 (WINEPREFIX), an X server of
# our own (DISPLAY) and a wineserver, set up so that windows open fast and draw their text in
# the faces they ask for. velmora_wine_session_stop (installed as the EXIT trap) ends both.
velmora_wine_session_start() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  velmora_server_pid=""
  velmora_xvfb_pid=""
  trap velmora_wine_session_stop EXIT

  # An X server of our own for programs that open windows; console programs need none.
  if ! velmora_xvfb_start; then
    echo "warning: Xvfb did not start; programs that open windows will fail" >&2
    unset DISPLAY
  fi

  # Wine's helpers must not hold on to our output, so nothing of ours is handed to them.
  wineserver -f -p </dev/null >/dev/null 2>&1 &
  velmora_server_pid=$!
  wine wineboot </dev/null >/dev/null 2>&1
  # Without a window manager, every window's close would wait about 2 s for one.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  # The faces the windows ask for: Tahoma (the dialog face) and "MS Sans Serif" of the About
  # box, which as a scalable Tahoma keeps its large sizes (the bitmap face stops at 20 px).
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v "MS Sans Serif" /d Tahoma /f </dev/null >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  # Marlett draws the caption buttons, which are letters without it.
  cp /usr/share/wine/fonts/{marlett,tahoma,tahomabd}.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
}

velmora_wine_session_stop() {
  if [ -n "${velmora_server_pid:-}" ]; then
    wineserver -k 2>/dev/null || true
    wait "$velmora_server_pid" 2>/dev/null || true
    velmora_server_pid=""
  fi
  velmora_xvfb_stop
}

# Starts an X server of our own (Xvfb, no window manager) and exports its DISPLAY; fails when it
# does not start. velmora_xvfb_stop (from the caller's EXIT trap) ends it. The window tests'
# scripts in src/ use these too.
velmora_xvfb_start() {
  local display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" </dev/null \
    >/dev/null 2>&1 &
  velmora_xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
  done
  if [ ! -s "$display_file" ]; then
    rm -f "$display_file"
    return 1
  fi
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
}

velmora_xvfb_stop() {
  if [ -n "${velmora_xvfb_pid:-}" ]; then
    kill "$velmora_xvfb_pid" 2>/dev/null || true
    wait "$velmora_xvfb_pid" 2>/dev/null || true
    velmora_xvfb_pid=""
  fi
}
