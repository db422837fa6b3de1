# Sourced by the window tests. `program_quiet PID` succeeds when the program has taken all it was
# sent: no byte waits unread on its sockets (the X connection), and neither its main thread nor the
# thread that reads the X connection for it is runnable, at two looks a twentieth of a second apart.
# What the X server passes on wakes the reading thread, and what that thread queues wakes the main
# thread, so input not yet handled shows as one or the other. Work of other threads (a file dialog's
# folder reader, a data connection looking for partners) is left out: a loaded machine keeps those
# runnable for long stretches without holding up input. Needs ss (iproute2).
program_quiet_now() {
  local sockets task name key value
  sockets=$(find /proc/"$1"/fd -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  ss -xH 2>/dev/null | awk 'NR == FNR { mine[$1]; next } ($6 in mine) && $3 != 0 { busy = 1 } END { exit busy }' \
    <(printf '%s\n' "$sockets") - || return 1
  [ -r /proc/"$1"/task/"$1"/status ] || return 1
  for task in /proc/"$1"/task/*; do
    if [ "$task" != "/proc/$1/task/$1" ]; then
      read -r name <"$task/comm" 2>/dev/null || continue
      [ "$name" = QXcbEventQueue ] || continue
    fi
    while read -r key value _; do
      if [ "$key" = State: ]; then
        [ "$value" = S ] || return 1
        break
      fi
    done <"$task/status" 2>/dev/null
  done
}
program_quiet() { program_quiet_now "$1" && sleep 0.05 && program_quiet_now "$1"; }
