#!/usr/bin/env bash
# Session of xvfb-run.sh: finds the main window by its title, checks its size, gives it the focus and
# closes it with Alt+F4.
set -u
. "$(dirname "$0")/xvfb-session.sh"
await 'Ebrin Quenors Ampwise V1.0'; window=$found
geometry=$(timeout "$wait_limit" xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = "898x607" ] || fail "window geometry is '$geometry', expected 898x607"
close_and_check "$window"
echo "window found, 898x607, closed by Alt+F4 with exit code 0"
