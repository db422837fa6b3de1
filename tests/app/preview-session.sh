#!/usr/bin/env bash
# Session of xvfb-run.sh: a sheet of three printed pages (written here, opened with Ctrl+O and
# calculated with F5) goes to the report preview with Ctrl+P; the mouse then works the preview's
# tool bar: one click on Next shows page 2 (the same picture as one Ctrl+PgDn from page 1 gives, not
# page 3's), and one click on Save As with the PDF type and the name "hotel" writes hotel.pdf and
# shows the dialog once. The PDF passes qpdf, and pdftotext finds its three pages and every amount
# whole, and the long calculation line to its last words.
set -u
. "$(dirname "$0")/../tools/require-tools.sh"
require_tools qpdf pdftotext xwd python3
tools="$(dirname "$0")/../tools"
toolbar="$(dirname "$0")/preview_toolbar.py"
. "$(dirname "$0")/xvfb-session.sh"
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
# The number of visible windows titled $1.
count_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# A dump of the preview window into $1, taken once the picture holds still (two dumps half a second
# apart are the same) and, with $2, differs from the dump $2 (the key or click before it took
# effect), or at once when it equals the dump $3. After the limit the last dump is kept, and the
# comparisons below report what it shows.
shoot() {
  local end=$((SECONDS + wait_limit)) prev=""
  while :; do
    timeout "$wait_limit" xwd -silent -id "$preview" >"$1.new" || fail "xwd failed"
    [ -n "${3:-}" ] && cmp -s "$1.new" "$3" && break
    if [ -n "$prev" ] && cmp -s "$1.new" "$prev"; then
      { [ -z "${2:-}" ] || ! cmp -s "$1.new" "$2"; } && break
    fi
    [ "$SECONDS" -lt "$end" ] || break
    mv "$1.new" "$1.prev"; prev="$1.prev"
    sleep 0.5
  done
  mv "$1.new" "$1"; rm -f "$1.prev"
}
# Clicks once in the middle of the tool bar button whose caption is $1, found in the dump $2.
click_button() {
  local at
  at=$(python3 "$toolbar" "$tools/xwd_read.py" "$2" "$1") || fail "no tool bar button '$1' in the preview: $at"
  # shellcheck disable=SC2086
  x mousemove --sync --window "$preview" $at
  settle
  x click 1
  settle
}

step="writing the sheet"
python3 - "$cwd/hotel.bxq" "$cwd/amounts.txt" <<'PY' || fail "the sheet could not be written"
import sys
from decimal import Decimal, ROUND_HALF_UP
rows, amounts = [], []
def money(value):
    value = value.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    return "{:,.2f}".format(value)
total = Decimal(0)
long_line = "Conference room rental including projector, flip chart and coffee service for the whole day 1 x 450 EUR"
for i in range(1, 91):
    if i == 45:
        rows.append(long_line)
        value = Decimal(450)
    else:
        rows.append("Nights %d x 17.35 EUR" % i)
        value = Decimal(i) * Decimal("17.35")
    total += value
    amounts.append(money(value))
# The total, the price after 10 % discount, 20 % VAT on it and the grand total.
discounted = total - total * Decimal("0.10")
vat = discounted * Decimal("0.20")
amounts += [money(value) for value in (total, discounted, vat, discounted + vat)]
lines = ["1", ".", ",", "10.00", "20.00"] + ["RESERVED"] * 8
for row in rows:
    lines += [row, "=", "", "", ""]
with open(sys.argv[1], "wb") as f:
    f.write("".join(line + " \r\n" for line in lines).encode("ascii"))
    f.write(b"---------EOF------------\r\n")
with open(sys.argv[2], "w") as f:
    f.write("\n".join(amounts) + "\n")
PY

await 'Ebrin Quenors Ampwise V1.0'; main=$found
x windowfocus --sync "$main"
settle

step="Ctrl+O, hotel.bxq, F5"
keys ctrl+o
await 'Open'; dialog=$found
x windowfocus --sync "$dialog"
text "hotel.bxq"; keys Return
await "Ampwise - $cwd/hotel.bxq"
x windowfocus --sync "$main"
keys F5

step="Ctrl+P"
keys ctrl+p
await 'Report Preview'; preview=$found
x windowfocus --sync "$preview"
shoot "$cwd/page1.xwd"

step="one click on Next"
click_button Next "$cwd/page1.xwd"
shoot "$cwd/clicked.xwd" "$cwd/page1.xwd"
step="the same page by Ctrl+Home and one Ctrl+PgDn, then page 3 by Ctrl+End"
keys ctrl+Home ctrl+Next
shoot "$cwd/page2.xwd" "" "$cwd/clicked.xwd"
keys ctrl+End
shoot "$cwd/page3.xwd" "$cwd/page2.xwd"
python3 - "$tools/xwd_read.py" "$cwd/page1.xwd" "$cwd/clicked.xwd" "$cwd/page2.xwd" "$cwd/page3.xwd" <<'PY' ||
import importlib.util, sys
spec = importlib.util.spec_from_file_location("xwd_read", sys.argv[1])
xwd = importlib.util.module_from_spec(spec); spec.loader.exec_module(xwd)
def page(path):
    # The picture below the tool bar: the page and the status bar with "Page n of m".
    image = xwd.read_xwd(open(path, "rb").read())
    return [image.pixel(x, y) for y in range(60, image.height) for x in range(image.width)]
first, clicked, second, third = (page(p) for p in sys.argv[2:])
if clicked == first:
    sys.exit("one click on Next left page 1")
if clicked == third:
    sys.exit("one click on Next showed page 3")
if clicked != second:
    sys.exit("one click on Next does not show what one Ctrl+PgDn shows")
PY
  fail "the click on Next did not show page 2"

step="one click on Save As, the PDF type, hotel"
keys ctrl+Home
shoot "$cwd/toolbar.xwd" "$cwd/page3.xwd"
click_button "Save As" "$cwd/toolbar.xwd"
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
text "hotel"; keys Return
await_file "$cwd/hotel.pdf"
settle
[ "$(count_windows 'Save File')" -eq 0 ] || fail "a second save dialog followed the first"
[ -e "$cwd/hotel.ndr" ] && fail "the preview wrote a snapshot, not the PDF"
x windowfocus --sync "$preview"
keys Escape
settle
rm -f "$cwd"/*.xwd

close_and_check "$main"

step="the exported PDF"
qpdf --check "$cwd/hotel.pdf" >/dev/null || fail "qpdf --check refuses hotel.pdf"
[ "$(qpdf --show-npages "$cwd/hotel.pdf")" = 3 ] || fail "hotel.pdf does not have 3 pages"
pdf=$(pdftotext -layout "$cwd/hotel.pdf" - 2>&1) || fail "pdftotext refuses hotel.pdf"
for want in "Page 1 of 3" "Page 2 of 3" "Page 3 of 3" "Nights 90 x 17.35 EUR" "Conference room rental"; do
  grep -qF "$want" <<<"$pdf" || fail "pdftotext finds no '$want' in: $pdf"
done
# Every amount in one piece: no blank inside it, no digit glued to it.
while read -r amount; do
  grep -qE "(^|[^0-9.,])${amount//./\\.}($|[^0-9.,])" <<<"$pdf" || fail "pdftotext finds no whole '$amount' in: $pdf"
done <"$cwd/amounts.txt"
# The wrapped lines of the text, joined: only its first line has the mark and the result beside it.
joined=$(tr -s ' \n' '  ' <<<"$pdf")
for want in "coffee" "service for the whole day 1 x 450 EUR"; do
  grep -qF "$want" <<<"$joined" || fail "pdftotext finds no '$want' of the long line in: $pdf"
done
echo "one click on Next showed page 2, one click on Save As wrote hotel.pdf with one dialog: as expected"
