#!/usr/bin/env bash
# Session of xvfb-run.sh: a sheet is typed, calculated and saved, Ctrl+P shows it in the report
# preview (a white page with dark text on it), Escape closes the preview, Edit Template from the
# File menu says that no designer library is there, and the program ends cleanly.
set -u
. "$(dirname "$0")/xvfb-session.sh"
x() { timeout 20 xdotool "$@" || fail "xdotool $* failed"; }
keys() { x key --clearmodifiers --delay 60 "$@"; sleep 0.4; }
text() { x type --delay 60 "$1"; sleep 0.4; }
tools="$(dirname "$0")/../tools"

await 'Ebrin Quenors Ampwise V1.0'; main=$found
x windowfocus --sync "$main"
sleep 0.5

step="typing the sheet"
text "2 Nights x 4 Persons x 140 EUR"; keys Tab; text "="; keys Return Down shift+Tab
text "3 x 15"; keys Tab; text "="; keys Return Down shift+Tab
keys Tab; text "Sum"; keys Return
keys F5

step="Ctrl+S, trip, Return"
keys ctrl+s
await 'Save As'; dialog=$found
x windowfocus --sync "$dialog"
text "trip"; keys Return
await "Ampwise - $cwd/trip.bxq"

step="Ctrl+P"
x windowfocus --sync "$main"
keys ctrl+p
await 'Report Preview'; preview=$found
sleep 1.5
timeout 20 xwd -silent -id "$preview" >"$cwd/preview.xwd" || fail "xwd failed"
python3 - "$tools/xwd_read.py" "$cwd/preview.xwd" <<'PY' || fail "the preview shows no page with text"
import importlib.util, sys
spec = importlib.util.spec_from_file_location("xwd_read", sys.argv[1])
xwd = importlib.util.module_from_spec(spec); spec.loader.exec_module(xwd)
image = xwd.read_xwd(open(sys.argv[2], "rb").read())
white = dark = 0
for y in range(0, image.height, 3):
    for x in range(0, image.width, 3):
        r, g, b = image.pixel(x, y)
        if r > 245 and g > 245 and b > 245:
            white += 1
        elif r < 90 and g < 90 and b < 90:
            dark += 1
total = ((image.height + 2) // 3) * ((image.width + 2) // 3)
sys.exit(0 if white > total // 10 and dark > 20 else 1)
PY
x windowfocus --sync "$preview"
keys Escape
sleep 1

step="Edit Template from the File menu"
x windowfocus --sync "$main"
keys alt
keys Down
keys Down Down Down Down Down Down Return
await 'Ebrin Quenors Ampwise'; message=$found
x windowfocus --sync "$message"
keys Return
sleep 0.5

close_and_check "$main"
echo "printed to the preview and Edit Template refused: as expected"
