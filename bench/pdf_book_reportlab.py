#!/usr/bin/python3
"""The anchor of the PDF benchmark: the book laid out with drawString, Letter, Times-Roman 10 pt,
45 lines a page from 72 pt below the top, 14 pt apart, left edge 72 pt.

usage: pdf_book_reportlab.py BOOK OUT
"""
import sys

from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="ascii") as f:
        lines = f.read().splitlines()
    c = canvas.Canvas(argv[2], pagesize=letter, pageCompression=0)
    height = letter[1]
    for start in range(0, len(lines), 45):
        c.setFont("Times-Roman", 10)
        y = height - 72
        for line in lines[start:start + 45]:
            c.drawString(72, y, line)
            y -= 14
        c.showPage()
    c.save()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
