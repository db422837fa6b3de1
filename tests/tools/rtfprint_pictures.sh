#!/usr/bin/env bash
# Pictures of every kind RTF carries print: rtfprint prints one document per kind (PNG, Windows and
# enhanced metafile, the other platform's picture; made by picture_rtf.py), poppler draws each PDF,
# and the picture's four quadrants must show their colours where the picture stands. The PNG must
# reach the PDF as a lossless image, not a JPEG. A PNG with transparency over a blue paragraph
# shading must reach the PDF with a soft mask: poppler and MuPDF show the blue through its transparent
# half and a blend of red and blue in its half-transparent half, and qpdf finds the file sound. With SOFFICE=1 in the environment LibreOffice
# prints the same documents and must show the same colours (a check of the fixtures themselves).
#   rtfprint_pictures.sh RTFPRINT
set -uo pipefail
rtfprint=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "rtfprint_pictures: $*" >&2; exit 1; }
. "$here/require-tools.sh"
require_tools pdftoppm pdfimages mutool qpdf
work=$(mktemp -d "${TMPDIR:-/tmp}/rtfprint-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/picture_rtf.py" "$work" || fail "cannot write the documents"

# Whether the picture's four quadrants show their colours on page 1 of a PDF drawn at 72 pixels per
# inch, by poppler (or, with a second argument "mupdf", by MuPDF). The picture of alpha.rtf has its own
# colours: blue on the left, red half over blue on the right.
quadrants() {
  if [ "${2:-}" = mupdf ]; then
    mutool draw -q -r 72 -o "$work/page.ppm" "$1" 1 2>/dev/null || return 1
  else
    pdftoppm -r 72 -singlefile "$1" "$work/page" || return 1
  fi
  python3 - "$work/page.ppm" "$(basename "$1")" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
at += 1
width = int(fields[1])
want = {(90, 90): (255, 0, 0), (126, 90): (0, 0, 255), (90, 126): (0, 160, 0), (126, 126): (255, 255, 0)}
if sys.argv[2] == "alpha.pdf":
    want = {(90, 90): (0, 0, 255), (126, 90): (128, 0, 127), (90, 126): (0, 0, 255), (126, 126): (128, 0, 127)}
bad = []
for (x, y), colour in want.items():
    got = tuple(data[at + 3 * (y * width + x) + c] for c in range(3))
    if any(abs(a - b) > 48 for a, b in zip(got, colour)):
        bad.append("(%d, %d) is %s, not %s" % (x, y, got, colour))
print("; ".join(bad))
sys.exit(1 if bad else 0)
EOF
}

kinds="png wmf emf pict alpha"
failed=0
for kind in $kinds; do
  QT_QPA_PLATFORM=offscreen timeout 120 "$rtfprint" "$work/$kind.rtf" "$work/$kind.pdf" 2> "$work/$kind.err" ||
    { echo "$kind: rtfprint failed: $(head -5 "$work/$kind.err")"; failed=1; continue; }
  grep -q Sanitizer "$work/$kind.err" && { echo "$kind: sanitizer report"; head -20 "$work/$kind.err"; failed=1; }
  out=$(quadrants "$work/$kind.pdf") || { echo "$kind: $out"; failed=1; continue; }
  echo "$kind: printed"
done
# The transparent picture, by a second reader and through qpdf.
out=$(quadrants "$work/alpha.pdf" mupdf) || { echo "alpha (MuPDF): $out"; failed=1; }
qpdf --check "$work/alpha.pdf" > "$work/qpdf.txt" 2>&1 || { echo "alpha: qpdf: $(head -5 "$work/qpdf.txt")"; failed=1; }
# pdfimages -list: "page num type width height color comp bpc enc ..."; the PNG is one 8 x 8 image
# that is not a JPEG.
png_images=$(pdfimages -list "$work/png.pdf" | tail -n +3)
echo "$png_images" | awk '$4 == 8 && $5 == 8 && $9 != "jpeg" { found = 1 } END { exit !found }' ||
  { echo "png: not a lossless 8 x 8 image: $png_images"; failed=1; }
alpha_images=$(pdfimages -list "$work/alpha.pdf" | tail -n +3)
echo "$alpha_images" | awk '$3 == "smask" && $4 == 8 && $5 == 8 { found = 1 } END { exit !found }' ||
  { echo "alpha: no 8 x 8 soft mask: $alpha_images"; failed=1; }

if [ "${SOFFICE:-}" = 1 ]; then
  mkdir -p "$work/lo"
  "$here/office-convert.sh" soffice pdf "$work/lo" "$work"/*.rtf || fail "LibreOffice cannot print the documents"
  for kind in $kinds; do
    out=$(quadrants "$work/lo/$kind.pdf") || { echo "$kind (LibreOffice): $out"; failed=1; }
  done
fi
[ $failed = 0 ] || exit 1
echo "rtfprint_pictures: passed"
