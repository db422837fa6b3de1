#!/usr/bin/env bash
# Runs the preview driver on a virtual X server and works its windows with xdotool: cancels a long
# run in its status window, then pages and zooms through a five-page preview, prints pages 2 to 3
# twice from it and saves its snapshot, its plain text and its PDF, which qpdf checks. Usage:
# preview-xvfb.sh DRIVER. Exit 77 (skipped) when a tool is missing, unless CI is set.
set -u
driver=$1

. "$(dirname "$0")/../../../tools/require-tools.sh"
require_tools xvfb-run xdotool timeout cmp qpdf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/config"

cat >"$work/session.sh" <<'INNER'
#!/usr/bin/env bash
set -u
driver=$1; work=$2
cd "$work/cwd"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
QT_QPA_PLATFORM=xcb "$driver" "$work/driver.log" >"$work/output.log" 2>&1 &
pid=$!
fail() { echo "$1"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; cat "$work/output.log" "$work/driver.log"; exit 1; }
# The longest wait for a window, a file, a log line or the driver's end. A wait ends as soon as its
# condition holds; the limit is generous for the sanitizer build on a loaded machine.
limit=${AMPWISE_WAIT_LIMIT:-120}
find_window() { timeout "$limit" xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }
# Keys to the window that has the focus. The X server hands them to the driver in order and the
# driver takes them in that order, so keys for one window need no pause between them; what a key
# brings about (a window, a log line, a file) is waited for where the next step needs it.
keys() { timeout "$limit" xdotool key --clearmodifiers --delay 150 "$@" || fail "xdotool could not send $*"; }
# Waits until the window $1 has the keyboard focus.
await_focus() {
  end_=$((SECONDS + limit)); while [ "$SECONDS" -lt "$end_" ]; do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the window $1 did not take the focus"
}
type_text() { timeout "$limit" xdotool type --delay 80 "$1" || fail "xdotool could not type $1"; }
# Waits until no visible window has the title $1.
wait_gone() {
  end_=$((SECONDS + limit)); while [ "$SECONDS" -lt "$end_" ]; do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window $1 did not close"
}
# Waits for the file $1.
wait_file() {
  end_=$((SECONDS + limit)); while [ "$SECONDS" -lt "$end_" ]; do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 was not written"
}

# Waits until the driver's log holds the line $1 at least $2 times (default 1).
await_line() {
  end_=$((SECONDS + limit)); while [ "$SECONDS" -lt "$end_" ]; do
    [ "$(grep -cxF -- "$1" "$work/driver.log" 2>/dev/null)" -ge "${2:-1}" ] && return 0
    sleep 0.1
  done
  fail "the driver did not log '$1'"
}
# The number of name field lines logged, and a wait until there are more than $1 (else fail with $2).
field_lines() { grep -c '^name field' "$work/driver.log" 2>/dev/null; }
await_field() {
  end_=$((SECONDS + limit)); while [ "$SECONDS" -lt "$end_" ]; do
    [ "$(field_lines)" -gt "$1" ] && return 0
    sleep 0.1
  done
  fail "$2"
}
# Sends the key $1 and waits until the driver logs the line $2 once more; without $2, until it logs
# a zoom text once more.
press() {
  local line=${2:-} seen=0 end=$((SECONDS + limit))
  count() { if [ -n "$line" ]; then grep -cxF -- "$line" "$work/driver.log"; else grep -c '^zoom ' "$work/driver.log"; fi; }
  seen=$(count)
  timeout "$limit" xdotool key --clearmodifiers "$1" || fail "xdotool could not send $1"
  until [ "$(count)" -gt "$seen" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "no ${line:-new zoom text} after the key $1"
    sleep 0.1
  done
}

status=$(find_window "Report Status")
[ -n "$status" ] || fail "the status window did not appear"
timeout "$limit" xdotool windowfocus --sync "$status" || fail "the status window did not take the focus"
keys Escape

preview=$(find_window "Report Preview")
[ -n "$preview" ] || fail "the preview did not appear"
timeout "$limit" xdotool windowfocus --sync "$preview" || fail "the preview did not take the focus"
# The driver logs the status and zoom texts it sees every few milliseconds, so keys sent in one go
# to a busy program can show only their last text: each key waits for its own line. The first line
# waited for is the preview's first status.
await_line "status Page 1 of 5"
press ctrl+End "status Page 5 of 5"
press p "status Page 4 of 5"
press ctrl+Home "status Page 1 of 5"
press n "status Page 2 of 5"
press plus "zoom 110.0"
press minus "zoom 100.0"
press w
press f
keys ctrl+g
query=$(find_window "Go to Page")
[ -n "$query" ] || fail "the Go to Page box did not appear"
await_focus "$query"
keys ctrl+a; type_text 3; keys Return
wait_gone "Go to Page"
keys ctrl+p
options=$(find_window "Output Options")
[ -n "$options" ] || fail "the options window did not appear"
timeout "$limit" xdotool windowfocus --sync "$options" || true
# Pages, from 2 to 3, 2 copies (the number boxes take digits and Backspace only).
clear="End BackSpace BackSpace BackSpace BackSpace"
keys Tab Tab space Tab $clear; type_text 2; keys Tab $clear; type_text 3; keys Tab $clear; type_text 2; keys Return
wait_gone "Output Options"
# Save As from the preview: $1 is the first letter of the format to choose ("" keeps the snapshot
# format), $2 the name typed, $3 the file the dialog must write (it adds the format's extension).
# Keys are typed once the dialog's name field has the focus, and Return waits until the field holds
# the whole name.
save_as() {
  local seen
  timeout "$limit" xdotool windowfocus --sync "$preview" || true
  seen=$(field_lines)
  keys ctrl+s
  save=$(find_window "Save File")
  [ -n "$save" ] || fail "the save dialog did not appear for $3"
  await_field "$seen" "the save dialog's name field did not take the focus for $3"
  if [ -n "$1" ]; then
    seen=$(field_lines)
    keys Tab "$1" shift+Tab
    await_field "$seen" "the name field did not take the focus back after the type $1"
  fi
  type_text "$2"
  await_line "name field $2"
  keys Return
  wait_gone "Save File"
  wait_file "$3"
}
save_as "" "$work/cwd/snap.ndr" "$work/cwd/snap.ndr"
save_as P "$work/cwd/out" "$work/cwd/out.txt"
save_as A "$work/cwd/report" "$work/cwd/report.pdf"
timeout "$limit" xdotool windowfocus --sync "$preview" || true
keys Escape

end_=$((SECONDS + limit)); while [ "$SECONDS" -lt "$end_" ]; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the driver did not end within $limit s"
wait "$pid"; code=$?
[ "$code" -eq 0 ] || fail "the driver ended with exit code $code"
grep -q "Sanitizer" "$work/output.log" && fail "sanitizer report"
log=$work/driver.log
grep -qx "run 1 aborted" "$log" || fail "the first run was not aborted"
grep -qx "preview 1" "$log" && fail "the aborted run was previewed"
expected="status Page 1 of 5
status Page 5 of 5
status Page 4 of 5
status Page 1 of 5
status Page 2 of 5
status Page 3 of 5"
[ "$(grep '^status' "$log")" = "$expected" ] || fail "status texts differ"
grep -qx "zoom 110.0" "$log" || fail "no zoom 110.0"
grep -qx "zoom 100.0" "$log" || fail "no zoom 100.0"
[ "$(grep -c '^job pages 2 copies 1 ended$' "$log")" -eq 2 ] || fail "not two one-copy jobs of two pages"
[ "$(grep -c '^job' "$log")" -eq 2 ] || fail "more jobs than two"
cmp -s "$work/cwd/snap.ndr" "$work/cwd/run.ndr" || fail "snap.ndr differs from the run's snapshot"
for page in 1 2 3 4 5; do
  grep -q "text$page" "$work/cwd/out.txt" || fail "out.txt lacks page $page"
done
qpdf --check "$work/cwd/report.pdf" >"$work/qpdf.log" 2>&1 || { cat "$work/qpdf.log"; fail "qpdf does not accept report.pdf"; }
[ "$(qpdf --show-npages "$work/cwd/report.pdf")" = 5 ] || fail "report.pdf does not have 5 pages"
echo "status window cancelled, preview paged, zoomed, printed and saved"
INNER
chmod +x "$work/session.sh"

XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session.sh" "$driver" "$work"
