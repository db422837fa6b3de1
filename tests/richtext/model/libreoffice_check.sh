#!/usr/bin/env bash
# Checks our RTF with a real reader and LibreOffice's RTF with ours:
#   libreoffice_check.sh TEST-BINARY
# 1. The test binary writes ours.rtf (a document with every feature); LibreOffice converts a
#    project-made flat ODT to features.rtf, which the test binary reads, checks and writes as w1.rtf.
# 2. Every RTF we wrote (and the generated documents of the property test) passes the independent
#    lexer.
# 3. LibreOffice's text of ours.rtf holds every body paragraph in order; its flat ODT of ours.rtf
#    summarises to the expectations; its text of w1.rtf equals its text of features.rtf.
# 4. LibreOffice's RTF of lists.fodt (a heading outline, two bullet lists, a numbered list whose
#    second level shows the first's number too) read and written by us (lists-w1.rtf) shows in
#    LibreOffice's text the list labels of its own file;
#    lists made with the library's simple styles (made.rtf) show their bullets and numbers.
# With --engine the binary is the engine's test binary instead: every RTF its editing property
# test and its edited documents write passes the lexer, and LibreOffice's text of each edited
# document holds the visible paragraph and cell texts of its .want file, in order.
# Exits 77 when soffice is missing and CI is unset (skipped); fails in CI without it.
set -uo pipefail
engine=
if [ "${1:-}" = --engine ]; then engine=1; shift; fi
binary=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
tools=$root/tests/tools
data=$root/tests/data/richtext
fail() { echo "libreoffice_check: $*" >&2; exit 1; }

if [ -n "$engine" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/rtf-lo-engine.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  AMPWISE_RTF_CHECK_DIR=$work "$binary" --gtest_filter='EngineLibreOffice.*:WpRtfInpProperty.*' ||
    fail "the engine test binary's side failed"
  find "$work" -name '*.rtf' -print0 | xargs -0 python3 "$tools/rtf_lex.py" || fail "edited RTF does not pass the lexer"
  if ! command -v soffice >/dev/null && ! command -v libreoffice >/dev/null; then
    if [ -z "${CI:-}" ]; then echo "libreoffice_check: soffice is not installed; skipped"; exit 77; fi
    fail "soffice is not installed (CI set: the check must run)"
  fi
  # Without the edited documents (their writer side skipped) nothing below would be checked.
  ls "$work"/edited-*.want >/dev/null 2>&1 || fail "no edited documents were written"
  "$tools/office-convert.sh" soffice txt:Text "$work/txt" "$work"/edited-*.rtf || fail "converting to text"
  for want in "$work"/edited-*.want; do
    name=$(basename "$want" .want)
    python3 - "$work/txt/$name.txt" "$want" <<'PY' || fail "LibreOffice's text of $name.rtf misses texts"
import sys
text = open(sys.argv[1], encoding="utf-8-sig").read().splitlines()
want = open(sys.argv[2], encoding="utf-8").read().splitlines()
at = 0
for line in text:
    while at < len(want) and want[at] in line:
        line = line[line.index(want[at]) + len(want[at]):]
        at += 1
if at < len(want):
    print("missing from %r on: %r" % (want[at], text))
    sys.exit(1)
PY
  done
  echo "libreoffice_check: passed"
  exit 0
fi
if ! command -v soffice >/dev/null && ! command -v libreoffice >/dev/null; then
  if [ -z "${CI:-}" ]; then echo "libreoffice_check: soffice is not installed; skipped"; exit 77; fi
  echo "libreoffice_check: soffice is not installed (CI set: the check must run)" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/rtf-lo.XXXXXX")
trap 'rm -rf "$work"' EXIT
export AMPWISE_RTF_CHECK_DIR=$work

"$tools/office-convert.sh" soffice rtf "$work" "$data/features.fodt" "$data/lists.fodt" ||
  fail "converting features.fodt and lists.fodt to RTF"
"$binary" --gtest_filter='RtfLibreOffice.*:RtfPropertyTest.*' || fail "the test binary's side failed"
python3 "$tools/rtf_lex.py" "$work/ours.rtf" "$work/w1.rtf" "$work/lists-w1.rtf" "$work/made.rtf" "$work"/generated-*.rtf ||
  fail "our RTF does not pass the lexer"

mkdir -p "$work/txt" "$work/fodt"
cp "$work/features.rtf" "$work/theirs.rtf"
cp "$work/lists.rtf" "$work/lists-theirs.rtf"
"$tools/office-convert.sh" soffice txt:Text "$work/txt" "$work/ours.rtf" "$work/w1.rtf" "$work/theirs.rtf" \
  "$work/lists-theirs.rtf" "$work/lists-w1.rtf" "$work/made.rtf" || fail "converting to text"
"$tools/office-convert.sh" soffice fodt "$work/fodt" "$work/ours.rtf" || fail "converting to flat ODT"

# Every visible body paragraph of ours.rtf, in order, in LibreOffice's text.
python3 - "$work/txt/ours.txt" <<'PY' || fail "LibreOffice's text of ours.rtf misses paragraphs"
import sys
text = open(sys.argv[1], encoding="utf-8-sig").read().splitlines()
want = ["Formats: bold italic under strike xup xdown serif red", "Centred paragraph", "Right paragraph",
        "Indented and spaced paragraph", "Tab\there", "Shaded paragraph", "Table follows", "A1", "B1", "C1", "A2", "B2", "C2",
        "Bullet item", "Second bullet", "Numbered item", "Second numbered", "Visit our site now",
        "Bookmarked with a note", "Umlauts café März 5€"]
at = 0
for line in text:
    if at < len(want) and want[at] in line:
        at += 1
if at < len(want):
    print("missing from %r on: %r" % (want[at], text))
    sys.exit(1)
PY
python3 "$tools/fodt_summary.py" "$work/fodt/ours.fodt" "$data/ours_expected.txt" || fail "the flat ODT differs"
cmp -s "$work/txt/w1.txt" "$work/txt/theirs.txt" || {
  diff "$work/txt/theirs.txt" "$work/txt/w1.txt" >&2
  fail "LibreOffice's text of our rewrite differs from its text of its own RTF"
}
# Lists: the labels LibreOffice shows for our rewrite of its file are its labels of its own file
# (blanks between words counted as one), and lists made with the library's simple styles show
# their bullets and their kind of running numbers.
python3 - "$work/txt/lists-theirs.txt" "$work/txt/lists-w1.txt" "$work/txt/made.txt" <<'PY' || fail "list labels differ"
import sys
def lines(path):
    return [" ".join(l.split()) for l in open(path, encoding="utf-8-sig").read().splitlines() if l.strip()]
theirs, ours, made = (lines(p) for p in sys.argv[1:4])
if ours != theirs:
    print("LibreOffice's lists of our rewrite:\n%r\nof its own file:\n%r" % (ours, theirs))
    sys.exit(1)
want = ["\u25cf Bullet one", "\u25cf Bullet two", "I. Roman one", "II. Roman two", "III. Roman three",
        "IV. Roman four", "Plain between", "1. Digit one", "2. Digit two"]
# The round bullet may come out as the plain bullet: a bullet either way, not a letter or number.
if [l.replace("\u2022", "\u25cf", 1) for l in made] != want:
    print("LibreOffice's lists of made.rtf: %r, wanted %r" % (made, want))
    sys.exit(1)
PY
echo "libreoffice_check: passed"
