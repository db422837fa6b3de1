#!/usr/bin/env bash
# The printing benchmark: a generated 500-page Letter RTF document with header, footer and tables
# printed into a PDF file by two whole processes, best of three each: ours (tools/rtfprint: the
# rich-text component's Print through the CUPS printer backend, printing to a file) and LibreOffice
# (--convert-to pdf with a warmed private profile). Prints the seconds and peak RSS of both, our
# peak RSS against twice the model's bytes plus the PDF's size plus 64 MB, and the share of our
# time the page-start lookups take (under 5 %). Exits 1 when a bound is missed or a PDF lacks the
# document's last paragraph. Run by scripts/bench from the repository root after the build, or
# with the build folder as its first argument.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rtfprint=$build/tools/rtfprint/rtfprint
model=$build/bench/rtf_import_model
. "$root/bench/whole-programs.sh"
require_built "$rtfprint" "$model"
require_installed soffice pdfinfo pdftotext
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

python3 "$root/tests/tools/rtf_generate.py" "$work/doc.rtf" --pages 500 --header-footer
last=$(grep -o 'P[0-9]*\. ' "$work/doc.rtf" | tail -1)
office_warmed pdf --pages 1 --header-footer

# The PDF's pages are Letter and its text holds the last paragraph; prints the page count. A miss
# is noted in $work/missed, so that the figures are still printed before the script fails.
check_pdf() {
  local info
  info=$(pdfinfo "$2")
  grep -Eq '^Page size: +612(\.[0-9]+)? x 792' <<<"$info" ||
    echo "richtext_print: the pages of $1 are not Letter" | tee -a "$work/missed" >&2
  pdftotext "$2" "$work/$1.txt"
  grep -q "$last" "$work/$1.txt" ||
    echo "richtext_print: the PDF of $1 lacks the last paragraph ($last)" | tee -a "$work/missed" >&2
  awk '/^Pages:/ { print $2 }' <<<"$info"
}

read -r ours ours_rss < <(best_of_three "$rtfprint" "$work/doc.rtf" "$work/ours.pdf")
ours_pages=$(check_pdf ours "$work/ours.pdf")
read -r office_s office_rss < <(best_of_three "${office[@]}" "$work/doc.rtf")
office_pages=$(check_pdf LibreOffice "$work/lo/doc.pdf")
pdf_bytes=$(stat -c %s "$work/ours.pdf")

# A fourth run of ours times its page-start lookups.
RTFPRINT_PAGE_STARTS=1 "$rtfprint" "$work/doc.rtf" "$work/share.pdf" 2>"$work/share" >/dev/null
share=$(awk '$1 == "page-start-share" { print $2 }' "$work/share")
"$model" "$work/doc.rtf" >"$work/model"
model_bytes=$(awk '$1 == "model-bytes" { print $2 }' "$work/model")

awk -v ours="$ours" -v office="$office_s" -v rss="$ours_rss" -v office_rss="$office_rss" -v model="$model_bytes" \
    -v pdf="$pdf_bytes" -v share="$share" -v pages="$ours_pages" -v office_pages="$office_pages" 'BEGIN {
  printf "RTF of 500 Letter pages to PDF, best of 3: ours %.2f s (%d pages, peak RSS %.1f MB), LibreOffice %.2f s (%d pages, peak RSS %.1f MB); ratio %.2f (at most 1)\n", ours, pages, rss / 1024, office, office_pages, office_rss / 1024, ours / office
  limit = 2 * model / 1024 + pdf / 1024 + 64 * 1024
  printf "memory: ours peak RSS %.1f MB, model %.1f MB, PDF %.1f MB (limit %.1f MB)\n", rss / 1024, model / 1048576, pdf / 1048576, limit / 1024
  printf "page-start lookups: %.2f %% of our time (under 5)\n", share
  failed = 0
  if (ours > office) { print "richtext_print: slower than LibreOffice" > "/dev/stderr"; failed = 1 }
  if (rss > limit) { print "richtext_print: peak RSS above the limit" > "/dev/stderr"; failed = 1 }
  if (share >= 5) { print "richtext_print: page-start lookups take 5 % or more" > "/dev/stderr"; failed = 1 }
  exit failed }'
[ ! -s "$work/missed" ]
