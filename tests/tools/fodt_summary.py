#!/usr/bin/env python3
"""Summarises a flat ODT text document (as LibreOffice writes it) line by line, for comparing what a
reader made of a document with expectations:

  PAGE width=.. height=.. left=.. right=.. top=.. bottom=..   (twips)
  HEADER text / FOOTER text
  P align=.. bg=.. list=<level> | text | spans: "text"[bold,italic,...]
  CELL r<row>c<col> text
  LINK target text
  NOTE text
  BOOKMARK name

    fodt_summary.py FILE.fodt                     prints the summary
    fodt_summary.py FILE.fodt EXPECTED            every line of EXPECTED must be part of a summary line
"""
import re
import sys
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def twips(length):
    m = re.fullmatch(r"(-?[\d.]+)(cm|mm|in|pt)", length or "")
    if not m:
        return 0
    factor = {"cm": 1440 / 2.54, "mm": 144 / 2.54, "in": 1440, "pt": 20}[m.group(2)]
    return round(float(m.group(1)) * factor)


class Styles:
    def __init__(self, root):
        self.styles = {}
        for container in ("office:styles", "office:automatic-styles"):
            for parent in root.iter(q(container)):
                for s in parent.findall(q("style:style")):
                    self.styles[(s.get(q("style:family")), s.get(q("style:name")))] = s

    def props(self, family, name, kind):
        result = {}
        chain = []
        while name and (family, name) in self.styles and name not in chain:
            chain.append(name)
            name = self.styles[(family, name)].get(q("style:parent-style-name"))
        for n in reversed(chain):
            p = self.styles[(family, n)].find(q(kind))
            if p is not None:
                result.update({k.split("}")[1]: v for k, v in p.attrib.items()})
        return result


def span_flags(p):
    flags = []
    if p.get("font-weight") == "bold":
        flags.append("bold")
    if p.get("font-style") == "italic":
        flags.append("italic")
    if p.get("text-underline-style", "none") != "none":
        flags.append("underline")
    if p.get("text-line-through-style", "none") != "none":
        flags.append("strike")
    pos = p.get("text-position", "")
    if pos.startswith("super") or (pos and pos.split()[0].endswith("%") and not pos.startswith("-") and pos.split()[0] != "0%"):
        flags.append("super")
    elif pos.startswith("sub") or pos.startswith("-"):
        flags.append("sub")
    if p.get("color") and p.get("color") != "#000000":
        flags.append("color=" + p["color"])
    if p.get("font-name"):
        flags.append("font=" + p["font-name"])
    if p.get("font-size"):
        flags.append("size=" + p["font-size"])
    return flags


def text_of(element, styles, spans, links, notes, bookmarks, para_props):
    out = element.text or ""
    for child in element:
        tag = child.tag
        if tag == q("text:span"):
            inner = text_of(child, styles, None, links, notes, bookmarks, para_props)
            flags = span_flags(dict(para_props, **styles.props("text", child.get(q("text:style-name")), "style:text-properties")))
            if spans is not None and inner:
                spans.append('"%s"[%s]' % (inner, ",".join(flags)))
            out += inner
        elif tag == q("text:a"):
            inner = text_of(child, styles, spans, links, notes, bookmarks, para_props)
            links.append("LINK %s %s" % (child.get(q("xlink:href")), inner))
            out += inner
        elif tag == q("text:note"):
            body = child.find(q("text:note-body"))
            notes.append("NOTE " + " ".join(text_of(p, styles, None, links, [], bookmarks, {}) for p in body.iter(q("text:p"))))
        elif tag in (q("text:bookmark"), q("text:bookmark-start")):
            bookmarks.append("BOOKMARK " + child.get(q("text:name")))
        elif tag == q("text:tab"):
            out += "\t"
        elif tag == q("text:s"):
            out += " " * int(child.get(q("text:c"), "1"))
        elif tag == q("text:line-break"):
            out += "\n"
        elif tag not in (q("text:bookmark-end"), q("text:soft-page-break")):
            out += text_of(child, styles, spans, links, notes, bookmarks, para_props)
        out += child.tail or ""
    return out


def summarise(path):
    root = ET.parse(path).getroot()
    styles = Styles(root)
    lines = []
    layout = None
    master = next(iter(root.iter(q("style:master-page"))), None)
    for pl in root.iter(q("style:page-layout")):
        if master is None or pl.get(q("style:name")) == master.get(q("style:page-layout-name")):
            layout = pl.find(q("style:page-layout-properties"))
            break
    if layout is not None:
        g = lambda k: twips(layout.get(q(k)))
        lines.append("PAGE width=%d height=%d left=%d right=%d top=%d bottom=%d" % (
            g("fo:page-width"), g("fo:page-height"), g("fo:margin-left"), g("fo:margin-right"),
            g("fo:margin-top"), g("fo:margin-bottom")))
    for kind in ("header", "footer"):
        for h in root.iter(q("style:" + kind)):
            text = " ".join(text_of(p, styles, None, [], [], [], {}) for p in h.iter(q("text:p")))
            if text:
                lines.append("%s %s" % (kind.upper(), text))
    body = root.find(".//" + q("office:text"))
    links, notes, bookmarks = [], [], []

    def paragraph(p, level):
        name = p.get(q("text:style-name"))
        pp = styles.props("paragraph", name, "style:paragraph-properties")
        tp = styles.props("paragraph", name, "style:text-properties")
        spans = []
        text = text_of(p, styles, spans, links, notes, bookmarks, tp)
        head = "P align=%s bg=%s" % (pp.get("text-align", "start"), pp.get("background-color", "none"))
        if level:
            head += " list=%d" % level
        lines.append("%s | %s | spans: %s" % (head, text, " ".join(spans)))

    def walk(element, level):
        for child in element:
            if child.tag in (q("text:p"), q("text:h")):
                paragraph(child, level)
            elif child.tag == q("text:list"):
                walk(child, level + 1)
            elif child.tag == q("text:list-item"):
                walk(child, level)
            elif child.tag == q("table:table"):
                for r, row in enumerate(child.iter(q("table:table-row")), 1):
                    for c, cell in enumerate(row.findall(q("table:table-cell")), 1):
                        text = " ".join(text_of(p, styles, None, links, notes, bookmarks, {}) for p in cell.iter(q("text:p")))
                        lines.append("CELL r%dc%d %s" % (r, c, text))
            elif child.tag == q("text:section"):
                walk(child, level)

    walk(body, 0)
    return lines + links + notes + bookmarks


def main():
    lines = summarise(sys.argv[1])
    if len(sys.argv) < 3:
        print("\n".join(lines))
        return 0
    missing = []
    for want in open(sys.argv[2], encoding="utf-8").read().splitlines():
        if want.strip() and not want.startswith("#") and not any(want in line for line in lines):
            missing.append(want)
    if missing:
        print("summary:\n  " + "\n  ".join(lines))
        print("missing:\n  " + "\n  ".join(missing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
