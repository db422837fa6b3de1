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
for word in F5 Sum; do
  grep -q "$word" <<<"$text" || { echo "the help file does not mention $word"; exit 1; }
done
echo "help file $pdf: valid, mentions F5 and Sum"
