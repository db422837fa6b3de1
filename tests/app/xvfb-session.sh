# Sourced by the sessions of xvfb-run.sh: starts the program in the session's folder and gives the
# helpers the sessions share. Sets `program`, `log`, `cwd`, `pid` and `step`.
program=$1; log=$2
cwd="$(dirname "$log")/cwd"
cd "$cwd"
# The X keyboard library hands strndup a counted buffer without a terminating NUL, which ASan's
# strict string checks report inside that library.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
export LC_ALL="${LC_ALL:-C.UTF-8}"
QT_QPA_PLATFORM=xcb "$program" >"$log" 2>&1 &
pid=$!
step="start"
fail() { echo "$step: $1"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; cat "$log"; exit 1; }
# The longest wait for anything the session needs (a window, a file, the program's end). A wait
# ends as soon as its condition holds, so the limit only counts when something is wrong; it is
# generous because the sanitizer build on a loaded machine takes tens of seconds to map a window.
wait_limit=${AMPWISE_WAIT_LIMIT:-120}
# `until_limit COMMAND...` runs the command every 0.2 s until it succeeds (status 0) or the limit
# passes (status 1).
until_limit() {
  local end=$((SECONDS + wait_limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}
. "$(dirname "${BASH_SOURCE[0]}")/../tools/program-quiet.sh"
quiet() {
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  program_quiet "$pid"
}
# Waits until the program is quiet (the keys, clicks or window it was given handled and drawn).
settle() { until_limit quiet || fail "the program was still busy after $wait_limit s"; }
# Waits until the window has the keyboard focus.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focused() { until_limit has_focus "$1" || fail "the window $1 did not take the focus"; }
# xdotool with a time limit; keys and text typed into the window that has the focus, each followed
# by a wait until the program has handled them.
x() { timeout "$wait_limit" xdotool "$@" || fail "xdotool $* failed"; }
keys() { x key --clearmodifiers --delay 60 "$@"; settle; }
text() { x type --delay 60 "$1"; settle; }
# Waits until a window with exactly this title is shown; sets `found` to its id.
# A window that goes away while the search walks the window tree (a tooltip, a menu) ends the
# search early with an X error: the search starts again until the limit, and the last error is
# given with the failure.
await() {
  local end=$((SECONDS + wait_limit)) errors error
  errors=$(mktemp)
  found=
  while [ -z "$found" ] && [ "$SECONDS" -lt "$end" ]; do
    found=$(timeout "$((end - SECONDS + 1))" xdotool search --sync --onlyvisible --name "^$1\$" 2>"$errors" |
      head -n 1)
    [ -n "$found" ] || sleep 0.2
  done
  error=$(tail -n 1 "$errors"); rm -f "$errors"
  [ -n "$found" ] || fail "no window titled '$1'${error:+ ($error)}"
}
# Alt+F4 to the window; the program must end within the limit, with exit code 0 and no sanitizer
# report.
close_and_check() {
  step="closing"
  timeout "$wait_limit" xdotool windowfocus --sync "$1" || fail "the window did not take the focus"
  timeout "$wait_limit" xdotool key --clearmodifiers alt+F4 || fail "xdotool could not send Alt+F4"
  local until_=$((SECONDS + wait_limit))
  while [ "$SECONDS" -lt "$until_" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end within $wait_limit s of Alt+F4"
  wait "$pid"; status=$?
  [ "$status" -eq 0 ] || fail "the program ended with exit code $status"
  if grep -q "Sanitizer" "$log"; then fail "sanitizer report"; fi
}
