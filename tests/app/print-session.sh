#!/usr/bin/env bash
# Session of xvfb-run.sh: a sheet is typed with its discount and VAT, calculated and saved; Ctrl+P
# shows it in the report preview (a white page with dark text on it); the preview saves it as PDF
# through its dialog; Escape closes the preview; Edit Template from the File menu shows one message
# window titled as the program, which Return closes; the program ends cleanly; the PDF passes qpdf
# and pdftotext finds the sheet in it.
set -u
. "$(dirname "$0")/../tools/require-tools.sh"
require_tools qpdf pdftotext xwd python3
. "$(dirname "$0")/xvfb-session.sh"
tools="$(dirname "$0")/../tools"
# Waits until the file exists and has stopped growing.
await_file() {
  local size=-1
  end_=$((SECONDS + wait_limit)); while [ "$SECONDS" -lt "$end_" ]; do
    if [ -s "$1" ] && [ "$(stat -c %s "$1")" = "$size" ]; then return 0; fi
    [ -f "$1" ] && size=$(stat -c %s "$1")
    sleep 0.2
  done
  fail "$1 was not written"
}

await 'Ebrin Quenors Ampwise V1.0'; main=$found
x windowfocus --sync "$main"
settle

step="typing the sheet"
text "2 Nights x 4 Persons x 140 EUR"; keys Tab; text "="; keys Return Down shift+Tab
text "3 x 15"; keys Tab; text "="; keys Return Down shift+Tab
keys Tab; text "Sum"; keys Return
step="discount and VAT"
keys ctrl+Tab
text "10"; keys Tab; text "20"; keys Tab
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
# Dumps the preview until it shows a page with text (the page is drawn after the window maps).
cat >"$cwd/page_shown.py" <<'PY'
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
page_shown() {
  timeout "$wait_limit" xwd -silent -id "$preview" >"$cwd/preview.xwd" || fail "xwd failed"
  python3 "$cwd/page_shown.py" "$tools/xwd_read.py" "$cwd/preview.xwd"
}
until_limit page_shown || fail "the preview shows no page with text"
rm -f "$cwd/preview.xwd" "$cwd/page_shown.py"

step="Ctrl+S in the preview, type PDF, name trip"
x windowfocus --sync "$preview"
keys ctrl+s
await 'Save File'; dialog=$found
x windowfocus --sync "$dialog"
settle
# The type list is the dialog's bottom row (the dialog is 624 x 412): open it, take the entry after
# the snapshot files, then the name field (Alt+N).
x mousemove --sync --window "$dialog" 300 390
settle
x click 1
settle
keys Down
keys Return
keys alt+n
text "trip"; keys Return
await_file "$cwd/trip.pdf"
[ -e "$cwd/trip.ndr" ] && fail "the preview wrote a snapshot, not the PDF"
x windowfocus --sync "$preview"
keys Escape
settle

step="Edit Template from the File menu"
x windowfocus --sync "$main"
keys alt
keys Down
keys Down Down Down Down Down Down Return
await 'Ebrin Quenors Ampwise'; message=$found
x windowfocus --sync "$message"
keys Return
timeout "$wait_limit" xdotool search --onlyvisible --name '^Ebrin Quenors Ampwise$' >/dev/null 2>&1 &&
  fail "a second message window followed"

close_and_check "$main"

step="the exported PDF"
qpdf --check "$cwd/trip.pdf" >/dev/null || fail "qpdf --check refuses trip.pdf"
pdf=$(pdftotext "$cwd/trip.pdf" - 2>&1) || fail "pdftotext refuses trip.pdf"
for want in "2 Nights x 4 Persons x 140 EUR" "Sum" "trip.bxq" "1,120.00" "45.00" "1,165.00" "10.00" \
  "1,048.50" "20.00" "209.70" "1,258.20" "Page 1 of 1"; do
  grep -qF "$want" <<<"$pdf" || fail "pdftotext finds no '$want' in: $pdf"
done
echo "printed to the preview, exported as PDF, Edit Template refused: as expected"
