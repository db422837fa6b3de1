# Sourced by the window tests. `program_quiet PID` succeeds when the program has taken all it was
# sent: no byte waits unread on its sockets (the X connection) and none of its threads is runnable,
# at two looks a twentieth of a second apart. What the X server passes on wakes the thread that reads
# the connection, and what that thread queues wakes the main thread, so input not yet handled shows
# as one or the other; threads that wake on a timer (a caret, a polling connection) run for moments
# and are asleep again at the next look. Needs ss (iproute2).
program_quiet_now() {
  local sockets
  sockets=$(find /proc/"$1"/fd -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  ss -xH 2>/dev/null | awk 'NR == FNR { mine[$1]; next } ($6 in mine) && $3 != 0 { busy = 1 } END { exit busy }' \
    <(printf '%s\n' "$sockets") - || return 1
  [ -d /proc/"$1"/task ] && ! grep -h '^State:' /proc/"$1"/task/*/status 2>/dev/null | grep -qv 'S (sleeping)'
}
program_quiet() { program_quiet_now "$1" && sleep 0.05 && program_quiet_now "$1"; }
