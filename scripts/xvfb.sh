# Sourced by test.sh and bench.sh: starts one Xvfb on a free display for the calling script,
# exports DISPLAY, and stops it when the script ends.
zt_start_xvfb() {
  local fifo number
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # In a session of its own: the kernel shares the processor between sessions first, so the X
  # server that every drawing test waits on keeps its share beside a busy test run. Behind a
  # pipe it never leads its process group, so setsid never forks and $! stays the server's id.
  true | setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  ZT_XVFB_PID=$!
  trap 'kill "$ZT_XVFB_PID" 2>/dev/null; wait "$ZT_XVFB_PID" 2>/dev/null || true' EXIT
  if ! read -r -t 20 number <"$fifo"; then
    rm -f "$fifo"
    echo "Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$number"
  # Leak reports from the OpenGL driver and the window system's libraries are not ours; for
  # the TLS interception left off, see tests/CMakeLists.txt.
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
}
