#!/usr/bin/env bash
# The logo book: 100, 500 and 2,000 pages with a logo in every page header, written by pdflogobook,
# once with the logo stored on page 1 and reused by the others, once ("each") with the logo stored
# again on every page, as a report's page header band prints it.
# Prints each file's size and the export's median time of three runs, checks that both grow
# linearly with the pages (past a fixed part, the size of 2,000 pages within 25 % of 20 times that
# of 100 pages; the time of 2,000 pages at most 1.25 times four times that of 500 pages, where a
# cost growing with the square of the pages would give 16 times), that the logo is one image
# object, and times Ghostscript reading the 2,000-page file beside its time for the 2,320-page book
# without pictures (pdfbook), which it must stay within twice of. Each figure is printed beside its bound; the script exits non-zero when one
# misses. Run from the repository root after the Release build, or with the build folder as its
# first argument.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
logobook=$build/bench/pdflogobook
pdfbook=$build/bench/pdfbook
for program in "$logobook" "$pdfbook"; do
  [ -x "$program" ] || { echo "pdf_logo_book: $program is not built" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>>"$work/log"; cat "$work/time"; }

declare -A size time
for mode in reused each; do
  for pages in 100 500 2000; do
    runs=()
    for _ in 1 2 3; do
      runs+=("$(seconds "$logobook" "$pages" "$work/logo$pages.pdf" $([ $mode = each ] && echo each))")
    done
    time[$pages]=$(printf '%s\n' "${runs[@]}" | median)
    size[$pages]=$(stat -c %s "$work/logo$pages.pdf")
    images=$(pdfimages -list "$work/logo$pages.pdf" | awk 'NR > 2 { print $11 }' | sort -u | wc -l)
    echo "logo book ($mode) $pages pages: ${size[$pages]} bytes, ${time[$pages]} s (runs: ${runs[*]}), $images image object(s) (bound: 1)"
    [ "$images" = 1 ] || { echo "pdf_logo_book: the logo is not one image object" >&2; exit 1; }
  done
done
missed=0
awk -v s1="${size[100]}" -v s5="${size[500]}" -v s20="${size[2000]}" 'BEGIN {
  per = (s20 - s5) / 1500; fixed = s1 - 100 * per
  printf "size: %.0f bytes a page, %.0f bytes fixed; 2,000 pages %.0f bytes past the fixed part (bound: at most %.0f)\n",
    per, fixed, s20 - fixed, 1.25 * 20 * (s1 - fixed)
  exit ((s20 - fixed) <= 1.25 * 20 * (s1 - fixed) ? 0 : 1) }' ||
  { echo "pdf_logo_book: the size does not grow linearly" >&2; missed=1; }
awk -v t5="${time[500]}" -v t20="${time[2000]}" 'BEGIN {
  printf "time: 2,000 pages %.2f s, %.2f times 500 pages (bound: at most 5)\n", t20, (t5 > 0 ? t20 / t5 : 0)
  exit (t20 <= 5 * t5 ? 0 : 1) }' ||
  { echo "pdf_logo_book: the time does not grow linearly" >&2; missed=1; }

python3 "$root/bench/make_book.py" "$work/book.txt" 10
"$pdfbook" "$work/book.txt" "$work/book.pdf" 2>>"$work/log"
gs_book=$(seconds gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage "$work/book.pdf")
gs_logo=$(seconds gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage "$work/logo2000.pdf")
echo "Ghostscript: logo book 2,000 pages ${gs_logo} s (bound: less than twice the ${gs_book} s of the book of 2,320 pages without pictures)"
awk -v l="$gs_logo" -v b="$gs_book" 'BEGIN { exit (l < 2 * b ? 0 : 1) }' ||
  { echo "pdf_logo_book: Ghostscript needs more than twice the book's time" >&2; missed=1; }
exit $missed
