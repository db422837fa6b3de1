#!/usr/bin/env bash
# Session of xvfb-run.sh: a sheet is typed, calculated and saved; Ctrl+P shows it in the report
# preview; the preview's own Ctrl+P shows the output options, whose OK prints to the default printer
# of the private spooler of scripts/test (AMPWISE_TEST_CUPSD names its folder; the program reaches it
# through CUPS_SERVER). Its PDF printer writes the job into the spooler's out/ folder, where
# pdftotext must find the sheet's lines and amounts whole on one US Letter page.
set -u
. "$(dirname "$0")/../tools/require-tools.sh"
require_tools pdftotext pdfinfo
spooler=${AMPWISE_TEST_CUPSD:-}
if [ -z "$spooler" ] || [ ! -S "$spooler/cups.sock" ]; then
  if [ -n "${CI:-}" ]; then
    echo "no private spooler (AMPWISE_TEST_CUPSD); scripts/test starts one with scripts/private-cupsd"
    exit 1
  fi
  echo "skipped: needs the private spooler of scripts/test (AMPWISE_TEST_CUPSD)"
  exit 77
fi
export CUPS_SERVER="$spooler/cups.sock"
. "$(dirname "$0")/xvfb-session.sh"
spooler_logs() { for f in "$spooler"/log/*; do echo "== $f"; tail -n 40 "$f"; done; }

await 'Ebrin Quenors Ampwise V1.0'; main=$found
x windowfocus --sync "$main"
settle

step="typing the sheet"
# A line without a mark, which tells this job apart from any other the printer wrote.
marker="Paper check $$"
text "$marker"; keys Return Down
line="7 Nights x 13.25 EUR"
text "$line"; keys Tab; text "="; keys Return Down shift+Tab
text "2 x 1,250.50"; keys Tab; text "="; keys Return Down shift+Tab
keys Tab; text "Sum"; keys Return
keys ctrl+Tab
text "20"; keys Tab; text "19"; keys Tab
keys F5

step="Ctrl+S, paper, Return"
keys ctrl+s
await 'Save As'; dialog=$found
x windowfocus --sync "$dialog"
text "paper"; keys Return
await "Ampwise - $cwd/paper.bxq"

step="Ctrl+P"
x windowfocus --sync "$main"
keys ctrl+p
await 'Report Preview'; preview=$found
settle

step="Ctrl+P in the preview, OK in the output options"
x windowfocus --sync "$preview"
keys ctrl+p
await 'Output Options'; options=$found
x windowfocus --sync "$options"
keys Return
timeout 5 xdotool search --onlyvisible --name '^Output Options$' >/dev/null 2>&1 &&
  fail "the output options stayed open"

step="the printer's PDF"
pdf=""
end_=$((SECONDS + wait_limit)); while [ "$SECONDS" -lt "$end_" ]; do
  for f in "$spooler"/out/*.pdf; do
    [ -f "$f" ] || continue
    if pdftotext "$f" - 2>/dev/null | grep -qF "$marker"; then pdf=$f; break 2; fi
  done
  sleep 0.25
done
[ -n "$pdf" ] || { spooler_logs; fail "the spooler's printer wrote no PDF with '$marker'"; }
printed=$(pdftotext "$pdf" - 2>&1)
for want in "$marker" "$line" "2 x 1,250.50" "Sum" "paper.bxq" "92.75" "2,501.00" "2,593.75" "20.00" \
  "2,075.00" "19.00" "394.25" "2,469.25" "Page 1 of 1"; do
  grep -qF "$want" <<<"$printed" || fail "pdftotext finds no '$want' in the printed page: $printed"
done
info=$(pdfinfo "$pdf" 2>&1)
grep -q '^Pages: *1$' <<<"$info" || fail "the printed job is not one page: $info"
grep -q '^Page size: *612 x 792 pts' <<<"$info" || fail "the printed page is not US Letter: $info"
rm -f "$pdf"

x windowfocus --sync "$preview"
keys Escape
settle
close_and_check "$main"
echo "printed through the spooler's PDF printer: the sheet and its amounts are on the page"
