#!/bin/bash
# rtfprint prints text in faces whose glyph fonts the printer's canvas keeps, then has to end cleanly:
# exit status 0, no signal, no sanitizer report, and a readable PDF.
#   rtfprint_exit.sh RTFPRINT
set -u
rtfprint=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '%s\n' '{\rtf1\ansi{\fonttbl{\f0 Zapf Dingbats;}{\f1 Nimbus Roman;}{\f2 Nimbus Sans;}}' \
  '\f0 abc \f1 Roman words\par \f2 Sans words\par}' > "$dir/faces.rtf"
"$rtfprint" "$dir/faces.rtf" "$dir/faces.pdf" 2> "$dir/err"
status=$?
if [ $status -ne 0 ]; then
  echo "rtfprint ended with status $status"
  head -20 "$dir/err"
  exit 1
fi
if grep -q 'Sanitizer' "$dir/err"; then
  echo "sanitizer report:"; head -20 "$dir/err"; exit 1
fi
# The faces may come out as outlines rather than text: the PDF is asked for its page only.
if command -v pdfinfo >/dev/null; then
  if ! pdfinfo "$dir/faces.pdf" 2>&1 | grep -q '^Pages: *1$'; then
    echo "the PDF is not a one-page document:"; pdfinfo "$dir/faces.pdf" 2>&1 | head -5; exit 1
  fi
elif [ -n "${CI:-}" ]; then
  echo "pdfinfo is missing"; exit 1
fi
echo "1 passed, 0 failed"
