#!/usr/bin/env python3
"""Writes small RTF documents that each hold one picture of a kind, built here byte by byte:

    picture_rtf.py FOLDER

png.rtf    an 8 x 8 PNG of four colour quadrants (lossless: it must stay so in a PDF)
wmf.rtf    a Windows metafile (\\wmetafile8) drawing the quadrants with a stretched DIB, a
           rectangle, a polygon and an ellipse
emf.rtf    an enhanced metafile (\\emfblip) drawing the same with EMR_STRETCHDIBITS, a rectangle,
           a 16-bit polygon and an ellipse
pict.rtf   a picture of the other platform (\\macpict) holding the quadrants as a DirectBitsRect
           with packed rows
alpha.rtf  an 8 x 8 PNG with transparency in a paragraph shaded blue: the left half fully
           transparent black (the blue must show through), the right half red at half opacity (it
           must blend with the blue)

Every picture is one inch square at the page's top-left margin (one inch): top-left red,
top-right blue, bottom-left green, bottom-right yellow.
"""
import struct
import sys
import zlib
from pathlib import Path

RED, BLUE, GREEN, YELLOW = (255, 0, 0), (0, 0, 255), (0, 160, 0), (255, 255, 0)


def quadrant(x, y, size):
    half = size // 2
    if y < half:
        return RED if x < half else BLUE
    return GREEN if x < half else YELLOW


def chunk(kind, data):
    """A PNG chunk."""
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(size, colour_type, rows):
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def png(size=8):
    rows = b"".join(b"\0" + bytes(c for x in range(size) for c in quadrant(x, y, size)) for y in range(size))
    return png_file(size, 2, rows)


def rgba_png(size=8):
    """The left half transparent black, the right half red with alpha 128."""
    pixel = lambda x: bytes((0, 0, 0, 0)) if x < size // 2 else bytes((255, 0, 0, 128))
    rows = b"".join(b"\0" + b"".join(pixel(x) for x in range(size)) for y in range(size))
    return png_file(size, 6, rows)


def dib(colour, size=2):
    """A bottom-up 24-bit DIB of one colour: info header and pixels."""
    row = bytes((colour[2], colour[1], colour[0])) * size
    row += b"\0" * (-len(row) % 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(row) * size, 0, 0, 0, 0)
    return header, row * size


def colorref(c):
    return c[0] | c[1] << 8 | c[2] << 16


def wmf(extras=False):
    """With `extras`, also a font, text, a clip and saved contexts (for the fuzz corpus)."""
    records = []

    def rec(function, words=b""):
        records.append(struct.pack("<IH", (6 + len(words)) // 2, function) + words)

    rec(0x020B, struct.pack("<hh", 0, 0))  # SETWINDOWORG (y, x)
    rec(0x020C, struct.pack("<hh", 100, 100))  # SETWINDOWEXT (y, x)
    rec(0x02FC, struct.pack("<HIH", 0, colorref(BLUE), 0))  # CREATEBRUSHINDIRECT: object 0
    rec(0x02FA, struct.pack("<HhhI", 5, 0, 0, 0))  # CREATEPENINDIRECT PS_NULL: object 1
    rec(0x012D, struct.pack("<H", 0))  # SELECTOBJECT brush
    rec(0x012D, struct.pack("<H", 1))  # SELECTOBJECT pen
    rec(0x041B, struct.pack("<hhhh", 50, 100, 0, 50))  # RECTANGLE (bottom, right, top, left)
    rec(0x01F0, struct.pack("<H", 0))  # DELETEOBJECT brush
    rec(0x02FC, struct.pack("<HIH", 0, colorref(GREEN), 0))  # CREATEBRUSHINDIRECT: object 0 again
    rec(0x012D, struct.pack("<H", 0))
    rec(0x0324, struct.pack("<h8h", 4, 0, 50, 50, 50, 50, 100, 0, 100))  # POLYGON
    rec(0x01F0, struct.pack("<H", 0))
    rec(0x02FC, struct.pack("<HIH", 0, colorref(YELLOW), 0))
    rec(0x012D, struct.pack("<H", 0))
    rec(0x0418, struct.pack("<hhhh", 100, 100, 50, 50))  # ELLIPSE (bottom, right, top, left)
    info, bits = dib(RED)
    # DIBSTRETCHBLT: rop, src height, width, y, x, dest height, width, y, x, then the DIB.
    rec(0x0B41, struct.pack("<I8h", 0x00CC0020, 2, 2, 0, 0, 50, 50, 0, 0) + info + bits)
    if extras:
        rec(0x001E)  # SAVEDC
        rec(0x0416, struct.pack("<hhhh", 100, 100, 0, 0))  # INTERSECTCLIPRECT
        face = b"Arial".ljust(32, b"\0")
        rec(0x02FB, struct.pack("<hhhhhBBBBBBBB", -20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face)
        rec(0x012D, struct.pack("<H", 2))
        rec(0x0209, struct.pack("<I", 0))  # SETTEXTCOLOR
        rec(0x0521, struct.pack("<H", 2) + b"Hi" + struct.pack("<hh", 90, 60))  # TEXTOUT
        rec(0x0A32, struct.pack("<hhHH", 95, 60, 3, 4) + struct.pack("<hhhh", 60, 80, 100, 100) + b"abc\0" +
            struct.pack("<hhh", 5, 5, 5))  # EXTTEXTOUT, clipped, with advances
        rec(0x0817, struct.pack("<8h", 0, 100, 50, 100, 100, 100, 50, 50))  # ARC
        rec(0x0127, struct.pack("<h", -1))  # RESTOREDC
    rec(0x0000)  # EOF
    body = b"".join(records)
    largest = max(len(r) // 2 for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, 2, largest, 0)
    return header + body


def emf(extras=False):
    """With `extras`, also a font, text, a path of curves and a world transform (for the fuzz corpus)."""
    records = []

    def rec(kind, data=b""):
        data += b"\0" * (-len(data) % 4)
        records.append(struct.pack("<II", kind, 8 + len(data)) + data)

    rec(39, struct.pack("<IIII", 1, 0, colorref(BLUE), 0))  # CREATEBRUSHINDIRECT ihBrush 1
    rec(37, struct.pack("<I", 1))  # SELECTOBJECT
    rec(37, struct.pack("<I", 0x80000008))  # SELECTOBJECT NULL_PEN
    rec(43, struct.pack("<iiii", 50, 0, 100, 50))  # RECTANGLE
    rec(39, struct.pack("<IIII", 2, 0, colorref(GREEN), 0))
    rec(37, struct.pack("<I", 2))
    rec(86, struct.pack("<iiiiI8h", 0, 50, 50, 100, 4, 0, 50, 50, 50, 50, 100, 0, 100))  # POLYGON16
    rec(39, struct.pack("<IIII", 3, 0, colorref(YELLOW), 0))
    rec(37, struct.pack("<I", 3))
    rec(42, struct.pack("<iiii", 50, 50, 100, 100))  # ELLIPSE
    info, bits = dib(RED)
    # STRETCHDIBITS: bounds, xDest, yDest, xSrc, ySrc, cxSrc, cySrc, offBmi, cbBmi, offBits, cbBits,
    # usage, rop, cxDest, cyDest.
    fixed = struct.pack("<iiii6iIIIIIIii", 0, 0, 50, 50, 0, 0, 0, 0, 2, 2, 80, len(info), 80 + len(info), len(bits),
                        0, 0x00CC0020, 50, 50)
    rec(81, fixed + info + bits)
    if extras:
        rec(33)  # SAVEDC
        rec(35, struct.pack("<6f", 0.5, 0.2, -0.2, 0.5, 10, 10))  # SETWORLDTRANSFORM
        face = "Arial".encode("utf-16-le").ljust(64, b"\0")
        rec(82, struct.pack("<I5iBBBBBBBB", 4, -20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + face)
        rec(37, struct.pack("<I", 4))
        text = "Hi\u00e9".encode("utf-16-le")
        rec(84, struct.pack("<iiiiIff", 0, 0, 100, 100, 1, 1, 1) +
            struct.pack("<iiIIIiiiiI", 20, 80, 3, 76, 0, 0, 0, 0, 0, 0) + text)  # EXTTEXTOUTW
        rec(59)  # BEGINPATH
        rec(27, struct.pack("<ii", 0, 0))  # MOVETOEX
        rec(88, struct.pack("<iiiiI6h", 0, 0, 100, 100, 3, 30, 0, 60, 100, 100, 100))  # POLYBEZIERTO16
        rec(61)  # CLOSEFIGURE
        rec(60)  # ENDPATH
        rec(63, struct.pack("<iiii", 0, 0, 100, 100))  # STROKEANDFILLPATH
        rec(47, struct.pack("<8i", 0, 0, 100, 100, 100, 50, 50, 0))  # PIE
        rec(34, struct.pack("<i", -1))  # RESTOREDC
    rec(14, struct.pack("<III", 0, 16, 20))  # EOF
    body = b"".join(records)
    # Reference device: 1000 x 1000 pixels on 254 x 254 mm; the frame is one inch (2540), 100 pixels.
    header_fields = struct.pack("<iiii", 0, 0, 99, 99) + struct.pack("<iiii", 0, 0, 2540, 2540)
    header_fields += struct.pack("<IIIIHHIIIii", 0x464D4520, 0x10000, 88 + len(body), len(records) + 1, 4, 0, 0, 0,
                                 0, 1000, 1000) + struct.pack("<ii", 254, 254)
    header = struct.pack("<II", 1, 8 + len(header_fields)) + header_fields
    return header + body


def packbits(data):
    """PackBits with literal runs only, as the format allows."""
    out = b""
    for i in range(0, len(data), 128):
        part = data[i:i + 128]
        out += bytes([len(part) - 1]) + part
    return out


def pict(size=8):
    def be(fmt, *values):
        return struct.pack(">" + fmt, *values)

    ops = be("H", 0x0011) + be("H", 0x02FF)  # version 2
    ops += be("H", 0x0C00) + be("hhIIhhhhI", -2, 0, 72 << 16, 72 << 16, 0, 0, size, size, 0)  # extended header
    ops += be("H", 0x001E)  # DefHilite
    ops += be("H", 0x0001) + be("Hhhhh", 10, 0, 0, size, size)  # Clip region
    rowbytes = size * 4
    pixmap = be("H", 0x8000 | rowbytes) + be("hhhh", 0, 0, size, size)
    pixmap += be("hhIIIhhhhIII", 0, 4, 0, 72 << 16, 72 << 16, 16, 32, 3, 8, 0, 0, 0)
    ops += be("H", 0x009A) + be("I", 0xFF) + pixmap
    ops += be("hhhh", 0, 0, size, size) + be("hhhh", 0, 0, size, size) + be("h", 0)  # src, dst, mode
    for y in range(size):
        planes = b"".join(bytes(quadrant(x, y, size)[c] for x in range(size)) for c in range(3))
        packed = packbits(planes)
        ops += (be("H", len(packed)) if rowbytes > 250 else bytes([len(packed)])) + packed
    if len(ops) % 2:
        ops += b"\0"
    ops += be("H", 0x00FF)
    body = be("hhhh", 0, 0, size, size) + ops
    return be("H", (2 + len(body)) & 0xFFFF) + body


def rtf(kind, data, picw, pich, shading=""):
    """`shading`: paragraph properties for the picture's paragraph; with it colour 1 is blue."""
    hexdata = data.hex()
    lines = "\n".join(hexdata[i:i + 128] for i in range(0, len(hexdata), 128))
    colours = "{\\colortbl;\\red0\\green0\\blue255;}" if shading else ""
    return ("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + colours +
            "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\\pard\\plain%s\\f0\\fs20 "
            "{\\pict%s\\picw%d\\pich%d\\picwgoal1440\\pichgoal1440\n%s}\\par}\n" % (shading, kind, picw, pich, lines))


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "png.rtf").write_text(rtf("\\pngblip", png(), 8, 8))
    (folder / "wmf.rtf").write_text(rtf("\\wmetafile8", wmf(), 2540, 2540))
    (folder / "emf.rtf").write_text(rtf("\\emfblip", emf(), 2540, 2540))
    (folder / "pict.rtf").write_text(rtf("\\macpict", pict(), 8, 8))
    (folder / "alpha.rtf").write_text(rtf("\\pngblip", rgba_png(), 8, 8, "\\cbpat1"))


if __name__ == "__main__":
    main()
