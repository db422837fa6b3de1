#!/usr/bin/env python3
"""An independent check of RTF as written: balanced braces, "{\\rtf1\\ansi" first, every \\bin count
inside the data, no raw byte below 32 but CR and LF outside \\bin data.

    rtf_lex.py FILE...     exit 0 when every file passes, else 1 with the reasons
"""
import re
import sys


def check(data):
    if not data.startswith(b"{\\rtf1\\ansi"):
        return "does not start with {\\rtf1\\ansi"
    depth = 0
    i = 0
    n = len(data)
    closed = False
    while i < n:
        c = data[i]
        if closed:
            if c not in (13, 10, 0):
                return "bytes after the outermost group at %d" % i
            i += 1
            continue
        if c == 0x5C:  # backslash
            m = re.compile(rb"\\([a-zA-Z]{1,32})(-?\d{1,10})? ?").match(data, i)
            if m:
                if m.group(1) == b"bin":
                    count = int(m.group(2) or b"0")
                    if count < 0 or m.end() + count > n:
                        return "\\bin%d at %d runs past the data" % (count, i)
                    i = m.end() + count
                    continue
                i = m.end()
                continue
            if i + 1 >= n:
                return "backslash at the end"
            if data[i + 1] == 0x27:  # \'hh
                if not re.fullmatch(rb"[0-9a-fA-F]{2}", data[i + 2:i + 4]):
                    return "bad hex escape at %d" % i
                i += 4
                continue
            i += 2
            continue
        if c == 0x7B:
            depth += 1
        elif c == 0x7D:
            depth -= 1
            if depth < 0:
                return "stray } at %d" % i
            if depth == 0:
                closed = True
        elif c < 32 and c not in (13, 10):
            return "raw byte %d at %d" % (c, i)
        i += 1
    if depth != 0:
        return "%d groups left open" % depth
    return None


def main():
    failed = False
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            problem = check(f.read())
        if problem:
            print("%s: %s" % (path, problem))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
