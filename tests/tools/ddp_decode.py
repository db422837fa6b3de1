#!/usr/bin/env python3
"""Independent decoder of report project files (".ddp"), LZW blocks included.

Written from the format description alone; shares no code with the program. It lists the header,
the module list, the current report name, the manager's record and every item entry with the
component records inside its block (one line per record, property entry and child count), and
fails on a wrong magic, a non-zero header byte, a stream that ends inside a field, an unknown
block method or property tag, a bad LZW code or bytes left over in a block.

A custom property entry (name, length, data) cannot be told from a published one by its bytes:
the decoder treats the names "Module", "Params" and "Strings", and those given with --custom, as custom.

Usage:
  ddp_decode.py [--custom NAME,...] FILE...   print the listing of each file, exit 1 on a fault
  ddp_decode.py --run TESTBINARY [--filter PATTERN] [--min N] [--custom NAME,...]
      runs the test binary with AMPWISE_DDP_DUMP_DIR set, then decodes every project file it
      wrote and compares the listing with the one the test wrote beside it (<name>.lst).
"""

import math
import os
import struct
import sys

from byte_reader import Fault, Reader as ByteReader
from dump_compare import compare_dumps

MAGIC = b"DDP\x1a"
CUSTOM = {"Module", "Params", "Strings"}


def lzw_decode(data):
    """Codes of 9 to 13 bits, most significant bit first; 256 clears, 257 ends."""
    bitpos, total = 0, len(data) * 8
    out = bytearray()
    width = 9
    table = None
    prev = None

    def reset():
        return [bytes([i]) for i in range(256)] + [b"", b""]

    table = reset()
    first_after_clear = True
    while bitpos + width <= total:
        code = 0
        for _ in range(width):
            code = (code << 1) | ((data[bitpos >> 3] >> (7 - (bitpos & 7))) & 1)
            bitpos += 1
        if code == 256:
            table = reset()
            width = 9
            first_after_clear = True
            continue
        if code == 257:
            break
        if first_after_clear:
            if code >= len(table) or code >= 256:
                raise Fault("invalid LZW code %d after a clear code" % code)
            out += table[code]
            prev = code
            first_after_clear = False
            continue
        if code < len(table) and code != 256 and code != 257:
            entry = table[code]
        elif code == len(table):
            entry = table[prev] + table[prev][:1]
        else:
            raise Fault("invalid LZW code %d (last defined %d)" % (code, len(table) - 1))
        out += entry
        table.append(table[prev] + entry[:1])
        if len(table) - 1 == (1 << width) - 1:
            if width == 13:
                raise Fault("LZW dictionary full without a clear code")
            width += 1
        prev = code
    return bytes(out)


class Reader(ByteReader):
    def string(self):
        return self.take(self.varint())

    def block(self):
        """Returns (method, stored length, reader over the decoded payload)."""
        method = self.byte()
        length = struct.unpack("<I", self.take(4))[0]
        payload = self.take(length)
        if method == 0:
            return method, length, Reader(payload)
        if method == 2:
            return method, length, Reader(lzw_decode(payload))
        raise Fault("unknown block method %d" % method)


def q(raw):
    """A quoted text: printable ASCII as it stands, other bytes, quote and backslash as \\xHH."""
    return '"' + "".join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C) else "\\x%02x" % b
                         for b in raw) + '"'


def extended(raw):
    mantissa = int.from_bytes(raw[:8], "little")
    top = raw[8] | (raw[9] << 8)
    sign, exponent = top >> 15, top & 0x7FFF
    if exponent == 0x7FFF:
        text = "special"
    else:
        value = math.ldexp(float(mantissa), max(exponent, 1) - 16383 - 63)
        text = "%.17g" % (-value if sign else value)
    return "%s %s" % (text, raw.hex())


def custom_data(raw):
    # One string of the class library's writer: type 6 with an 8-bit length, 12 with a 32-bit one.
    if len(raw) >= 2 and raw[0] == 6 and len(raw) == 2 + raw[1]:
        return "custom text " + q(raw[2:])
    if len(raw) >= 5 and raw[0] == 12 and len(raw) == 5 + struct.unpack("<I", raw[1:5])[0]:
        return "custom text " + q(raw[5:])
    return "custom %d %s" % (len(raw), raw.hex() if raw else "-")


def entries(r, out, depth):
    pad = "  " * depth
    while True:
        name = r.string()
        if not name:
            return
        label = pad + name.decode("latin-1") + " "
        if name.decode("latin-1") in CUSTOM:
            out.append(label + custom_data(r.take(r.varint())))
            continue
        tag = r.byte()
        if tag == 0:
            out.append(label + "ident " + q(r.string()))
        elif tag == 1:
            out.append(label + "int %d" % r.varint())
        elif tag == 2:
            out.append(label + "int -%d" % r.varint())
        elif tag == 3:
            out.append(label + "int32 %d" % r.i32())
        elif tag == 4:
            out.append(label + "char 0x%02x" % r.byte())
        elif tag == 5:
            out.append(label + "float " + extended(r.take(10)))
        elif tag == 6:
            out.append(label + "text " + q(r.string()))
        elif tag in (7, 9):
            names = []
            while True:
                member = r.string()
                if not member:
                    break
                names.append(q(member))
            out.append(label + ("set" if tag == 7 else "list") + "".join(" " + n for n in names))
        elif tag == 8:
            out.append(label + "object")
            entries(r, out, depth + 1)
        elif tag == 10:
            out.append(label + "collection")
            while True:
                cls = r.string()
                if not cls:
                    break
                out.append(pad + "  item " + q(cls))
                block_byte(r)
                entries(r, out, depth + 2)
        else:
            raise Fault("unknown property tag %d at offset %d" % (tag, r.pos - 1))


def block_byte(r):
    b = r.byte()
    if b != 8:
        raise Fault("property block starts with byte %d at offset %d" % (b, r.pos - 1))


def record(r, out, depth):
    pad = "  " * depth
    b = r.byte()
    if b != 0:
        raise Fault("component record starts with byte %d at offset %d" % (b, r.pos - 1))
    cls, name = r.string(), r.string()
    out.append("%srecord %s %s" % (pad, q(cls), q(name)))
    block_byte(r)
    entries(r, out, depth + 1)
    count = r.varint()
    out.append("%s  children %d" % (pad, count))
    for _ in range(count):
        record(r, out, depth + 1)


def open_block(r, out, depth):
    method, length, inner = r.block()
    out.append("%sblock method %d stored %d decoded %d" % ("  " * depth, method, length, len(inner.data)))
    return inner


def finish(inner, what):
    if not inner.at_end():
        raise Fault("%d bytes left over in the block of %s" % (len(inner.data) - inner.pos, what))


def decode(data):
    r = Reader(data)
    out = []
    if r.take(4) != MAGIC:
        raise Fault("not a project file (wrong magic)")
    version = r.i32()
    out.append("version %d" % version)
    if r.byte() != 0:
        raise Fault("non-zero header byte")
    if version > 40004:
        count = r.varint()
        out.append("modules %d" % count)
        for _ in range(count):
            name = r.string()
            out.append("module " + q(name))
            inner = open_block(r, out, 1)
            out.append("  bytes " + (inner.data.hex() or "-"))
    out.append("current " + q(r.string()))
    record(r, out, 0)
    while not r.at_end():
        kind = r.byte()
        name = r.string()
        line = "item %d %s" % (kind, q(name))
        if kind == 6:
            line += " class " + q(r.string())
        out.append(line)
        inner = open_block(r, out, 1)
        if kind in (2, 3, 6):
            record(inner, out, 2)
        else:
            if version > 30003:
                out.append("    extra " + q(inner.string()))
            pages = []
            for _ in range(inner.varint()):
                b = inner.byte()
                if b != 0:
                    raise Fault("own page entry of report %s starts with byte %d" % (q(name), b))
                pages.append(q(inner.string()))
            out.append("    pages %d%s" % (len(pages), "".join(" " + p for p in pages)))
            loaded = [q(inner.string()) for _ in range(inner.varint())]
            out.append("    loaded %d%s" % (len(loaded), "".join(" " + p for p in loaded)))
            record(inner, out, 2)
            for page in pages:
                page_block = open_block(inner, out, 2)
                record(page_block, out, 3)
                finish(page_block, "page " + page)
        finish(inner, "item " + q(name))
    return "".join(line + "\n" for line in out)


def decode_file(path):
    with open(path, "rb") as f:
        return decode(f.read())


def run_tests(binary, pattern, minimum):
    return compare_dumps(binary, pattern, minimum, "AMPWISE_DDP_DUMP_DIR", ".ddp", "project files",
                         decode_file, Fault, encoding="latin-1")


def main(argv):
    args = argv[1:]
    run, pattern, minimum, paths = None, "*", 1, []
    while args:
        if args[0] == "--run":
            run, args = args[1], args[2:]
        elif args[0] == "--filter":
            pattern, args = args[1], args[2:]
        elif args[0] == "--min":
            minimum, args = int(args[1]), args[2:]
        elif args[0] == "--custom":
            CUSTOM.update(n for n in args[1].split(",") if n)
            args = args[2:]
        else:
            paths.append(args[0])
            args = args[1:]
    if run:
        return run_tests(run, pattern, minimum)
    status = 0
    for path in paths:
        try:
            sys.stdout.write(decode_file(path))
        except Fault as fault:
            print("%s: %s" % (path, fault))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
