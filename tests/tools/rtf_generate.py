#!/usr/bin/env python3
"""Writes a deterministic standard-RTF document for benchmarks.

    rtf_generate.py OUT.rtf [--mb MEGABYTES | --pages PAGES] [--header-footer]

The document is Letter with one-inch margins and holds a font and a colour table, a format change
every few words (bold, italic, underline, font, size, colour), escaped bytes ("\\'e4" and others),
a 3x2 table every 50 paragraphs, bulleted and numbered paragraphs and hyperlink fields. Each body
paragraph starts with "P<number>." so that a reader's text can be checked. --mb stops at the first
paragraph that reaches the size (default 10); --pages writes PAGES times 7 paragraphs, about one
Letter page of 12 point text each. --header-footer adds a header and a footer with the page
number. The same arguments always give the same bytes.
"""
import argparse
import sys

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris "
         "nisi aliquip ex ea commodo consequat duis aute irure in reprehenderit voluptate velit esse "
         "cillum fugiat nulla pariatur excepteur sint occaecat cupidatat non proident").split()
SPECIAL = ("caf\\'e9", "M\\'e4rz", "5\\'80", "\\'bbquoted\\'ab", "Stra\\'dfe", "na\\'efve")
FONTS = ("Arial", "Times New Roman", "Courier New", "Liberation Sans")
FAMILIES = ("fswiss", "froman", "fmodern", "fswiss")
COLOURS = ((0, 0, 0), (192, 0, 0), (0, 112, 192), (0, 128, 0), (112, 48, 160))
PARS_PER_PAGE = 7


class Random:
    """A small linear congruential generator: the same sequence on every Python."""

    def __init__(self, seed):
        self.state = seed

    def __call__(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % n


def header(out, header_footer):
    out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\n{\\fonttbl")
    for i, (name, family) in enumerate(zip(FONTS, FAMILIES)):
        out.append("{\\f%d\\%s\\fcharset0 %s;}" % (i, family, name))
    out.append("}\n{\\colortbl;")
    for r, g, b in COLOURS:
        out.append("\\red%d\\green%d\\blue%d;" % (r, g, b))
    out.append("}\n\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n")
    if header_footer:
        out.append("{\\header \\pard\\qc\\plain\\f0\\fs20 Benchmark document\\par}\n")
        out.append("{\\footer \\pard\\qc\\plain\\f0\\fs20 Page {\\field{\\*\\fldinst PAGE }"
                   "{\\fldrslt 1}}\\par}\n")


def sentence(rnd, words):
    """Words with a format change every two to five words, escaped bytes and now and then a link."""
    parts = []
    left = 0
    for w in range(words):
        if left == 0:
            left = 2 + rnd(4)
            fmt = "\\plain\\f%d\\fs%d\\cf%d" % (rnd(len(FONTS)), 20 + 2 * rnd(4), rnd(len(COLOURS) + 1))
            fmt += ("", "\\b", "\\i", "\\ul", "\\b\\i", "")[rnd(6)]
            parts.append(fmt + " ")
        left -= 1
        roll = rnd(40)
        if roll == 0:
            parts.append(SPECIAL[rnd(len(SPECIAL))])
        elif roll == 1:
            n = rnd(1000)
            parts.append("{\\field{\\*\\fldinst HYPERLINK \"http://example.test/page%d\"}"
                         "{\\fldrslt \\ul\\cf3 link %d}}" % (n, n))
        else:
            parts.append(WORDS[rnd(len(WORDS))])
        parts.append(" " if w + 1 < words else ".")
    return "".join(parts)


def table(out, rnd, number):
    row = "\\trowd\\trgaph108\\trleft0\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx3000" \
          "\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx6000\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx9360\n"
    for r in range(2):
        out.append(row)
        for c in range(3):
            out.append("\\pard\\intbl\\plain\\f0\\fs20 T%d R%dC%d %s\\cell\n" % (number, r + 1, c + 1, WORDS[rnd(len(WORDS))]))
        out.append("\\row\n")
    out.append("\\pard\n")


def paragraph(out, rnd, number):
    kind = rnd(20)
    if kind == 0:
        out.append("{\\pntext\\f0 \\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}"
                   "\\pard\\li720\\fi-360 ")
    elif kind == 1:
        out.append("{\\pntext\\f0 %d.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent360{\\pntxta .}}"
                   "\\pard\\li720\\fi-360 " % (1 + number % 9))
    else:
        out.append("\\pard%s\\sa120 " % ("", "\\qj", "\\qc", "\\li360")[rnd(4)])
    out.append("\\plain\\f0\\fs22 P%d. " % number)
    out.append(sentence(rnd, 40 + rnd(60)))
    out.append("\\par\n")


def generate(size, pages, header_footer):
    rnd = Random(20240613)
    out = []
    header(out, header_footer)
    total = sum(len(s) for s in out)
    number = 0
    tables = 0
    while (pages is None and total < size) or (pages is not None and number < pages * PARS_PER_PAGE):
        number += 1
        before = len(out)
        paragraph(out, rnd, number)
        if number % 50 == 0:
            tables += 1
            table(out, rnd, tables)
        total += sum(len(s) for s in out[before:])
    out.append("}\n")
    return "".join(out).encode("ascii")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--mb", type=float, default=10.0)
    group.add_argument("--pages", type=int)
    parser.add_argument("--header-footer", action="store_true")
    args = parser.parse_args()
    data = generate(int(args.mb * 1024 * 1024), args.pages, args.header_footer)
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
