"""The bounds-checked little-endian byte reader the decoders share; standard library only."""

import struct


class Fault(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def at_end(self):
        return self.pos >= len(self.data)

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Fault("stream ends inside a field at offset %d" % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def byte(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def int16(self):
        return struct.unpack("<h", self.take(2))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def varint(self):
        # Big-endian, the length in the leading bits: 0xxxxxxx, 10xxxxxx, 110xxxxx, 111xxxxx.
        first = self.byte()
        if first < 0x80:
            return first
        if first < 0xC0:
            value, more = first & 0x3F, 1
        elif first < 0xE0:
            value, more = first & 0x1F, 2
        else:
            value, more = first & 0x1F, 3
        for _ in range(more):
            value = value * 256 + self.byte()
        return value
