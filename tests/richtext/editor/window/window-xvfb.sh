#!/usr/bin/env bash
# The rich-text component in a real window, worked with xdotool: type a sentence with a web
# address, insert a 3 x 2 table through the picker below the bar's table button and type into it
# (Tab in the last cell adds a row), replace a word, make everything bold, find a word and zoom in
# twice; Ctrl+Q makes the program write its text, zoom and selection. The RTF must pass the
# independent lexer, and LibreOffice must read it as bold text with the link and a 3 x 3 table.
# Exit 77 (skipped) when a tool is missing, unless CI is set: there that is a failure.
set -u
binary=$1
here=$(dirname "$0")
tools="$here/../../../tools"

. "$tools/require-tools.sh"
require_tools xvfb-run xdotool soffice timeout python3

. "$here/../xvfb-session.sh"
xvfb_session 840 1280x1024x24 "$0" "$binary"
click_pause=0.4

# Waits for a visible window whose name is exactly $1; prints its id.
window() {
  local id
  id=$(xdo search --sync --onlyvisible --name "^$1\$" | head -1) || return 1
  [ -n "$id" ] || return 1
  echo "$id"
}
# The window's position on the screen: "X Y".
position() {
  xdo getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}'
}
# Clicks the middle of the bar button named $1.
button() {
  local x y w h
  read -r x y w h < <(awk -v n="$1" '$1 == "button" && $2 == n {print $3, $4, $5, $6}' "$work/layout.txt")
  click "$form" $((x + w / 2)) $((y + h / 2))
}
typed() {
  xdo type --delay 40 "$1"
  sleep 0.3
}
keys() {
  xdo key --delay 60 "$@"
  sleep 0.3
}

timeout 600 "$binary" "$work" >"$work/run.log" 2>&1 &
pid=$!
form=$(window "Rich text") || { echo "the form did not show"; cat "$work/run.log"; exit 1; }
xdo windowfocus --sync "$form" >/dev/null 2>&1 || xdo windowfocus "$form"
end_=$((SECONDS + 120)); while [ "$SECONDS" -lt "$end_" ] && [ ! -s "$work/layout.txt" ]; do sleep 0.1; done
[ -s "$work/layout.txt" ] || { echo "no layout written"; cat "$work/run.log"; exit 1; }

click "$form" 300 200
typed "Hello world. Visit www.example.com today."
keys Return

# The picker opens with its top left corner at the table button's lower left corner.
read -r bx by bw bh < <(awk '$1 == "button" && $2 == "TableButton" {print $3, $4, $5, $6}' "$work/layout.txt")
button TableButton
picker=$(window "New table")
check $? "the table picker shows"
read -r fx fy < <(position "$form")
read -r px py < <(position "$picker")
[ "$px" = $((fx + bx)) ] && [ "$py" = $((fy + by + bh)) ]
check $? "the picker opens at the table button's lower left corner ($px,$py for $((fx + bx)),$((fy + by + bh)))"
read -r gx gy h < <(awk '$1 == "grid" {print $2, $3, $4}' "$work/layout.txt")
click "$picker" $((gx + 3 * h)) $((gy + 2 * h))
keys Return
sleep 0.5
# Without a window manager nothing hands the keyboard back to the form when the pop-up goes.
xdo windowfocus --sync "$form" >/dev/null 2>&1
for c in a b c d e f; do
  typed "$c"
  keys Tab
done

button ReplaceButton
replace=$(window Replace)
check $? "the replace dialog shows"
typed Hello
keys Tab
typed Goodbye
keys alt+a
sleep 0.5
keys Escape
xdo windowfocus --sync "$form" >/dev/null 2>&1
button SelectAllButton
button BoldButton
keys ctrl+Home
button FindButton
find=$(window Find)
check $? "the find dialog shows"
typed world
keys Return
sleep 0.5
keys Escape
xdo windowfocus --sync "$form" >/dev/null 2>&1
button ZoomInButton
button ZoomInButton
keys ctrl+q

program_ends "$pid" "the program did not end on Ctrl+Q"
status=$?
[ "$status" = 0 ]
check $? "the program ends with status 0 ($status)"
! grep -Eq "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work/run.log"
check $? "no sanitizer report"
[ "$(cat "$work/zoom.txt" 2>/dev/null)" = 140 ]
check $? "zoom 140 ($(cat "$work/zoom.txt" 2>/dev/null))"
[ "$(cat "$work/selection.txt" 2>/dev/null)" = "8 5" ]
check $? "\"world\" found and selected: 8 5 ($(cat "$work/selection.txt" 2>/dev/null))"
python3 "$tools/rtf_lex.py" "$work/dump.rtf"
check $? "the RTF lexer passes the text"

timeout 330 bash "$tools/office-convert.sh" soffice fodt "$work/out" "$work/dump.rtf"
converted=$?
[ $converted = 77 ] && exit 77
check $converted "LibreOffice reads the text"
cat >"$work/expected.txt" <<'EXPECTED'
"Goodbye world. Visit "[bold
www.example.com
" today."[bold
CELL r1c1 a
CELL r1c2 b
CELL r1c3 c
CELL r2c1 d
CELL r2c2 e
CELL r2c3 f
CELL r3c3
EXPECTED
python3 "$tools/fodt_summary.py" "$work/out/dump.fodt" "$work/expected.txt"
check $? "LibreOffice shows the bold text, the link and the 3 x 3 table"
summary=$(python3 "$tools/fodt_summary.py" "$work/out/dump.fodt")
grep -q '^LINK [^ ]*www\.example\.com ' <<<"$summary"
check $? "the link's target ends in www.example.com"
! grep -Eq '^CELL (r4|r[1-3]c4)' <<<"$summary"
check $? "the table has 3 rows of 3 cells"

if [ $failures != 0 ]; then
  python3 "$tools/fodt_summary.py" "$work/out/dump.fodt" 2>/dev/null
  cat "$work/run.log"
  exit 1
fi
exit 0
