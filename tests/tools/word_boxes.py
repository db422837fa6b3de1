#!/usr/bin/env python3
"""Words with their boxes in inches, as a real reader lays them out.

    word_boxes.py pdf FILE.pdf
        reads the PDF with `pdftotext -bbox-layout`.
    word_boxes.py html PAGE.html [PAGE.html ...]
        measures each page in the browser: a copy of the page (beside it, removed afterwards) gets
        a small script appended that takes a Range per word and writes its client rectangle into
        the page; Chromium headless runs it and prints the result (tests/tools/office-convert.sh
        chromium dom). The pages are numbered in the order given.

Output, tab-separated, one record a line, every length in inches from the page's top-left corner:
    P <page> <width> <height>                      one per page (0 0 for HTML pages)
    W <page> <line> <left> <top> <right> <bottom> <word>
    I <page> <loaded> <left> <top> <right> <bottom> <address>    HTML only: every picture, loaded 1
                                                                  when the browser could show it
Words are UTF-8. <line> numbers the lines of a page from 1, top to bottom: words whose vertical
centres lie within half a box height of each other share a line. A box's top and bottom are the
font's ascent and descent around the baseline, so the baseline is top + (bottom - top) x
ascent / (ascent + descent) of the face.

Exit status: 0 on success, 77 when the reader is missing and CI is unset, 2 for a usage error, else
1 (a message on stderr).
"""

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))

# Appended to each page copy: every word of every text node with its box in CSS pixels (1/96 in).
MEASURE_SCRIPT = r"""
<SCRIPT>
function measureWords() {
  var out = [];
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);
  var node;
  while ((node = walker.nextNode())) {
    var parent = node.parentNode;
    if (parent && (parent.nodeName === 'SCRIPT' || parent.id === 'word-boxes')) continue;
    var text = node.data;
    var re = /\S+/g, m;
    while ((m = re.exec(text))) {
      var range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      var r = range.getBoundingClientRect();
      out.push([r.left + window.scrollX, r.top + window.scrollY, r.right + window.scrollX,
                r.bottom + window.scrollY, m[0]]);
    }
  }
  var images = [];
  var all = document.images;
  for (var i = 0; i < all.length; i++) {
    var img = all[i], b = img.getBoundingClientRect();
    images.push([img.complete && img.naturalWidth > 0 ? 1 : 0, b.left + window.scrollX, b.top + window.scrollY,
                 b.right + window.scrollX, b.bottom + window.scrollY, img.getAttribute('src')]);
  }
  var pre = document.createElement('PRE');
  pre.id = 'word-boxes';
  pre.textContent = JSON.stringify({words: out, images: images});
  document.body.appendChild(pre);
}
// Pictures are measured once they loaded (or failed to).
if (document.readyState === 'complete') measureWords(); else window.addEventListener('load', measureWords);
</SCRIPT>
"""


def fail(message, status=1):
    sys.stderr.write("word_boxes: %s\n" % message)
    sys.exit(status)


def number_lines(words):
    """words: list of [left, top, right, bottom, text]; returns (line, word) sorted by line, left."""
    ordered = sorted(words, key=lambda w: ((w[1] + w[3]) / 2, w[0]))
    lines = []
    for w in ordered:
        centre = (w[1] + w[3]) / 2
        height = max(w[3] - w[1], 1e-6)
        if lines and abs(centre - lines[-1][0]) <= height / 2:
            lines[-1][1].append(w)
        else:
            lines.append([centre, [w]])
    result = []
    for index, (_, members) in enumerate(lines, start=1):
        for w in sorted(members, key=lambda w: w[0]):
            result.append((index, w))
    return result


def emit(page, width, height, words, images=()):
    print("P\t%d\t%.4f\t%.4f" % (page, width, height))
    for line, w in number_lines(words):
        print("W\t%d\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%s" % (page, line, w[0], w[1], w[2], w[3], w[4]))
    for i in images:
        print("I\t%d\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%s" % (page, i[0], i[1], i[2], i[3], i[4], i[5]))


def from_pdf(path):
    if shutil.which("pdftotext") is None:
        if not os.environ.get("CI"):
            fail("pdftotext is not installed; skipped", 77)
        fail("pdftotext is not installed")
    run = subprocess.run(["pdftotext", "-bbox-layout", path, "-"], capture_output=True, timeout=120)
    if run.returncode != 0:
        fail("pdftotext failed: %s" % run.stderr.decode(errors="replace"))
    root = ET.fromstring(run.stdout)
    pages = [e for e in root.iter() if e.tag.endswith("}page") or e.tag == "page"]
    for number, page in enumerate(pages, start=1):
        words = []
        for e in page.iter():
            if e.tag.endswith("}word") or e.tag == "word":
                box = [float(e.get(k)) / 72.0 for k in ("xMin", "yMin", "xMax", "yMax")]
                words.append(box + [e.text or ""])
        emit(number, float(page.get("width")) / 72.0, float(page.get("height")) / 72.0, words)


def from_html(paths):
    work = tempfile.mkdtemp(prefix="word_boxes.")
    try:
        for number, path in enumerate(paths, start=1):
            with open(path, "rb") as f:
                data = f.read()
            folder = os.path.dirname(os.path.abspath(path))
            # The copy lies beside the page so that its relative addresses still resolve.
            fd, copy = tempfile.mkstemp(prefix=".measure.", suffix=".html", dir=folder)
            try:
                with os.fdopen(fd, "wb") as f:
                    f.write(data + MEASURE_SCRIPT.encode("ascii"))
                run = subprocess.run([os.path.join(HERE, "office-convert.sh"), "chromium", "dom", work, copy],
                                     capture_output=True, timeout=150)
            finally:
                os.unlink(copy)
            if run.returncode == 77:
                fail("chromium is not installed; skipped", 77)
            if run.returncode != 0:
                fail("chromium failed: %s" % run.stderr.decode(errors="replace"))
            name = os.path.splitext(os.path.basename(copy))[0] + ".dom.html"
            with open(os.path.join(work, name), "rb") as f:
                dom = f.read().decode("utf-8", errors="replace")
            m = re.search(r'<pre id="word-boxes">(.*?)</pre>', dom, re.S | re.I)
            if not m:
                fail("no measurement in the page %s" % path)
            measured = json.loads(html.unescape(m.group(1)))
            words = [[b[0] / 96.0, b[1] / 96.0, b[2] / 96.0, b[3] / 96.0, b[4]] for b in measured["words"]]
            images = [[i[0], i[1] / 96.0, i[2] / 96.0, i[3] / 96.0, i[4] / 96.0, i[5] or ""] for i in measured["images"]]
            emit(number, 0.0, 0.0, words, images)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    if len(argv) < 3 or argv[1] not in ("pdf", "html") or (argv[1] == "pdf" and len(argv) != 3):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "pdf":
        from_pdf(argv[2])
    else:
        from_html(argv[2:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
