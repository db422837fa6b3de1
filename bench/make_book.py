#!/usr/bin/env python3
"""Writes the plain-text book of the PDF benchmark: 10,437 lines of words from a fixed seed (about
611,000 characters), or TIMES copies of it one after another.

usage: make_book.py OUT [TIMES]
"""
import random
import sys

LINES = 10437
WORDS = ("the of and to in is was that for on with as by at from his her they which this be or "
         "had not are but were all their one there when would been has more who into will what "
         "report sheet ledger balance column quarter total amount invoice account ground river "
         "morning evening letter window harbour mountain summer winter garden station number "
         "figure margin chapter measure question answer northern southern western eastern").split()


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    times = int(argv[2]) if len(argv) > 2 else 1
    rng = random.Random(20261212)
    lines = []
    for _ in range(LINES):
        words = []
        length = 0
        target = rng.randint(42, 69)
        while length < target:
            word = rng.choice(WORDS)
            words.append(word)
            length += len(word) + 1
        lines.append(" ".join(words).capitalize())
    with open(argv[1], "w", encoding="ascii", newline="\n") as f:
        for _ in range(times):
            f.write("\n".join(lines))
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
