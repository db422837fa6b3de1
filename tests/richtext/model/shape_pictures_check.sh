#!/usr/bin/env bash
# Pictures in shapes as LibreOffice writes them, through our reader, writer and printer:
#   shape_pictures_check.sh TEST-BINARY RTFPRINT
# LibreOffice writes tests/data/richtext/shape_pictures.fodt (five pictures: as character, to
# character and to paragraph in SHAPE fields, two frames as bare shapes) as RTF; rtfprint prints
# that RTF with all five pictures; the test binary reads it and writes it again, and LibreOffice
# prints our RTF with all five pictures too. The Mac document the test binary writes reads in
# LibreOffice with its words (Mac Roman and Mac Japanese text).
# Exits 77 when soffice or pdfimages is missing and CI is unset (skipped); fails in CI without them.
set -uo pipefail
binary=$1
rtfprint=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
tools=$root/tests/tools
fail() { echo "shape_pictures_check: $*" >&2; exit 1; }
. "$tools/require-tools.sh"
require_tools soffice pdfimages
work=$(mktemp -d "${TMPDIR:-/tmp}/shape-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
export AMPWISE_RTF_CHECK_DIR=$work

# The number of pictures a PDF holds.
pictures() { pdfimages -list "$1" | tail -n +3 | grep -c image; }

"$tools/office-convert.sh" soffice rtf "$work" "$root/tests/data/richtext/shape_pictures.fodt" ||
  fail "LibreOffice cannot write the RTF"
# The forms the check is about: pictures in SHAPE fields and in bare shapes' "pib" property.
[ "$(grep -o 'fldinst SHAPE' "$work/shape_pictures.rtf" | wc -l)" -ge 3 ] ||
  fail "LibreOffice's RTF holds no SHAPE fields"
[ "$(grep -o '{\\sn pib}' "$work/shape_pictures.rtf" | wc -l)" = 5 ] || fail "LibreOffice's RTF holds no pib pictures"

QT_QPA_PLATFORM=offscreen timeout 120 "$rtfprint" "$work/shape_pictures.rtf" "$work/printed.pdf" ||
  fail "rtfprint cannot print LibreOffice's RTF"
[ "$(pictures "$work/printed.pdf")" = 5 ] || fail "our print holds $(pictures "$work/printed.pdf") pictures, not 5"

"$binary" --gtest_filter='RtfShapesLibreOffice.*:ForeignRtf.FontsAsTheTableDefinesThem' ||
  fail "the test binary's side failed"
mkdir -p "$work/lo"
cp "$work/shape_pictures_ours.rtf" "$work/lo/ours.rtf"
"$tools/office-convert.sh" soffice pdf "$work/lo" "$work/lo/ours.rtf" || fail "LibreOffice cannot print our RTF"
[ "$(pictures "$work/lo/ours.pdf")" = 5 ] ||
  fail "LibreOffice's print of our RTF holds $(pictures "$work/lo/ours.pdf") pictures, not 5"

"$tools/office-convert.sh" soffice "txt:Text (encoded):UTF8" "$work/lo" "$work/mac_charsets_ours.rtf" ||
  fail "LibreOffice cannot read our RTF of the Mac document"
for want in "Äpfel, café, don’t" "日語" "“q”"; do
  grep -q -F -- "$want" "$work/lo/mac_charsets_ours.txt" ||
    fail "LibreOffice's text of our RTF of the Mac document lacks \"$want\": $(cat "$work/lo/mac_charsets_ours.txt")"
done
echo "shape_pictures_check: passed"
