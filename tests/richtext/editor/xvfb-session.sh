# Sourced by the checks that drive the rich-text editor on a virtual X server with xdotool.
#
# `xvfb_session SECONDS SCREEN SCRIPT ARGS...`: outside the virtual server, runs `bash SCRIPT ARGS`
# again inside xvfb-run (screen SCREEN, e.g. 1024x768x24; the xcb platform; at most SECONDS) and
# does not return. Inside, it sets `work` to a fresh folder removed at exit and `failures` to 0.
# `check STATUS TEXT` prints the outcome and counts a failure unless STATUS is 0; `xdo` is xdotool
# under a time limit; `click WINDOW X Y` clicks at a client point of a window and
# waits `click_pause` seconds (0.3 unless set); `program_ends PID TEXT`
# waits up to 120 s (a loaded machine) for the program started as PID and returns its status, and one still running then
# is killed with TEXT printed and status 1.

xvfb_session() {
  local seconds=$1 screen=$2
  shift 2
  if [ "${AMPWISE_XVFB_INNER:-}" != 1 ]; then
    xvfb_asan_options
    export AMPWISE_XVFB_INNER=1
    QT_QPA_PLATFORM=xcb exec timeout "$seconds" xvfb-run -a -s "-screen 0 $screen" bash "$@"
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$1" .sh).XXXXXX") || exit 1
  trap 'rm -rf "$work"' EXIT
  failures=0
}

# The X keyboard library hands strndup a counted buffer without a terminating NUL, which ASan's
# strict string checks report as an overflow inside that library; they stay on for our own code.
xvfb_asan_options() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
}

check() {
  if [ "$1" = 0 ]; then echo "ok: $2"; else echo "FAILED: $2"; failures=$((failures + 1)); fi
}

xdo() { timeout 120 xdotool "$@"; }

click() {
  xdo mousemove --window "$1" "$2" "$3" click 1
  sleep "${click_pause:-0.3}"
}

program_ends() {
  local i
  local end_=$((SECONDS + 120)); while [ "$SECONDS" -lt "$end_" ]; do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill "$1"
    echo "$2"
    return 1
  fi
  wait "$1"
}
