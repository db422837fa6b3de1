#!/usr/bin/env bash
# A table and a picture LibreOffice wrote, shown by the rich-text component in a real window: the
# flat ODT fixture (a 3 x 3 table with "A1" to "C3" and a PNG, left half red, right half blue) is
# converted to RTF by LibreOffice; the test binary's --xvfb-pictures mode loads that RTF on a
# virtual X server, takes a dump of the screen with xwd and saves the document again. Every cell's
# text must be inked on screen and the picture drawn in its rectangle; LibreOffice must read the
# saved RTF as the same 3 x 3 table and the same PNG bytes. Exit 77 (skipped) when a tool is
# missing, unless CI is set: there that is a failure.
set -u
binary=$1
here=$(dirname "$0")
tools="$here/../../tools"
fixture="$here/../../data/richtext/table_and_picture.fodt"

. "$tools/require-tools.sh"
require_tools xvfb-run xwd soffice python3 timeout

. "$here/xvfb-session.sh"
xvfb_session 840 1024x768x24 "$0" "$binary"

timeout 330 bash "$tools/office-convert.sh" soffice rtf "$work/lo" "$fixture"
status=$?
[ $status = 77 ] && exit 77
[ $status = 0 ] || { echo "LibreOffice did not write RTF of the fixture"; exit 1; }

timeout 300 "$binary" --xvfb-pictures "$work/lo/table_and_picture.rtf" "$work" >"$work/run.log" 2>&1
check $? "the component loads, shows and saves the document"
! grep -Eq "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work/run.log"
check $? "no sanitizer report"

python3 - "$tools/xwd_read.py" "$work/shot.xwd" "$work/boxes.txt" <<'PY'
import importlib.util
import sys

spec = importlib.util.spec_from_file_location("xwd_read", sys.argv[1])
xwd = importlib.util.module_from_spec(spec)
spec.loader.exec_module(xwd)
image = xwd.read_xwd(open(sys.argv[2], "rb").read())
cells, pictures = [], []
for line in open(sys.argv[3]):
    f = line.split()
    if f[0] == "cell":
        cells.append((f[1], [int(v) for v in f[2:6]]))
    elif f[0] == "picture":
        pictures.append([int(v) for v in f[1:5]])
failed = []


def pixels(box, inset):
    left, top, right, bottom = box
    for y in range(max(top + inset, 0), min(bottom - inset, image.height)):
        for x in range(max(left + inset, 0), min(right - inset, image.width)):
            yield x, y, image.pixel(x, y)


names = [c[0] for c in cells]
want = [c + r for r in "123" for c in "ABC"]
if names != want:
    failed.append("cells %s, expected %s" % (names, want))
# Dark pixels a few pixels in from the cell's borders: its text.
for name, box in cells:
    dark = sum(1 for _, _, (r, g, b) in pixels(box, 4) if (r + g + b) / 3 < 100)
    print("cell %s at %s: %d dark pixels" % (name, box, dark))
    if dark < 15:
        failed.append("cell %s shows no text" % name)
if len(pictures) != 1:
    failed.append("%d pictures, expected 1" % len(pictures))
for box in pictures:
    left, top, right, bottom = box
    middle = (left + right) // 2
    red = sum(1 for _, _, (r, g, b) in pixels((left, top, middle, bottom), 2) if r > 150 and g < 100 and b < 100)
    blue = sum(1 for _, _, (r, g, b) in pixels((middle, top, right, bottom), 2) if b > 150 and r < 100)
    area = max((middle - left - 4) * (bottom - top - 4), 1)
    print("picture at %s: %d red pixels left, %d blue right, of %d" % (box, red, blue, area))
    if right - left < 20 or bottom - top < 20 or red < area * 0.8 or blue < area * 0.8:
        failed.append("the picture is not drawn in its rectangle")
    # The fixture's frame is 3 cm x 2 cm.
    elif abs((right - left) / (bottom - top) - 1.5) > 0.08:
        failed.append("the picture is not shown at its 3:2 size")
for f in failed:
    print("FAILED: " + f)
sys.exit(1 if failed else 0)
PY
check $? "every cell's text and the picture are on screen"

timeout 330 bash "$tools/office-convert.sh" soffice fodt "$work/back" "$work/saved.rtf"
check $? "LibreOffice reads the saved RTF"
python3 - "$work/back/saved.fodt" "$fixture" <<'PY'
import base64
import sys
import xml.etree.ElementTree as ET

NS = {"office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
      "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"}
saved = ET.parse(sys.argv[1]).getroot()
original = ET.parse(sys.argv[2]).getroot()
failed = []
tables = saved.findall(".//table:table", NS)
rows = []
for table in tables:
    for row in table.iter("{%s}table-row" % NS["table"]):
        rows.append(["".join(c.itertext()).strip() for c in row.findall("table:table-cell", NS)])
want = [[c + r for c in "ABC"] for r in "123"]
print("tables: %d, rows: %s" % (len(tables), rows))
if len(tables) != 1 or rows != want:
    failed.append("the table is not the 3 x 3 table A1 to C3")


def images(root):
    return [base64.b64decode("".join(d.itertext())) for d in root.iterfind(".//draw:image/office:binary-data", NS)]


png = images(original)[0]
found = images(saved)
print("images: %s" % [len(i) for i in found])
if found != [png]:
    failed.append("the saved document does not hold the fixture's PNG (once, with the same bytes)")
for f in failed:
    print("FAILED: " + f)
sys.exit(1 if failed else 0)
PY
check $? "LibreOffice reads the 3 x 3 table and the same PNG from the saved RTF"

if [ $failures != 0 ]; then
  cat "$work/run.log"
  exit 1
fi
exit 0
