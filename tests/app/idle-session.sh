#!/usr/bin/env bash
# Session of xvfb-run.sh: the program left alone sleeps. Counts the times its threads were switched
# in (voluntary and forced context switches of every thread) over 5 s: with the main window alone,
# with the report preview open and focused, and with the preview open while the focus is on the
# desktop. Nothing in the program wakes on a timer while idle but the caret of a focused field: the
# preview's page field blinks twice a second, each blink a few switches of the main and X event
# threads (about 50-60 in 5 s), and stops when the window loses the focus. A thread that looks for
# work every second shows 5 or more; one polling every millisecond thousands.
set -u
. "$(dirname "$0")/xvfb-session.sh"
limit=${IDLE_WAKEUP_LIMIT:-5}
blink_limit=${IDLE_BLINK_LIMIT:-150}

# The context switches of every thread of the program so far, one "THREAD COUNT NAME" line each.
switches() {
  local task name
  for task in /proc/"$pid"/task/*; do
    name=$(tr -d ' ' <"$task/comm" 2>/dev/null) || continue
    awk -v t="$(basename "$task")" -v n="$name" \
      '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { print t, s + 0, n }' "$task/status" 2>/dev/null
  done
}
# The switches between two readings: per thread, so a thread that ends in between takes away none
# of the others' (a sum over the threads alive at each reading went negative then).
between() {
  awk 'NR == FNR { before[$1] = $2; next } { n += $2 - ($1 in before ? before[$1] : 0) } END { print n + 0 }' \
    <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}
# The threads that switched between two readings, "NAME(THREAD) COUNT" each, for the log.
who() {
  awk 'NR == FNR { before[$1] = $2; next }
       { d = $2 - ($1 in before ? before[$1] : 0); if (d > 0) printf "%s%s(%s) %d", sep, $3, $1, d; sep = ", " }
       END { print "" }' <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}
# `count_idle LIMIT`: waits until a second passes with no more than LIMIT / 5 switches, rounded up
# (start-up work done, at most 30 s), then counts the switches of the next 5 s. A count over LIMIT
# is taken again, up to three counts in all, and the smallest one is given: a thread that looks for
# work on a timer is over the limit in every count, while start-up work that only paused for a
# second (a thread waiting for the disk of a loaded machine) is over it once. Every count over the
# limit goes to standard error with the threads that switched.
count_idle() {
  local before after n least=
  for _ in 1 2 3; do
    for _ in $(seq 1 30); do
      before=$(switches); sleep 1; after=$(switches)
      [ "$(between "$before" "$after")" -le $((($1 + 4) / 5)) ] && break
    done
    before=$(switches); sleep 5; after=$(switches)
    n=$(between "$before" "$after")
    [ -z "$least" ] || [ "$n" -lt "$least" ] && least=$n
    [ "$n" -le "$1" ] && break
    echo "$step: $n switches in 5 s: $(who "$before" "$after")" >&2
  done
  echo "$least"
}

await 'Ebrin Quenors Ampwise V1.0'; main=$found
step="idle main window"
main_count=$(count_idle "$limit")
echo "main window: $main_count wake-ups in 5 s"
[ "$main_count" -le "$limit" ] || fail "the idle program woke $main_count times in 5 s (at most $limit)"

step="idle preview"
timeout "$wait_limit" xdotool windowfocus --sync "$main" || fail "the main window did not take the focus"
timeout "$wait_limit" xdotool key --clearmodifiers ctrl+p || fail "xdotool could not send Ctrl+P"
await 'Report Preview'; preview=$found
preview_count=$(count_idle "$blink_limit")
echo "main window and focused preview, its page field blinking: $preview_count wake-ups in 5 s"
[ "$preview_count" -le "$blink_limit" ] || fail "the idle program with its preview woke $preview_count times in 5 s (at most $blink_limit)"

# The focus goes to the desktop (the pointer off the windows, so that it does not take the focus back).
step="idle preview without the focus"
timeout "$wait_limit" xdotool mousemove 1279 1023 || fail "xdotool could not move the pointer"
root=$(xdotool search --maxdepth 0 --name '' | head -n 1)
timeout "$wait_limit" xdotool windowfocus --sync "$root" || fail "the desktop did not take the focus"
away_count=$(count_idle "$limit")
echo "main window and preview, focus on the desktop: $away_count wake-ups in 5 s"
[ "$away_count" -le "$limit" ] || fail "the idle program with its preview and without the focus woke $away_count times in 5 s (at most $limit)"

timeout "$wait_limit" xdotool windowfocus --sync "$preview" && timeout "$wait_limit" xdotool key --clearmodifiers Escape
close_and_check "$main"
