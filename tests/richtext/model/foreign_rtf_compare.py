#!/usr/bin/env python3
"""Compares our text of each foreign RTF fixture with LibreOffice's.

    foreign_rtf_compare.py OURS_DIR LIBREOFFICE_DIR
    foreign_rtf_compare.py --compared FIXTURE_DIR    (prints the fixtures compared, one a line)

OURS_DIR holds NAME.txt as rtftext wrote it (Windows-1252), LIBREOFFICE_DIR NAME.txt as LibreOffice
wrote it (UTF-8). LibreOffice's characters that Windows-1252 lacks become "?", as ours do; runs of
blanks, tabs and line ends count as one blank. Where the two differ by design, the differences are
listed below as LibreOffice's text and what we write in its place; the fixtures named in OURS_ONLY
are not compared at all. Exits 1 and shows both texts when a fixture differs.
"""
import os
import re
import sys

# LibreOffice's text -> ours, per fixture.
KNOWN = {
    # Footnote marks are no part of our plain text.
    "footnote_reference_word": [("claim.1 ", "claim. "), ("too,2 ", "too, ")],
    # Hidden text is no part of our plain text.
    "hidden_text": [(" secret", "")],
    # List numbers and bullets are no part of our plain text.
    "list_table_and_section_numbering": [("1. First", "First"), ("2. Second", "Second"),
                                         ("\u2022 Bullet", "Bullet")],
    # LibreOffice computes FILENAME (the converted file's name) and, without pages, PAGE as 0; we
    # keep the file's result of a field we cannot compute, and a field object (PAGE) leaves no
    # trace in our plain text.
    "field_results": [("in field_results.rtf.", "in plan.doc."), ("Page 0 here", "Page here")],
    # A symbol font's byte: LibreOffice keeps the private-use code, we the byte (a bullet in 1252).
    "unicode_escapes": [("\uf0b7", "\u00b7")],
    # The non-breaking hyphen: 1252 has none, so we keep a hyphen.
    "typography_words": [("\u2011", "-")],
}
# Read differently by design: LibreOffice stops after the first group, refuses a cut file and
# reads text without the RTF header as text.
OURS_ONLY = {"groups_after_the_header", "truncated", "not_rtf"}


def normalise(text):
    return re.sub(r"\s+", " ", text.replace("\ufeff", "")).strip()


def main():
    if sys.argv[1] == "--compared":
        for name in sorted(os.listdir(sys.argv[2])):
            if name.endswith(".rtf") and name[:-4] not in OURS_ONLY:
                print(os.path.join(sys.argv[2], name))
        return 0
    ours_dir, lo_dir = sys.argv[1], sys.argv[2]
    failed = 0
    compared = 0
    for name in sorted(os.listdir(ours_dir)):
        if not name.endswith(".txt"):
            continue
        stem = name[:-4]
        if stem in OURS_ONLY:
            continue
        with open(os.path.join(ours_dir, name), "rb") as f:
            ours = normalise(f.read().decode("cp1252", errors="replace"))
        with open(os.path.join(lo_dir, name), "rb") as f:
            theirs = f.read().decode("utf-8-sig")
        for before, after in KNOWN.get(stem, []):
            if before not in theirs:
                print("%s: LibreOffice's text no longer holds %r" % (stem, before))
                failed = 1
            theirs = theirs.replace(before, after)
        theirs = normalise(theirs.encode("cp1252", errors="replace").decode("cp1252"))
        compared += 1
        if ours != theirs:
            print("%s differs:\n  ours:        %r\n  LibreOffice: %r" % (stem, ours, theirs))
            failed = 1
    if compared < 10:
        print("only %d fixtures compared" % compared)
        failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
