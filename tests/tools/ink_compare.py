#!/usr/bin/env python3
"""Compares the ink (grey below 128) of two greyscale pictures of one page (binary PGM, P5).

usage: ink_compare.py shapes A.pgm B.pgm
         every image's ink must have ink within 2 pixels in the other for at least 98 % of it
       ink_compare.py lines A.pgm B.pgm SHIFT...
         the ink forms one band of rows per text line in both; per line, top and bottom agree within
         2 pixels, the width within 3 %, and A's left edge lies SHIFT pixels (one per line, top down)
         left of B's, within 2 pixels

Prints what it measured; exits 1 when a check fails, 2 on bad input.
"""
import sys


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    if fields[0] != b"P5" or int(fields[3]) != 255:
        raise ValueError(path + ": not an 8-bit binary PGM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at:at + width * height]
    if len(pixels) != width * height:
        raise ValueError(path + ": truncated")
    return width, height, pixels


def ink(picture):
    width, height, pixels = picture
    return {(i % width, i // width) for i, v in enumerate(pixels) if v < 128}


def covered(points, other, reach=2):
    if not points:
        return 1.0
    hits = 0
    for x, y in points:
        if any((x + dx, y + dy) in other for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)):
            hits += 1
    return hits / len(points)


def bands(points):
    """Boxes (left, top, right, bottom) of the groups of ink rows separated by empty rows."""
    rows = {}
    for x, y in points:
        left, right = rows.get(y, (x, x))
        rows[y] = (min(left, x), max(right, x))
    boxes = []
    for y in sorted(rows):
        left, right = rows[y]
        if boxes and y <= boxes[-1][3] + 1:
            b = boxes[-1]
            boxes[-1] = (min(b[0], left), b[1], max(b[2], right), y)
        else:
            boxes.append((left, y, right, y))
    return boxes


def main(argv):
    if len(argv) < 4 or argv[1] not in ("shapes", "lines"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        a, b = read_pgm(argv[2]), read_pgm(argv[3])
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 2
    if a[:2] != b[:2]:
        print("sizes differ: %dx%d and %dx%d" % (a[0], a[1], b[0], b[1]), file=sys.stderr)
        return 1
    ink_a, ink_b = ink(a), ink(b)
    if not ink_a or not ink_b:
        print("no ink in one of the pictures", file=sys.stderr)
        return 1
    failed = False
    if argv[1] == "shapes":
        ab, ba = covered(ink_a, ink_b), covered(ink_b, ink_a)
        print("ink %d and %d pixels; covered %.4f and %.4f" % (len(ink_a), len(ink_b), ab, ba))
        failed = ab < 0.98 or ba < 0.98
    else:
        shifts = [float(s) for s in argv[4:]]
        boxes_a, boxes_b = bands(ink_a), bands(ink_b)
        if len(boxes_a) != len(boxes_b) or len(boxes_a) != len(shifts):
            print("lines: %d and %d, expected %d" % (len(boxes_a), len(boxes_b), len(shifts)))
            return 1
        for (la, ta, ra, ba_), (lb, tb, rb, bb), shift in zip(boxes_a, boxes_b, shifts):
            wa, wb = ra - la + 1, rb - lb + 1
            ok = (abs(ta - tb) <= 2 and abs(ba_ - bb) <= 2 and abs(wa - wb) <= 0.03 * wb
                  and abs((lb - la) - shift) <= 2)
            print("line: top %d/%d bottom %d/%d width %d/%d left %d/%d shift %.1f %s"
                  % (ta, tb, ba_, bb, wa, wb, la, lb, shift, "ok" if ok else "FAILED"))
            failed = failed or not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
