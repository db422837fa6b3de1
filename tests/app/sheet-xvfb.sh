#!/usr/bin/env bash
# Works a sheet in the real program on a virtual X server, as a user would with the keyboard and the
# mouse, and judges by the files it writes and the window titles: Save writes "hotel.bxq" in the
# folder the program started in and Open loads it; a right click picks the line "Delete Line"
# deletes; Escape during an edit brings the old text back; a file that is no sheet is refused with a
# message and changes nothing.
# Usage: sheet-xvfb.sh PROGRAM. Exit 77 (skipped) when a tool is missing, unless CI is set.
set -u
program=$(realpath "$1")

for tool in xvfb-run xdotool timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then echo "$tool is missing; it is required when CI is set"; exit 1; fi
    echo "skipped: $tool is missing"; exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/config"

cat >"$work/session.sh" <<'INNER'
#!/usr/bin/env bash
set -u
program=$1; log=$2
cwd="$(dirname "$log")/cwd"
cd "$cwd"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
export LC_ALL=C.UTF-8
QT_QPA_PLATFORM=xcb "$program" >"$log" 2>&1 &
pid=$!
step="start"
fail() { echo "$step: $1"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; cat "$log"; exit 1; }
x() { timeout 20 xdotool "$@" || fail "xdotool $* failed"; }
# Keys typed into the window that has the focus, with a pause for the program to follow.
keys() { x key --clearmodifiers --delay 60 "$@"; sleep 0.4; }
text() { x type --delay 60 "$1"; sleep 0.4; }
# Waits until a window with exactly this title is shown; sets `found` to its id.
await() {
  found=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$found" ] || fail "no window titled '$1'"
}
# Waits until the file holds (or, with "!", lacks) a line.
expect_line() {
  local file=$1 line=$2 want=${3:-present}
  for _ in $(seq 1 50); do
    if [ -f "$file" ]; then
      if grep -qxF "$line" <(tr -d '\r' <"$file"); then [ "$want" = present ] && return 0
      else [ "$want" = absent ] && return 0; fi
    fi
    sleep 0.2
  done
  fail "$file: line '$line' is not $want"
}

await 'Ebrin Quenors Ampwise V1.0'; main=$found
x windowfocus --sync "$main"
sleep 0.5

step="typing three lines"
text "first line"; keys Down
text "second line"; keys Down
text "third line"; keys Down

step="Ctrl+S, hotel, Return"
keys ctrl+s
await 'Save As'; dialog=$found
x windowfocus --sync "$dialog"
text "hotel"; keys Return
expect_line "$cwd/hotel.bxq" "third line "
await "Ampwise - $cwd/hotel.bxq"

step="right click on row 3, Delete Line"
# The grid starts below the menu bar; rows are 25 pixels apart, the header row first.
x windowfocus --sync "$main"
x mousemove --window "$main" 150 "$((MENU_BAR + 88))"
sleep 0.3
x click 3
sleep 0.5
keys Up Return
keys ctrl+s
expect_line "$cwd/hotel.bxq" "third line " absent
expect_line "$cwd/hotel.bxq" "second line "

step="Escape during an edit"
# The current cell is row 3, column 1 now: give it a text, then type another and press Escape.
text "kept"; keys Return
keys ctrl+s
expect_line "$cwd/hotel.bxq" "kept "
text "typed over"; keys Escape
keys ctrl+s
sleep 0.5
expect_line "$cwd/hotel.bxq" "kept "
expect_line "$cwd/hotel.bxq" "typed over " absent

step="New, then Ctrl+O, hotel.bxq, Return"
keys ctrl+n
await 'Ebrin Quenors Ampwise V1.0'
keys ctrl+o
await 'Open'; dialog=$found
x windowfocus --sync "$dialog"
text "hotel.bxq"; keys Return
await "Ampwise - $cwd/hotel.bxq"

step="a file of random bytes"
{ printf 'X'; head -c 4000 /dev/urandom; } >"$cwd/noise.bxq"
x windowfocus --sync "$main"
keys ctrl+o
await 'Open'; dialog=$found
x windowfocus --sync "$dialog"
text "noise.bxq"; keys Return
await 'Ebrin Quenors Ampwise'; message=$found
x windowfocus --sync "$message"
keys Return
await "Ampwise - $cwd/hotel.bxq"
x windowfocus --sync "$main"
keys ctrl+s
expect_line "$cwd/hotel.bxq" "kept "
expect_line "$cwd/hotel.bxq" "second line "

step="closing"
x windowfocus --sync "$main"
keys alt+F4
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end within 20 s of Alt+F4"
wait "$pid"; status=$?
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
if grep -q "Sanitizer" "$log"; then fail "sanitizer report"; fi
echo "saved, reopened, right-click delete, Escape and a refused file: as expected"
INNER
chmod +x "$work/session.sh"

MENU_BAR=${MENU_BAR:-22} XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session.sh" "$program" "$work/program.log"
