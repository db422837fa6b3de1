#!/usr/bin/env python3
"""Reads an X window dump (the XWD files of xwd, and of Xvfb's -fbdir framebuffer).

Usage: xwd_read.py FILE [X Y ...]
Prints "WIDTH HEIGHT", then one line "RRGGBB" (hex) per point asked for. Exit 1 with a message on a
file that is no readable dump or a point outside the image.

As a module: read_xwd(data) gives an XwdImage with width, height and pixel(x, y) -> (r, g, b).
"""
import struct
import sys

HEADER_FIELDS = 25
ZPIXMAP = 2
COLOR_ENTRY_SIZE = 12


class XwdError(Exception):
    pass


class XwdImage:
    def __init__(self, data):
        if len(data) < HEADER_FIELDS * 4:
            raise XwdError("too short for an XWD header")
        header = struct.unpack(">%dI" % HEADER_FIELDS, data[:HEADER_FIELDS * 4])
        (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit,
         _bit_order, _pad, bits_per_pixel, bytes_per_line, visual_class, red_mask, green_mask,
         blue_mask, _bits_per_rgb, _colormap_entries, ncolors) = header[:20]
        if version != 7:
            raise XwdError("XWD version %d, expected 7" % version)
        if pixmap_format != ZPIXMAP:
            raise XwdError("pixmap format %d, only ZPixmap (2) is read" % pixmap_format)
        if bits_per_pixel not in (8, 16, 24, 32):
            raise XwdError("%d bits per pixel are not read" % bits_per_pixel)
        if bytes_per_line < width * bits_per_pixel // 8:
            raise XwdError("%d bytes per line cannot hold %d pixels" % (bytes_per_line, width))
        colors_at = header_size
        pixels_at = colors_at + ncolors * COLOR_ENTRY_SIZE
        if header_size < HEADER_FIELDS * 4 or len(data) < pixels_at + bytes_per_line * height:
            raise XwdError("the file is shorter than its header says")
        self.width = width
        self.height = height
        self._data = data
        self._pixels_at = pixels_at
        self._bytes_per_line = bytes_per_line
        self._bytes_per_pixel = bits_per_pixel // 8
        self._little = byte_order == 0
        self._masks = (red_mask, green_mask, blue_mask)
        # Static and pseudo colour visuals (classes 0 to 3) index a colour map.
        self._colormap = None
        if visual_class < 4:
            self._colormap = {}
            for i in range(ncolors):
                entry = data[colors_at + i * COLOR_ENTRY_SIZE:colors_at + (i + 1) * COLOR_ENTRY_SIZE]
                pixel, r, g, b = struct.unpack(">IHHH", entry[:10])
                self._colormap[pixel] = (r >> 8, g >> 8, b >> 8)

    def _value(self, x, y):
        at = self._pixels_at + y * self._bytes_per_line + x * self._bytes_per_pixel
        raw = self._data[at:at + self._bytes_per_pixel]
        return int.from_bytes(raw, "little" if self._little else "big")

    @staticmethod
    def _channel(value, mask):
        if mask == 0:
            return 0
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift
        return ((value & mask) >> shift) * 255 // top

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise XwdError("point (%d, %d) is outside the %dx%d image" % (x, y, self.width, self.height))
        value = self._value(x, y)
        if self._colormap is not None:
            return self._colormap.get(value, (0, 0, 0))
        return tuple(self._channel(value, mask) for mask in self._masks)


def read_xwd(data):
    return XwdImage(data)


def main(argv):
    if len(argv) < 2 or len(argv) % 2 != 0:
        sys.stderr.write(__doc__)
        return 2
    try:
        with open(argv[1], "rb") as f:
            image = read_xwd(f.read())
        print("%d %d" % (image.width, image.height))
        for i in range(2, len(argv), 2):
            r, g, b = image.pixel(int(argv[i]), int(argv[i + 1]))
            print("%02X%02X%02X" % (r, g, b))
    except (OSError, XwdError, ValueError) as error:
        sys.stderr.write("xwd_read: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
