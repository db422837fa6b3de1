#!/usr/bin/env python3
"""Writes a minimal TrueType symbol font: a (3,0) cmap mapping U+F020 (space) and U+F041 (a
triangle), OS/2 code page bit 31 only. Used by the font service tests as tests/data/fonts/SymbolTest.ttf."""
import struct
import sys

UPEM = 1000


def simple_glyph(points):
    """One closed contour of on-curve points, coordinates as 16-bit deltas."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    data = struct.pack('>hhhhh', 1, min(xs), min(ys), max(xs), max(ys))
    data += struct.pack('>H', len(points) - 1)  # end point of the contour
    data += struct.pack('>H', 0)  # no instructions
    data += bytes([0x01] * len(points))  # on curve, 16-bit x and y
    px = py = 0
    dx = b''
    dy = b''
    for x, y in points:
        dx += struct.pack('>h', x - px)
        dy += struct.pack('>h', y - py)
        px, py = x, y
    data += dx + dy
    if len(data) % 4:
        data += b'\0' * (4 - len(data) % 4)
    return data


def checksum(data):
    data += b'\0' * ((4 - len(data) % 4) % 4)
    return sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xFFFFFFFF


def name_table(family):
    records = [(1, family), (2, 'Regular'), (4, family), (6, family.replace(' ', ''))]
    strings = b''
    entries = b''
    for name_id, text in records:
        raw = text.encode('utf-16-be')
        entries += struct.pack('>HHHHHH', 3, 1, 0x409, name_id, len(raw), len(strings))
        strings += raw
    header = struct.pack('>HHH', 0, len(records), 6 + 12 * len(records))
    return header + entries + strings


def cmap_table():
    # Format 4, segments F020-F020 -> 1, F041-F041 -> 2, FFFF end.
    segments = [(0xF020, 0xF020, 1), (0xF041, 0xF041, 2), (0xFFFF, 0xFFFF, 0)]
    seg_count = len(segments)
    ends = b''.join(struct.pack('>H', e) for s, e, g in segments)
    starts = b''.join(struct.pack('>H', s) for s, e, g in segments)
    deltas = b''.join(struct.pack('>H', ((g - s) & 0xFFFF) if g else 1) for s, e, g in segments)
    ranges = b''.join(struct.pack('>H', 0) for _ in segments)
    body = ends + struct.pack('>H', 0) + starts + deltas + ranges
    sub = struct.pack('>HHHHHHH', 4, 14 + len(body), 0, seg_count * 2, 4, 1, seg_count * 2 - 4) + body
    return struct.pack('>HH', 0, 1) + struct.pack('>HHI', 3, 0, 12) + sub


def build(family):
    glyphs = [
        simple_glyph([(50, 0), (50, 700), (450, 700), (450, 0)]),  # .notdef: a box
        b'',  # space
        simple_glyph([(50, 0), (350, 700), (650, 0)]),  # the triangle of U+F041
    ]
    advances = [(500, 50), (250, 0), (700, 50)]
    glyf = b''.join(glyphs)
    offsets = [0]
    for g in glyphs:
        offsets.append(offsets[-1] + len(g))
    loca = b''.join(struct.pack('>H', o // 2) for o in offsets)
    head = struct.pack('>IIIIHHqqhhhhHHhhh', 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UPEM, 0, 0,
                       0, 0, 650, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack('>IhhhHhhhhhhhhhhhH', 0x00010000, 800, -200, 0, 700, 0, 0, 650, 1, 0, 0, 0, 0, 0, 0, 0,
                       len(advances))
    maxp = struct.pack('>IHHHHHHHHHHHHHH', 0x00010000, len(glyphs), 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b''.join(struct.pack('>Hh', a, l) for a, l in advances)
    os2 = struct.pack('>HhHHH', 1, 500, 400, 5, 0)
    os2 += struct.pack('>10h', 650, 700, 0, 140, 650, 700, 0, 480, 50, 250)
    os2 += struct.pack('>h', 0) + bytes([5, 0, 0, 0, 0, 0, 0, 0, 0, 0])
    os2 += struct.pack('>IIII', 0, 0, 0, 0) + b'AMPW'
    os2 += struct.pack('>HHH', 0x40, 0xF020, 0xF041)
    os2 += struct.pack('>hhhHH', 800, -200, 0, 800, 200)
    os2 += struct.pack('>II', 0x80000000, 0)
    post = struct.pack('>IihhIIIII', 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {
        b'OS/2': os2, b'cmap': cmap_table(), b'glyf': glyf, b'head': head, b'hhea': hhea,
        b'hmtx': hmtx, b'loca': loca, b'maxp': maxp, b'name': name_table(family), b'post': post,
    }
    tags = sorted(tables)
    count = len(tags)
    search = 1
    selector = 0
    while search * 2 <= count:
        search *= 2
        selector += 1
    font = struct.pack('>IHHHH', 0x00010000, count, search * 16, selector, count * 16 - search * 16)
    offset = 12 + 16 * count
    directory = b''
    body = b''
    for tag in tags:
        data = tables[tag]
        directory += struct.pack('>4sIII', tag, checksum(data), offset + len(body), len(data))
        body += data + b'\0' * ((4 - len(data) % 4) % 4)
    font += directory + body
    adjustment = (0xB1B0AFBA - checksum(font)) & 0xFFFFFFFF
    head_at = 12 + 16 * count + sum(len(tables[t]) + (4 - len(tables[t]) % 4) % 4 for t in tags[:tags.index(b'head')])
    font = font[:head_at + 8] + struct.pack('>I', adjustment) + font[head_at + 12:]
    return font


if __name__ == '__main__':
    # make_symbol_font.py OUT [FAMILY]; the tests use SymbolTest.ttf ("Ampwise Symbol Test") and
    # LongNameTest.ttf ("Ampwise Symbol Test With A Very Long Family Name").
    out = sys.argv[1] if len(sys.argv) > 1 else 'SymbolTest.ttf'
    family = sys.argv[2] if len(sys.argv) > 2 else 'Ampwise Symbol Test'
    with open(out, 'wb') as f:
        f.write(build(family))
