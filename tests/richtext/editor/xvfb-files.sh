#!/usr/bin/env bash
# The rich-text component's files on a virtual X server: the test binary's --xvfb-files mode shows
# a form with two components, and xdotool acts as the user. First run: type into the first
# component, click into the second (the tool bar follows), close the form, answer the real
# "Save changed text?" box with Yes and type, in the real save dialog, the name of a symbolic link
# to an existing file. LibreOffice must read the typed text from the file, and the link must still
# point at it. Second run: Ctrl+O opens it again; the program goes on only 2 s after the open
# dialog has gone, as on a loaded machine, and the script waits for it to report the file read
# before closing the form. Exit 77 (skipped) when a tool is missing, unless CI is set: there that
# is a failure.
set -u
binary=$1
here=$(dirname "$0")

. "$here/../../tools/require-tools.sh"
require_tools xvfb-run xdotool soffice timeout readlink

. "$here/xvfb-session.sh"
xvfb_session 840 1024x768x24 "$0" "$binary"

# Every wait is for what the next step needs (a window shown, a field taking keys, a line logged),
# with a deadline far beyond what a loaded machine takes, never a fixed time. Keys and clicks sent
# in order reach the program in that order, so a click needs no pause after it.
click_pause=0
# Waits up to $2 seconds (default 60) for the condition run by "${@:3}".
wait_for() {
  local until_=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$until_" ] || return 1
    sleep 0.1
  done
}
# Waits for a shown window whose name is exactly $1 and focuses it; prints its id.
window() {
  local id
  id=$(timeout 120 xdotool search --sync --onlyvisible --name "^$1\$" | head -1) || return 1
  [ -n "$id" ] || return 1
  xdo windowfocus --sync "$id" >/dev/null 2>&1 || xdo windowfocus "$id"
  echo "$id"
}
# True once the dialog titled $1 has said $2 times that its name field takes keys.
field_ready() { [ "$(grep -cx "$1 takes keys" "$work/dialogs.log" 2>/dev/null)" -ge "$2" ]; }
last_bound() { [ "$(tail -1 "$work/toolbar.log" 2>/dev/null)" = "$1" ]; }
# Waits up to $2 seconds for the dialog named $1 to be gone.
dialog_gone() {
  local i
  local end_=$((SECONDS + $2)); while [ "$SECONDS" -lt "$end_" ]; do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
# Presses Return in the dialog named $1 until it is gone (the first may only take the completion
# the name field offers). Each press waits for the dialog to go before the next: a Return the
# program has not handled yet would otherwise reach the form once the dialog closes.
confirm() {
  local i
  for i in 1 2 3; do
    xdo key Return
    dialog_gone "$1" 60 && return 0
  done
  return 1
}
# Waits up to 120 seconds for a line in the program's log $1; prints the last line.
last_logged() {
  local i
  local end_=$((SECONDS + 120)); while [ "$SECONDS" -lt "$end_" ]; do
    [ -s "$1" ] && break
    sleep 0.2
  done
  tail -1 "$1" 2>/dev/null
}
start() {
  timeout 300 "$binary" --xvfb-files "$work" >"$work/run.log" 2>&1 &
  pid=$!
}
finish() {
  program_ends "$pid" "the form did not close" && return 0
  local status=$?
  cat "$work/run.log"
  return $status
}

mkdir -p "$work/docs"
printf '{\\rtf1\\ansi Old contents\\par}' >"$work/docs/letter.rtf"
ln -s letter.rtf "$work/docs/link.rtf"

# First run: type, move to the second component, close and save over the link.
start
form=$(window ampwise-files) || { echo "the form did not show"; cat "$work/run.log"; exit 1; }
click "$form" 100 120
xdo type --delay 40 "Typed in the first editor"
click "$form" 420 120
wait_for 120 last_bound Second
last=$(tail -1 "$work/toolbar.log" 2>/dev/null)
grep -qx First "$work/toolbar.log" 2>/dev/null
check $? "the tool bar was bound to the first component"
[ "$last" = Second ]
check $? "the tool bar follows into the second component (last: $last)"
xdo key alt+F4
question=$(window ampwise-question)
check $? "the question \"Save changed text?\" shows"
xdo key Return
dialog=$(window "Save As")
check $? "the save dialog shows"
# A loaded machine may show the dialog before its name field takes keys.
wait_for 120 field_ready "Save As" 1
check $? "the save dialog's name field takes keys"
xdo type --delay 40 "$work/docs/link.rtf"
confirm "Save As"
finish
check $? "the form closes after the save"
[ -L "$work/docs/link.rtf" ] && [ "$(readlink "$work/docs/link.rtf")" = letter.rtf ]
check $? "the link still points at the file"
grep -q "Typed in the first editor" "$work/closed.txt" 2>/dev/null
check $? "the text typed is in the component at closing"
timeout 330 bash "$here/../../tools/office-convert.sh" soffice "txt:Text (encoded):UTF8" "$work/out" "$work/docs/letter.rtf"
status=$?
[ $status = 77 ] && exit 77
read_back=$(tr -d '\r\357\273\277' <"$work/out/letter.txt" 2>/dev/null)
[ "$read_back" = "Typed in the first editor" ]
check $? "LibreOffice reads the typed text from the file (\"$read_back\")"

# Second run: Ctrl+O opens the file into the first component.
rm -f "$work/closed.txt"
start
form=$(window ampwise-files) || { echo "the form did not show"; cat "$work/run.log"; exit 1; }
click "$form" 100 120
xdo key ctrl+o
dialog=$(window Open)
check $? "the open dialog shows"
wait_for 120 field_ready Open 1
check $? "the open dialog's name field takes keys"
xdo type --delay 40 "$work/docs/link.rtf"
confirm Open
check $? "the open dialog closes"
# The program reads the file after the dialog has gone; a close that came first would find the
# text not loaded yet.
opened=$(last_logged "$work/opened.log")
[ "$opened" = loaded ]
check $? "Ctrl+O read the file (\"$opened\")"
form=$(window ampwise-files)
xdo key alt+F4
finish
check $? "the form closes without a question"
loaded=$(tr -d '\r' <"$work/closed.txt" 2>/dev/null)
[ "$loaded" = "Typed in the first editor" ]
check $? "Ctrl+O loaded the saved text (\"$loaded\")"

[ $failures = 0 ] || { cat "$work/run.log"; exit 1; }
exit 0
