#!/usr/bin/env bash
# Our print and LibreOffice's print of the same small RTF files (tests/data/richtext/layout):
#   print_layout_check.sh RTFPRINT
# rtfprint and LibreOffice print every NAME.rtf to PDF; word_boxes.py reads the words and their
# boxes from both, and print_layout_compare.py runs the checks of NAME.checks on them.
# Exits 77 when soffice or pdftotext is missing and CI is unset (skipped); fails in CI without them.
set -uo pipefail
rtfprint=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
tools=$root/tests/tools
data=$root/tests/data/richtext/layout
fail() { echo "print_layout_check: $*" >&2; exit 1; }
. "$tools/require-tools.sh"
require_tools soffice pdftotext
work=$(mktemp -d "${TMPDIR:-/tmp}/print-layout.XXXXXX")
trap 'rm -rf "$work"' EXIT

fixtures=("$data"/*.rtf)
[ ${#fixtures[@]} -ge 1 ] && [ -f "${fixtures[0]}" ] || fail "no fixtures in $data"
"$tools/office-convert.sh" soffice pdf "$work/lo" "${fixtures[@]}" || fail "LibreOffice cannot print the fixtures"
failed=0
for rtf in "${fixtures[@]}"; do
  name=$(basename "$rtf" .rtf)
  QT_QPA_PLATFORM=offscreen timeout 120 "$rtfprint" "$rtf" "$work/$name.pdf" 2>"$work/$name.err" ||
    fail "rtfprint cannot print $name.rtf: $(cat "$work/$name.err")"
  python3 "$tools/word_boxes.py" pdf "$work/$name.pdf" >"$work/$name.ours" || fail "cannot read our print of $name"
  python3 "$tools/word_boxes.py" pdf "$work/lo/$name.pdf" >"$work/$name.lo" || fail "cannot read LibreOffice's print of $name"
  python3 "$here/print_layout_compare.py" "$data/$name.checks" "$work/$name.ours" "$work/$name.lo" || failed=1
done
[ $failed = 0 ] || fail "our print and LibreOffice's differ"
echo "print_layout_check: ${#fixtures[@]} files print as LibreOffice prints them"
