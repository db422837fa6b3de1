#!/usr/bin/env bash
# Runs the real program on a virtual X server: finds its window by title, checks its size, gives it
# the focus, closes it with Alt+F4 and expects exit code 0 with no sanitizer report.
# Usage: window-xvfb.sh PROGRAM. Exit 77 (skipped) when a tool is missing, unless CI is set.
set -u
program=$1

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
cd "$(dirname "$log")/cwd"
# The X keyboard library hands strndup a counted buffer without a terminating NUL, which ASan's
# strict string checks report inside that library.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
QT_QPA_PLATFORM=xcb "$program" >"$log" 2>&1 &
pid=$!
fail() { echo "$1"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; cat "$log"; exit 1; }
window=$(timeout 20 xdotool search --sync --name '^Ebrin Quenors Ampwise V1.0$' | head -n 1)
[ -n "$window" ] || fail "the main window did not appear"
geometry=$(timeout 20 xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = "898x607" ] || fail "window geometry is '$geometry', expected 898x607"
timeout 20 xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
timeout 20 xdotool key --clearmodifiers alt+F4 || fail "xdotool could not send Alt+F4"
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end within 20 s of Alt+F4"
wait "$pid"; status=$?
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
if grep -q "Sanitizer" "$log"; then fail "sanitizer report"; fi
echo "window found, 898x607, closed by Alt+F4 with exit code 0"
INNER
chmod +x "$work/session.sh"

XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session.sh" "$program" "$work/program.log"
