# Sourced by the Qt window's test scripts: an X server of their own (Xvfb, no window manager).
# x_server_start starts it and exports DISPLAY (it fails when the server does not start);
# x_server_stop, for the caller's EXIT trap, ends it.

x_server_start() {
  local display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" </dev/null \
    >/dev/null 2>&1 &
  x_server_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
  done
  if [ ! -s "$display_file" ]; then
    rm -f "$display_file"
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
}

x_server_stop() {
  if [ -n "${x_server_pid:-}" ]; then
    kill "$x_server_pid" 2>/dev/null || true
    wait "$x_server_pid" 2>/dev/null || true
    x_server_pid=""
  fi
}
