#!/usr/bin/env bash
# Session of xvfb-run.sh: the keyboard of the main window. Alt+F and F10 open the File menu (its
# first item highlighted); Alt+I and Enter open the Info window, which Escape and Enter close;
# Enter in the grid moves to the next line; Ctrl+C and Ctrl+V copy and paste a cell that is not
# being edited; a percentage field refuses a letter, and Ctrl+A there selects its text, so that what
# is typed next replaces it. Judged by the windows shown and the file saved.
set -u
. "$(dirname "$0")/xvfb-session.sh"
# Waits until no window with exactly this title is shown.
gone() {
  end_=$((SECONDS + wait_limit)); while [ "$SECONDS" -lt "$end_" ]; do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  fail "the window '$1' is still shown"
}
# Waits until the file holds the line exactly `count` times.
expect_count() {
  local file=$1 line=$2 count=$3 got=
  end_=$((SECONDS + wait_limit)); while [ "$SECONDS" -lt "$end_" ]; do
    if [ -f "$file" ]; then
      got=$(tr -d '\r' <"$file" | grep -cxF -- "$line")
      [ "$got" = "$count" ] && return 0
    fi
    sleep 0.2
  done
  fail "$file: line '$line' is there ${got:-0} times, not $count"
}

await 'Ebrin Quenors Ampwise V1.0'; main=$found
x windowfocus --sync "$main"
settle

for opener in alt+f F10; do
  step="$opener, Down, Return opens the Open dialog"
  keys "$opener"
  keys Down Return
  await 'Open'; dialog=$found
  x windowfocus --sync "$dialog"
  keys Escape
  gone 'Open'
  x windowfocus --sync "$main"
done

for closer in Escape Return; do
  step="Alt+I, Return shows Info; $closer closes it"
  keys alt+i
  keys Return
  await 'Info'; focused "$found"
  keys "$closer"
  gone 'Info'
  x windowfocus --sync "$main"
done

step="Enter moves to the next line"
text "2 x 20"; keys Return
text "3 x 4"; keys Return

step="Ctrl+C on line 1, Ctrl+V on line 4"
keys Up Up
keys ctrl+c
keys Down Down Down
keys ctrl+v

step="a letter in the discount field, and Alt+F there"
keys ctrl+Tab
text "5"
keys alt+f
keys Escape Escape
text "a"

step="Ctrl+A and 12 in the VAT field that holds 3"
keys Tab
text "3"
keys End ctrl+a
text "12"

step="Ctrl+S, keys, Return"
keys ctrl+s
await 'Save As'; dialog=$found
x windowfocus --sync "$dialog"
text "keys"; keys Return
expect_count "$cwd/keys.bxq" "2 x 20 " 2
expect_count "$cwd/keys.bxq" "3 x 4 " 1
expect_count "$cwd/keys.bxq" "5.00 " 1
expect_count "$cwd/keys.bxq" "12.00 " 1
await "Ampwise - $cwd/keys.bxq"

close_and_check "$main"
echo "menus by Alt+F and F10, Info closed by Escape and Enter, Enter, copy and paste, the fields: as expected"
