#!/usr/bin/env python3
"""Writes the libFuzzer dictionary of the RTF reader from its keyword table.

    rtf_fuzz_dict.py richtext/model/WpReaderKeywords.cpp fuzz/WPRtfReader.dict
"""
import re
import sys


def main():
    source, target = sys.argv[1], sys.argv[2]
    words = re.findall(r'\{"((?:[^"\\]|\\.)*)", ', open(source, encoding="utf-8").read())
    lines = ["# Control words of the RTF reader's keyword table (richtext/model/WpReaderKeywords.cpp), one entry",
             "# per row, each with its backslash; made by tests/tools/rtf_fuzz_dict.py."]
    seen = set()
    for word in words:
        word = word.encode().decode("unicode_escape")
        if word in seen:
            continue
        seen.add(word)
        escaped = "".join("\\x%02x" % ord(c) if c in '"\\' or ord(c) < 32 else c for c in "\\" + word)
        lines.append('"%s"' % escaped)
    with open(target, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
