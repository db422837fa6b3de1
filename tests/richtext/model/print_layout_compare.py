#!/usr/bin/env python3
"""Compares where our print and LibreOffice's print of the same RTF file put their words.

    print_layout_compare.py CHECKS OURS LIBREOFFICE

OURS and LIBREOFFICE are word_boxes.py's records of the two PDFs. CHECKS lists, one a line, what
must agree (lines starting with "#" are comments):
    words                 both prints show the same words in the same order (all pages)
    lines                 both prints show the same lines, compared without blanks and with every
                          run of three or more leader marks (. - = _ middle dot) as one run, so
                          that where a reader splits words does not count
    x WORD [TOLERANCE]    the left edge of WORD lies at the same place in both (inches, 0.06 by
                          default); WORD#N is its N-th occurrence (from 1)
    right WORD [TOL.]     the same for the right edge
    y WORD [TOLERANCE]    the same for the top edge
    span FIRST LAST [TOL.] the distance from FIRST's left edge to LAST's right edge is the same in
                          both (where the two place the text area differently)
    page WORD             WORD lies on the same page in both
    absent TEXT           no word of either print holds TEXT
    present TEXT          a word of both prints holds TEXT
Exits 1 and says what differs when a check fails, 2 for a usage error.
"""
import re
import sys


def read(path):
    words = []
    with open(path, encoding="utf-8") as f:
        for record in f:
            parts = record.rstrip("\n").split("\t")
            if parts[0] == "W" and len(parts) >= 8:
                words.append({"page": int(parts[1]), "line": int(parts[2]), "left": float(parts[3]), "top": float(parts[4]),
                              "right": float(parts[5]), "bottom": float(parts[6]), "text": parts[7]})
    return words


def find(words, spec):
    text, _, nth = spec.partition("#")
    n = int(nth) if nth else 1
    hits = [w for w in words if w["text"] == text]
    return hits[n - 1] if len(hits) >= n else None


def lines(words):
    """The text of each line (page, line number), without blanks, leader runs shortened."""
    result = {}
    for w in words:
        key = (w["page"], w["line"])
        result[key] = result.get(key, "") + w["text"]
    return [re.sub(r"([.\-=_\u00b7])\1{2,}", r"\1\1\1", text) for _, text in sorted(result.items())]


def describe(words):
    return " ".join("%s@%.2f,%.2f" % (w["text"], w["left"], w["top"]) for w in words)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    ours, lo = read(argv[2]), read(argv[3])
    failures = []
    with open(argv[1], encoding="utf-8") as f:
        checks = [line.split(None, 1) if line.startswith(("absent", "present")) else line.split()
                  for line in f if not line.startswith("#")]
    for check in checks:
        if not check:
            continue
        kind = check[0]
        if kind == "words":
            a, b = [w["text"] for w in ours], [w["text"] for w in lo]
            if a != b:
                failures.append("the words differ:\n  ours: %s\n  LibreOffice: %s" % (" ".join(a), " ".join(b)))
        elif kind == "lines":
            a, b = lines(ours), lines(lo)
            if a != b:
                failures.append("the lines differ:\n  ours: %s\n  LibreOffice: %s" % (" | ".join(a), " | ".join(b)))
        elif kind in ("x", "right", "y", "page"):
            a, b = find(ours, check[1]), find(lo, check[1])
            if a is None or b is None:
                failures.append("%s is missing from %s" % (check[1], "our print" if a is None else "LibreOffice's"))
                continue
            if kind == "page":
                if a["page"] != b["page"]:
                    failures.append("%s on page %d, LibreOffice's on %d" % (check[1], a["page"], b["page"]))
                continue
            key = {"x": "left", "right": "right", "y": "top"}[kind]
            tolerance = float(check[2]) if len(check) > 2 else 0.06
            if a["page"] != b["page"] or abs(a[key] - b[key]) > tolerance:
                failures.append("%s of %s: ours %.3f in (page %d), LibreOffice's %.3f in (page %d)" %
                                (key, check[1], a[key], a["page"], b[key], b["page"]))
        elif kind == "span":
            spans = []
            for words in (ours, lo):
                a, b = find(words, check[1]), find(words, check[2])
                spans.append(None if a is None or b is None else b["right"] - a["left"])
            tolerance = float(check[3]) if len(check) > 3 else 0.06
            if None in spans or abs(spans[0] - spans[1]) > tolerance:
                failures.append("from %s to %s: ours %s in, LibreOffice's %s in" % (check[1], check[2], spans[0], spans[1]))
        elif kind in ("absent", "present"):
            text = check[1].strip()
            for who, words in (("our print", ours), ("LibreOffice's", lo)):
                found = any(text in w["text"] for w in words)
                if found != (kind == "present"):
                    failures.append("%s %s \"%s\"" % (who, "shows" if found else "lacks", text))
        else:
            sys.stderr.write("print_layout_compare: unknown check %s\n" % kind)
            return 2
    if failures:
        print("print_layout_compare: %s" % argv[1])
        for failure in failures:
            print("  " + failure)
        print("  ours: " + describe(ours))
        print("  LibreOffice: " + describe(lo))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
