#!/usr/bin/env python3
"""Independent decoder and checker of page snapshot streams (".ndr", version 2018).

Written from the format description alone; shares no code with the program. It lists every header
and record (one line each, floats as their bit patterns) and checks the stream's structure:

  - file header code 90 and version 2018; the page count equals the number of page headers;
  - page links form one chain both ways (first previous 0, last next 0, numbers 1..n) and every
    page ends with record 82 right before the next header or the end of the stream;
  - every record code is one this version writes, and its operands end inside the stream;
  - graphic references point at the size field of an earlier, complete graphic record;
  - variable references and reserved links point at a value record of the same variable;
  - no value is longer than 128 bytes (strings cannot exceed 16383 by construction of the length).

Usage:
  ndr_decode.py FILE...                 print the listing of each stream, exit 1 on a fault
  ndr_decode.py --run TESTBINARY [--filter PATTERN] [--min N]
      runs the test binary with AMPWISE_NDR_DUMP_DIR set, then checks every stream it wrote and
      compares the listing with the one the test printed beside it (<name>.lst).
"""

import os
import struct
import sys

from byte_reader import Fault, Reader as ByteReader
from dump_compare import compare_dumps

# Operands after the code byte: b byte, h int16, i int32, f float, s string, p point (2 floats),
# r rectangle (4 floats), g graphic, v variable value, n int32 count + bytes, l polygon, m brush bitmap.
LAYOUTS = {
    1: "pppp", 2: "grri", 3: "pppp", 5: "gp", 6: "r", 7: "pp", 8: "r", 9: "pii", 10: "r",
    11: "p", 12: "p", 13: "pppp", 14: "l", 15: "l", 16: "gpff", 17: "gpp", 18: "pp", 19: "pp",
    20: "ppff", 21: "gr", 22: "rps", 23: "fsf", 24: "fsf", 25: "fsf", 26: "b", 27: "i", 28: "f",
    29: "f", 30: "s", 31: "n", 33: "fsff", 34: "b", 35: "b", 36: "nspp", 37: "sv",
    41: "i", 42: "b", 43: "m", 51: "s", 52: "i", 53: "b", 54: "ff", 55: "b", 56: "b", 57: "b",
    58: "b", 59: "b", 60: "b", 61: "h", 62: "b", 63: "b", 71: "i", 72: "b", 73: "b", 74: "f",
    82: "", 83: "fff", 84: "", 85: "", 86: "", 87: "b", 88: "s",
}


class Reader(ByteReader):
    def int32(self):
        return self.i32()

    def float_bits(self):
        return struct.unpack("<I", self.take(4))[0]

    def string(self):
        n = self.byte()
        if n >= 192:
            n = (n - 192) * 256 + self.byte()
        if n > 16383:
            raise Fault("string longer than 16383 bytes")
        return self.take(n)


class Decoder:
    def __init__(self, data):
        self.data = data
        self.r = Reader(data)
        self.lines = []
        self.size_fields = set()   # offsets of size fields of full graphic records
        self.graphic_refs = []     # (record offset, referenced offset)
        self.value_records = {}    # offset of a value or reserved record -> variable name (upper)
        self.var_refs = []         # (record offset, name, kind, target)
        self.headers = []          # (offset, previous, next, number)
        self.ends = []             # offsets of records 82

    def tok_float(self):
        return "f:%08X" % self.r.float_bits()

    def graphic(self, record_offset):
        kind = self.r.byte()
        value_offset = self.r.pos
        value = self.r.int32()
        if kind >= 128:
            if kind - 128 not in (1, 2, 3, 4):
                raise Fault("graphic reference of unknown kind %d at %d" % (kind, record_offset))
            self.graphic_refs.append((record_offset, value))
        else:
            if kind not in (1, 2, 3, 4):
                raise Fault("graphic of unknown kind %d at %d" % (kind, record_offset))
            if value < 0:
                raise Fault("graphic of negative size at %d" % record_offset)
            self.r.take(value)
            self.size_fields.add(value_offset)
        return "g:%d:%d" % (kind, value)

    def operands(self, layout, record_offset, name_holder):
        tokens = []
        for op in layout:
            if op == "b":
                tokens.append(str(self.r.byte()))
            elif op == "h":
                tokens.append(str(self.r.int16()))
            elif op == "i":
                tokens.append(str(self.r.int32()))
            elif op == "f":
                tokens.append(self.tok_float())
            elif op == "s":
                text = self.r.string()
                name_holder.append(text)
                tokens.append("s:%d:%s" % (len(text), text.hex().upper()))
            elif op == "p":
                tokens += [self.tok_float(), self.tok_float()]
            elif op == "r":
                tokens += [self.tok_float() for _ in range(4)]
            elif op == "g":
                tokens.append(self.graphic(record_offset))
            elif op == "v":
                tokens.append(self.value(record_offset, name_holder[-1]))
            elif op == "n":
                count = self.r.int32()
                if count < 0:
                    raise Fault("negative byte count at %d" % record_offset)
                self.r.take(count)
                tokens.append("n:%d" % count)
            elif op == "l":
                highest = self.r.int16()
                if highest < 0:
                    raise Fault("polygon without points at %d" % record_offset)
                tokens.append("l:%d" % highest)
                for _ in range(highest + 1):
                    tokens += [self.tok_float(), self.tok_float()]
            elif op == "m":
                flag = self.r.byte()
                tokens.append("m:%d" % flag)
                if flag not in (0, 1):
                    raise Fault("brush bitmap flag %d at %d" % (flag, record_offset))
                if flag:
                    tokens.append(self.graphic(record_offset))
        return tokens

    def value(self, record_offset, name):
        start = self.r.pos
        capacity = self.r.byte()
        length = self.r.byte()
        body = self.r.take(capacity)
        key = name.upper()
        if length in (254, 255):
            if capacity < 4:
                raise Fault("variable record too small for its offset at %d" % record_offset)
            link = struct.unpack("<i", body[:4])[0]
            if length == 255:
                if capacity != 128:
                    raise Fault("reserved record of capacity %d at %d" % (capacity, record_offset))
                if any(body[4:]):
                    raise Fault("reserved record not zero-filled at %d" % record_offset)
                self.value_records[start] = key
                if link != 0:
                    self.var_refs.append((record_offset, key, "link", link))
            else:
                if capacity != 4:
                    raise Fault("reference record of capacity %d at %d" % (capacity, record_offset))
                self.var_refs.append((record_offset, key, "reference", abs(link)))
            return "v:%d:%d:%d" % (capacity, length, link)
        if length > 128 or capacity > 128:
            raise Fault("variable value over 128 bytes at %d" % record_offset)
        if length > capacity:
            raise Fault("variable value longer than its capacity at %d" % record_offset)
        self.value_records[start] = key
        return "v:%d:%d:%s" % (capacity, length, body[:length].hex().upper())

    def decode(self):
        r = self.r
        if r.byte() != 90:
            raise Fault("not a snapshot stream of this version (header code)")
        version = r.int16()
        if version != 2018:
            raise Fault("version %d, expected 2018" % version)
        title = r.string()
        count = r.int32()
        tokens = [str(version), "s:%d:%s" % (len(title), title.hex().upper()), str(count)]
        tokens += [str(r.int32()), str(r.int32())]
        tokens += [self.tok_float() for _ in range(6)]
        tokens += [str(r.byte()), str(r.int16()), str(r.byte()), str(r.byte())]
        tokens += [str(r.int16()) for _ in range(4)]
        output = r.string()
        tokens.append("s:%d:%s" % (len(output), output.hex().upper()))
        self.lines.append("0 90 " + " ".join(tokens))

        in_page = False
        while r.pos < len(self.data):
            offset = r.pos
            code = r.byte()
            if code == 80:
                if in_page:
                    raise Fault("page header at %d before the previous page's end record" % offset)
                prev, nxt, number = r.int32(), r.int32(), r.int32()
                width, height = self.tok_float(), self.tok_float()
                self.headers.append((offset, prev, nxt, number))
                self.lines.append("%d 80 %d %d %d %s %s" % (offset, prev, nxt, number, width, height))
                in_page = True
                continue
            if code not in LAYOUTS:
                raise Fault("invalid record code %d at %d" % (code, offset))
            if not in_page:
                raise Fault("record %d at %d outside a page" % (code, offset))
            names = []
            tokens = self.operands(LAYOUTS[code], offset, names)
            self.lines.append(" ".join([str(offset), str(code)] + tokens))
            if code == 82:
                self.ends.append(offset)
                in_page = False
        if in_page:
            raise Fault("the last page has no end record")
        self.check(count)
        return "\n".join(self.lines) + "\n"

    def check(self, count):
        if count != len(self.headers):
            raise Fault("page count %d, but %d page headers" % (count, len(self.headers)))
        offsets = [h[0] for h in self.headers]
        for i, (offset, prev, nxt, number) in enumerate(self.headers):
            if number != i + 1:
                raise Fault("page header at %d has number %d, expected %d" % (offset, number, i + 1))
            if prev != (offsets[i - 1] if i > 0 else 0):
                raise Fault("page header at %d links back to %d" % (offset, prev))
            if nxt != (offsets[i + 1] if i + 1 < len(offsets) else 0):
                raise Fault("page header at %d links forward to %d" % (offset, nxt))
        # Walk the chain both ways as a reader does.
        if offsets:
            seen, at = [], offsets[0]
            while at:
                if at not in offsets or at in seen:
                    raise Fault("forward chain broken at %d" % at)
                seen.append(at)
                at = self.headers[offsets.index(at)][2]
            if seen != offsets:
                raise Fault("forward chain does not visit every page")
            seen, at = [], offsets[-1]
            while at:
                if at not in offsets or at in seen:
                    raise Fault("backward chain broken at %d" % at)
                seen.append(at)
                at = self.headers[offsets.index(at)][1]
            if seen != offsets[::-1]:
                raise Fault("backward chain does not visit every page")
        for record_offset, target in self.graphic_refs:
            if target not in self.size_fields or target >= record_offset:
                raise Fault("graphic reference at %d to %d is not an earlier size field" % (record_offset, target))
        for record_offset, name, kind, target in self.var_refs:
            if self.value_records.get(target) != name:
                raise Fault("variable %s at %d: %s %d is not a value record of it" % (name, record_offset, kind, target))


def decode_file(path):
    with open(path, "rb") as f:
        return Decoder(f.read()).decode()


def mutations(data):
    """Damaged copies of a valid stream that the checks must refuse: (description, bytes)."""
    title_length = data[3] if data[3] < 192 else (data[3] - 192) * 256 + data[4]
    count_at = 3 + (1 if data[3] < 192 else 2) + title_length
    decoder = Decoder(data)
    decoder.decode()
    first = decoder.headers[0][0]
    count = struct.unpack("<i", data[count_at:count_at + 4])[0]
    yield "page count", data[:count_at] + struct.pack("<i", count + 1) + data[count_at + 4:]
    yield "next link", data[:first + 5] + struct.pack("<i", first) + data[first + 9:]
    yield "previous link", data[:first + 1] + struct.pack("<i", 7) + data[first + 5:]
    yield "truncated", data[:-1]
    yield "trailing byte", data + b"\x00"
    yield "unknown code", data[:-1] + b"\x51" + data[-1:]


def check_mutations(path):
    with open(path, "rb") as f:
        data = f.read()
    missed = 0
    for description, damaged in mutations(data):
        try:
            Decoder(damaged).decode()
        except Fault:
            continue
        print("%s: damaged copy not refused (%s)" % (os.path.basename(path), description))
        missed += 1
    return missed


def run_tests(binary, pattern, minimum):
    # The checks themselves must catch damage: the first stream is also damaged on purpose.
    def damaged_copies(folder, names):
        return check_mutations(os.path.join(folder, names[0]))
    return compare_dumps(binary, pattern, minimum, "AMPWISE_NDR_DUMP_DIR", ".ndr", "streams",
                         decode_file, Fault, extra_check=damaged_copies)


def main(argv):
    if len(argv) >= 2 and argv[1] == "--run":
        binary = argv[2]
        pattern, minimum = "*", 1
        rest = argv[3:]
        while rest:
            if rest[0] == "--filter":
                pattern, rest = rest[1], rest[2:]
            elif rest[0] == "--min":
                minimum, rest = int(rest[1]), rest[2:]
            else:
                print("unknown argument " + rest[0])
                return 2
        return run_tests(binary, pattern, minimum)
    status = 0
    for path in argv[1:]:
        try:
            sys.stdout.write(decode_file(path))
        except Fault as fault:
            print("%s: %s" % (path, fault))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
