#!/usr/bin/env bash
# A shaped popup menu in a real window on a virtual X server with a black root: screenshots show black
# outside the bar and the four panels and the menu colours inside; the pointer over an entry turns it
# grey; a click unmaps the window, and the action runs after the window was hidden.
# Usage: popup-menu-xvfb.sh DRIVER XWD_READ. Exit 77 (skipped) when a tool is missing, unless CI is set.
# Screenshots are xwd dumps of the root window; outside CI, without xwd, the server's own framebuffer
# file (the same format) stands in.
set -u
driver=$1
xwd_read=$2

. "$(dirname "$0")/../tools/require-tools.sh"
require_tools xvfb-run xdotool timeout python3
if ! command -v xwd >/dev/null 2>&1 && [ -n "${CI:-}" ]; then
  echo "xwd is missing (package x11-apps); it is required when CI is set"; exit 1
fi

# The system's interpreter when there is one: a python3 found first in PATH may be a version
# manager's shim, which takes seconds to start on a busy machine, and a screenshot is read by one
# run of the reader.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fb"

cat >"$work/session.sh" <<'INNER'
#!/usr/bin/env bash
set -u
driver=$1; xwd_read=$2; work=$3; python=$4
log=$work/driver.log; out=$work/driver.out
# The X keyboard library hands strndup a counted buffer without a terminating NUL, which ASan's
# strict string checks report inside that library.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
: >"$log"
QT_QPA_PLATFORM=xcb "$driver" "$log" "$work/quit" >"$out" 2>&1 &
pid=$!
fail() {
  echo "$1"; touch "$work/quit"; sleep 1; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  echo "--- driver log"; cat "$log"; echo "--- driver output"; cat "$out"; exit 1
}

shot() {
  if command -v xwd >/dev/null 2>&1; then
    timeout 120 xwd -root -silent -out "$work/shot.xwd" || fail "xwd failed"
  else
    cp "$work/fb/Xvfb_screen0" "$work/shot.xwd" || fail "no framebuffer file"
  fi
}
# Colours (RRGGBB) at client points "x y ..." of the window, one per line.
colours() {
  local args=() x y
  while [ $# -gt 0 ]; do x=$1; y=$2; shift 2; args+=("$((wx + x))" "$((wy + y))"); done
  "$python" "$xwd_read" "$work/shot.xwd" "${args[@]}" | tail -n +2
}
# Checks colours of the last screenshot, read at once: "expected x y what" for each point. Prints
# the first mismatch and returns 1 when `soft` is set, else fails.
expect_colours() {
  local points=() expected=() what=() got i=0
  while [ $# -gt 0 ]; do expected+=("$1"); points+=("$2" "$3"); what+=("$4 at ($2, $3)"); shift 4; done
  got=$(colours "${points[@]}") || fail "cannot read the screenshot"
  while read -r colour; do
    if [ "$colour" != "${expected[$i]}" ]; then
      [ -n "${soft:-}" ] && { mismatch="${what[$i]} is $colour, expected ${expected[$i]}"; return 1; }
      fail "${what[$i]} is $colour, expected ${expected[$i]}"
    fi
    i=$((i + 1))
  done <<<"$got"
  [ "$i" -eq "${#expected[@]}" ] || fail "the screenshot gave $i colours for ${#expected[@]} points"
}
# Takes screenshots until the colours are drawn (expect_colours' arguments), for at most 30 s.
await_colours() {
  local until_ mismatch=
  until_=$(deadline 120)
  while :; do
    shot
    soft=1 expect_colours "$@" && return 0
    [ "$SECONDS" -lt "$until_" ] || fail "$mismatch"
    sleep 0.1
  done
}

# Every wait below is for what the check needs (the driver ready, a colour drawn, the window gone),
# with a deadline far beyond what a loaded machine takes, never a fixed time.
deadline() { echo $((SECONDS + $1)); }
until_=$(deadline 120)
while [ "$SECONDS" -lt "$until_" ]; do grep -q '^ready$' "$log" && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
grep -q '^ready$' "$log" || fail "the driver never became ready"
window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Popup menu driver$' | head -n 1)
[ -n "$window" ] || fail "the window did not appear"
position=$(timeout 120 xdotool getwindowgeometry "$window" | sed -n 's/^ *Position: \([0-9]*,[0-9]*\).*/\1/p')
wx=${position%,*}; wy=${position#*,}
[ -n "$wx" ] && [ -n "$wy" ] || fail "no window position"

# Bar (0, 100, 260, 124); top-left (0, 0, 120, 100), top-right (120, 20, 260, 100), bottom-left
# (0, 124, 120, 214), bottom-right (120, 124, 260, 234); the window is 500 x 400.
await_colours \
  000000 200 5 "above the top-right menu" \
  000000 60 220 "below the bottom-left menu" \
  000000 300 50 "right of the menus" \
  000000 400 300 "the window's lower right" \
  F0F0F0 100 80 "the top-left menu" \
  F0F0F0 200 70 "the top-right menu" \
  F0F0F0 60 180 "the bottom-left menu" \
  F0F0F0 200 200 "the bottom-right menu" \
  000080 200 112 "the bar" \
  000000 0 50 "the top-left menu's border"
caption=$(colours $(for x in $(seq 5 40); do for y in $(seq 102 121); do echo "$x $y"; done; done)) \
  || fail "cannot read the screenshot"
grep -q '^FFFFFF$' <<<"$caption" || fail "no white caption on the bar"

# Moves the pointer to (x, y) of the window and waits for the entry there to turn grey at (x + 40, y).
hover() {  # x y what
  timeout 120 xdotool mousemove "$((wx + $1))" "$((wy + $2))" || fail "xdotool could not move the pointer"
  await_colours 808080 "$(($1 + 40))" "$2" "$3 under the pointer"
}
# "Open" (top-left menu, rows 20 to 36) highlights under the pointer, the entry below it does not.
hover 60 28 "Open"
expect_colours F0F0F0 100 48 "the entry below it"
# The disabled "Paste" (top-right menu, rows 40 to 56) highlights too, and "Open" is plain again.
hover 160 48 "the disabled Paste"
expect_colours F0F0F0 100 28 "Open after the pointer left it"
hover 60 28 "Open"

timeout 120 xdotool click 1 || fail "xdotool could not click"
hidden=
until_=$(deadline 120)
while [ "$SECONDS" -lt "$until_" ]; do
  timeout 120 xdotool search --onlyvisible --name '^Popup menu driver$' >/dev/null || { hidden=1; break; }
  sleep 0.1
done
[ -n "$hidden" ] || fail "the window is still mapped after the click"
kill -0 "$pid" 2>/dev/null || fail "the driver ended instead of hiding its window"
until_=$(deadline 120)
while [ "$SECONDS" -lt "$until_" ]; do grep -q 'executed' "$log" && break; sleep 0.1; done
[ "$(grep -v '^ready$' "$log")" = "$(printf 'window hidden\nOpen executed, window visible: no')" ] \
  || fail "the log does not show the window hidden before the action ran"

touch "$work/quit"
until_=$(deadline 120)
while [ "$SECONDS" -lt "$until_" ]; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the driver did not end within 30 s"
wait "$pid"; status=$?
[ "$status" -eq 0 ] || fail "the driver ended with exit code $status"
if grep -q "Sanitizer" "$out"; then fail "sanitizer report"; fi
echo "window cut to the menus, entry highlighted, click hid the window before the action ran"
INNER
chmod +x "$work/session.sh"

xvfb-run -a -s "-screen 0 640x520x24 -br -fbdir $work/fb" "$work/session.sh" "$driver" "$xwd_read" "$work" "$python"
