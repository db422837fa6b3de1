#!/usr/bin/env bash
# Session of xvfb-run.sh: works a sheet as a user would with the keyboard and the mouse, and judges
# by the files the program writes and the window titles: Save writes "hotel.bxq" in the folder the
# program started in and Open loads it; a right click picks the line "Delete Line" deletes; Escape
# during an edit brings the old text back; a file that is no sheet is refused with a message and
# changes nothing.
set -u
. "$(dirname "$0")/xvfb-session.sh"
# Waits until the file holds (or, with "absent", lacks) a line.
expect_line() {
  local file=$1 line=$2 want=${3:-present}
  end_=$((SECONDS + wait_limit)); while [ "$SECONDS" -lt "$end_" ]; do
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
settle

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
# The grid starts below the menu bar (22 pixels high); rows are 25 pixels apart, the header row first.
x windowfocus --sync "$main"
x mousemove --sync --window "$main" 150 "$((22 + 88))"
settle
x click 3
settle
keys Up Return
keys ctrl+s
expect_line "$cwd/hotel.bxq" "third line " absent
expect_line "$cwd/hotel.bxq" "second line "

step="Escape during an edit"
# The current cell is row 3, column 1 now: give it a text (Enter moves on to row 4), then type
# another there and press Escape.
text "kept"; keys Return
keys ctrl+s
expect_line "$cwd/hotel.bxq" "kept "
text "typed over"; keys Escape
keys ctrl+s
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

close_and_check "$main"
echo "saved, reopened, right-click delete, Escape and a refused file: as expected"
