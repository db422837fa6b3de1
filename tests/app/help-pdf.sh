#!/usr/bin/env bash
# Checks the help file the build writes beside the program: a valid PDF that a reader can extract
# the guide's key words from. Exit 77 (skipped) when qpdf or pdftotext is missing, unless CI is set.
set -u
pdf=$1
. "$(dirname "$0")/../tools/require-tools.sh"
require_tools qpdf pdftotext
[ -s "$pdf" ] || { echo "no help file at $pdf"; exit 1; }
qpdf --check "$pdf" >/dev/null || { echo "qpdf rejects $pdf"; qpdf --check "$pdf"; exit 1; }
text=$(pdftotext "$pdf" -) || { echo "pdftotext cannot read $pdf"; exit 1; }
# One line of words: a phrase may be broken across lines of the page.
text=$(tr -s ' \n' '  ' <<<"$text")
for phrase in F5 Sum "Report Preview" "Output Options" "No printers installed!" "US Letter" CUPS \
  "*.bxq" "*.bxw" "*.bxc" "499 lines" "What it does not do" "no undo" "no report designer" \
  "four words multiply" "Dinner 2 x 35 EUR for a friend" "Room 12 2 Nights x 80 EUR" "9,760.00" \
  "Day 11 taxi 11 x 1.25" "1,388.75" "(not read) 0.00" "ended early" "division by zero in line"; do
  grep -qiF "$phrase" <<<"$text" || { echo "the help file does not mention '$phrase'"; exit 1; }
done
if grep -qi "not available in this version" <<<"$text"; then
  echo "the help file still says printing is not available"; exit 1
fi
echo "help file $pdf: valid, tells how lines are read, how to calculate, print and save, and what it does not do"
