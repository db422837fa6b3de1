#!/usr/bin/env python3
"""Independent decoder of compiled script module streams (".RVC" files and "Module" properties).

Written from the format description alone; shares no code with the program. It lists every field
of a module (one line each, in the order of the stream) and fails on a stream that ends inside a
field, an unknown type form, identifier kind or member kind, or bytes left after the fixups.

Usage:
  rvc_decode.py FILE...                 print the listing of each stream, exit 1 on a fault
  rvc_decode.py --run TESTBINARY [--filter PATTERN] [--min N]
      runs the test binary with AMPWISE_RVC_DUMP_DIR set, then decodes every stream it wrote and
      compares the listing with the one the test wrote beside it (<name>.lst).
"""

import os
import sys

from byte_reader import Fault, Reader as ByteReader
from dump_compare import compare_dumps


class Reader(ByteReader):
    def string(self):
        return self.take(self.varint()).decode("latin-1")

    def ref(self):
        module = self.varint()
        number = self.varint()
        return "%d:%d" % (module, number)


def hexstr(data):
    return data.hex() if data else "-"


def members(r, out):
    count = r.varint()
    out.append("  members %d" % count)
    for _ in range(count):
        name = r.string()
        kind = r.byte()
        if kind > 3:
            raise Fault("member kind %d" % kind)
        line = "  member %s kind %d ref %s" % (name, kind, r.ref())
        if kind >= 1:
            line += " byte %d" % r.byte()
        if kind == 2:
            line += " byte2 %d" % r.byte()
        if kind == 3:
            a = r.varint()
            b = r.varint()
            line += " values %d %d" % (a, b)
        out.append(line)


def decode(data):
    r = Reader(data)
    out = []
    out.append("name " + r.string())
    out.append("format %d" % r.byte())
    h1 = r.u16()
    h2 = r.u16()
    out.append("header %d %d" % (h1, h2))
    out.append("created " + hexstr(r.take(8)))
    count = r.varint()
    out.append("imports %d" % count)
    for _ in range(count):
        out.append("import [%s]" % r.string())
    count = r.varint()
    out.append("types %d" % count)
    for number in range(1, count + 1):
        form = r.byte()
        size = r.i32()
        kind = r.byte()
        out.append("type %d form %d size %d kind %d" % (number, form, size, kind))
        if form == 0:
            a = r.i32()
            b = r.i32()
            out.append("  values %d %d" % (a, b))
        elif form == 1:
            out.append("  value %d" % r.byte())
        elif form == 2:
            dims = r.varint()
            out.append("  dims %d" % dims)
            for _ in range(dims):
                low = r.varint()
                high = r.varint()
                out.append("  dim %d %d ref %s" % (low, high, r.ref()))
            out.append("  element ref " + r.ref())
        elif form == 3:
            members(r, out)
        elif form == 4:
            params = r.varint()
            out.append("  params %d" % params)
            for _ in range(params):
                name = r.string()
                mode = r.byte()
                ref = r.ref()
                a = r.varint()
                b = r.varint()
                out.append("  param %s mode %d ref %s values %d %d" % (name, mode, ref, a, b))
            out.append("  result ref " + r.ref())
        elif form == 5:
            members(r, out)
            out.append("  parent ref " + r.ref())
            out.append("  native " + r.string())
            out.append("  instance %d" % r.varint())
        else:
            raise Fault("type form %d" % form)
    count = r.varint()
    out.append("ids %d" % count)
    for _ in range(count):
        kind = r.byte()
        if kind > 5:
            raise Fault("identifier kind %d" % kind)
        line = "id %d %s ref %s" % (kind, r.string(), r.ref())
        if kind == 0:
            offset = r.varint()
            line += " offset %d mode %d" % (offset, r.byte())
        elif kind == 2:
            line += " data " + hexstr(r.take(r.varint()))
        elif kind in (3, 4):
            entry = r.varint()
            line += " entry %d code2 %d" % (entry, r.varint())
        elif kind == 5:
            line += " op %d" % r.byte()
        out.append(line)
    out.append("data %d" % r.varint())
    out.append("code " + hexstr(r.take(r.varint())))
    out.append("stack %d" % r.varint())
    out.append("entry %d" % r.varint())
    v3 = r.varint()
    v4 = r.varint()
    out.append("values %d %d" % (v3, v4))
    count = r.varint()
    out.append("fixups %d" % count)
    for _ in range(count):
        name = r.string()
        out.append("fixup %s %d" % (name, r.varint()))
    if r.pos != len(data):
        raise Fault("%d bytes after the fixups" % (len(data) - r.pos))
    return "\n".join(out) + "\n"


def decode_file(path):
    with open(path, "rb") as f:
        return decode(f.read())


def run_tests(binary, pattern, minimum):
    return compare_dumps(binary, pattern, minimum, "AMPWISE_RVC_DUMP_DIR", ".rvc", "streams",
                         decode_file, Fault, encoding="latin-1")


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
