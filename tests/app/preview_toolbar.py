#!/usr/bin/env python3
"""Finds a button of the report preview's tool bar in a window dump of the preview.

Usage: preview_toolbar.py XWD_READ.py DUMP CAPTION
Prints "X Y", the middle of the button's caption in window coordinates. Exit 1 with a message when
the tool bar is not where it is looked for.

The buttons are flat and show only their captions, so they are found by their ink: the second band
of rows with text from the top is the tool bar (the first is the menu bar), and its runs of columns
with ink, parted by gaps wider than a blank, are the captions from the left: Open, Save As, Print,
First, Previous, Next, Last. Disabled captions are grey, and grey counts as ink.
"""
import importlib.util
import sys

CAPTIONS = ["Open", "Save As", "Print", "First", "Previous", "Next", "Last"]
# A pixel darker than this (0-255, the mean of its channels) is ink; the bars' ground is lighter.
INK = 215
# Gaps of up to this many columns part the words of one caption; wider ones part two buttons.
WORD_GAP = 5


def main():
    spec = importlib.util.spec_from_file_location("xwd_read", sys.argv[1])
    xwd = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(xwd)
    image = xwd.read_xwd(open(sys.argv[2], "rb").read())
    caption = sys.argv[3]
    if caption not in CAPTIONS:
        sys.exit("unknown caption %r" % caption)

    def ink(x, y):
        r, g, b = image.pixel(x, y)
        return (r + g + b) / 3 < INK

    rows = [any(ink(x, y) for x in range(image.width)) for y in range(min(image.height, 90))]
    bands, start = [], None
    for y, has in enumerate(rows + [False]):
        if has and start is None:
            start = y
        elif not has and start is not None:
            bands.append((start, y))
            start = None
    if len(bands) < 2:
        sys.exit("no tool bar below the menu bar: rows with ink %s" % bands)
    top, bottom = bands[1]
    columns = [any(ink(x, y) for y in range(top, bottom)) for x in range(image.width)]
    runs, start, last = [], None, None
    for x, has in enumerate(columns):
        if not has:
            continue
        if start is None:
            start = x
        elif x - last - 1 > WORD_GAP:
            runs.append((start, last))
            start = x
        last = x
    if start is not None:
        runs.append((start, last))
    index = CAPTIONS.index(caption)
    if len(runs) <= index:
        sys.exit("the tool bar shows %d captions: %s" % (len(runs), runs))
    left, right = runs[index]
    print((left + right) // 2, (top + bottom) // 2)


if __name__ == "__main__":
    main()
