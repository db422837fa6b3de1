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
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }
keys() { timeout 20 xdotool key --clearmodifiers --delay 150 "$@" || fail "xdotool could not send $*"; sleep 0.3; }
type_text() { timeout 20 xdotool type --delay 80 "$1" || fail "xdotool could not type $1"; }
# Waits up to 20 s until no visible window has the title $1.
wait_gone() {
  for _ in $(seq 1 200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window $1 did not close"
}
# Waits up to 20 s for the file $1.
wait_file() {
  for _ in $(seq 1 200); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 was not written"
}

status=$(find_window "Report Status")
[ -n "$status" ] || fail "the status window did not appear"
timeout 20 xdotool windowfocus --sync "$status" || fail "the status window did not take the focus"
keys Escape

preview=$(find_window "Report Preview")
[ -n "$preview" ] || fail "the preview did not appear"
timeout 20 xdotool windowfocus --sync "$preview" || fail "the preview did not take the focus"
sleep 0.5
keys ctrl+End p ctrl+Home n plus minus w f
keys ctrl+g
query=$(find_window "Go to Page")
[ -n "$query" ] || fail "the Go to Page box did not appear"
keys ctrl+a; type_text 3; keys Return
wait_gone "Go to Page"
keys ctrl+p
options=$(find_window "Output Options")
[ -n "$options" ] || fail "the options window did not appear"
timeout 20 xdotool windowfocus --sync "$options" || true
# Pages, from 2 to 3, 2 copies (the number boxes take digits and Backspace only).
clear="End BackSpace BackSpace BackSpace BackSpace"
keys Tab Tab space Tab $clear; type_text 2; keys Tab $clear; type_text 3; keys Tab $clear; type_text 2; keys Return
wait_gone "Output Options"
# Save As from the preview: $1 is the first letter of the format to choose ("" keeps the snapshot
# format), $2 the name typed, $3 the file the dialog must write (it adds the format's extension).
save_as() {
  timeout 20 xdotool windowfocus --sync "$preview" || true
  keys ctrl+s
  save=$(find_window "Save File")
  [ -n "$save" ] || fail "the save dialog did not appear for $3"
  [ -z "$1" ] || keys Tab "$1" shift+Tab
  type_text "$2"; keys Return
  wait_gone "Save File"
  wait_file "$3"
}
save_as "" "$work/cwd/snap.ndr" "$work/cwd/snap.ndr"
save_as P "$work/cwd/out" "$work/cwd/out.txt"
save_as A "$work/cwd/report" "$work/cwd/report.pdf"
timeout 20 xdotool windowfocus --sync "$preview" || true
keys Escape

for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the driver did not end within 20 s"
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
