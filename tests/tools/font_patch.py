#!/usr/bin/env python3
"""Copies a TrueType font file with its OS/2 fsType replaced and, optionally, a word of its names
replaced by another of the same length (so the copy is a family of its own beside the original).

usage: font_patch.py IN OUT [--fstype N] [--rename OLD=NEW]
"""
import struct
import sys


def tables(data):
    count = struct.unpack_from(">H", data, 4)[0]
    out = {}
    for i in range(count):
        tag, _checksum, offset, length = struct.unpack_from(">4sIII", data, 12 + 16 * i)
        out[tag.decode("latin-1")] = (offset, length)
    return out


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, target = argv[1], argv[2]
    fstype = None
    rename = None
    args = argv[3:]
    while args:
        if args[0] == "--fstype" and len(args) > 1:
            fstype = int(args[1], 0)
            args = args[2:]
        elif args[0] == "--rename" and len(args) > 1:
            old, new = args[1].split("=", 1)
            if len(old) != len(new):
                print("font_patch: the names must have the same length", file=sys.stderr)
                return 2
            rename = (old, new)
            args = args[2:]
        else:
            print(__doc__, file=sys.stderr)
            return 2
    with open(source, "rb") as f:
        data = bytearray(f.read())
    found = tables(data)
    if fstype is not None:
        if "OS/2" not in found:
            print("font_patch: no OS/2 table", file=sys.stderr)
            return 1
        struct.pack_into(">H", data, found["OS/2"][0] + 8, fstype)
    if rename is not None:
        offset, length = found["name"]
        block = bytes(data[offset:offset + length])
        old, new = rename
        for encoding in ("latin-1", "utf-16-be"):
            block = block.replace(old.encode(encoding), new.encode(encoding))
        data[offset:offset + length] = block
    with open(target, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
