#!/usr/bin/env bash
# The PDF benchmark: the plain-text book (232 pages) and the book ten times over (2,320 pages), each
# written five times as a whole process by our exporter (pdfbook) and by the anchor (ReportLab on
# Debian's interpreter, package python3-reportlab). Prints the median seconds and peak RSS of each
# side and the ratio beside its bound (ours at least 6 times as fast on both books), and exits
# non-zero when a book misses it; checks the page counts of both and the book's lines in order in
# ours. First it prints the same figures for an empty book (one blank page): the start-up of each
# side, which is most of the small book's time. Run by scripts/bench from the repository root after
# the build, or with the pdfbook program as its first argument.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pdfbook=${1:-$root/build-bench/bench/pdfbook}
[ -x "$pdfbook" ] || { echo "pdf_book: $pdfbook is not built" >&2; exit 1; }
# Most of a small book's time is the start of the process: a text report to PDF must not load Qt,
# neither the GUI library (and the X11, OpenGL, D-Bus and HarfBuzz libraries under it) nor Qt Core
# (and ICU, glib and PCRE2 under it).
needed=$(readelf -d "$pdfbook")
if grep -q 'libQt6Gui' <<<"$needed"; then
  echo "pdf_book: $pdfbook needs the GUI library" >&2
  exit 1
fi
if grep -q 'libQt6Core' <<<"$needed"; then
  echo "pdf_book: $pdfbook needs Qt Core" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs "$@" five times; prints "median-seconds median-peak-kB". The time is taken to the
# microsecond around each run (the time program's own is in hundredths of a second).
measure() {
  local times=() rss=() start end
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" "$@" 2>>"$work/log" >/dev/null
    end=$(date +%s%N)
    times+=("$(awk -v n=$((end - start)) 'BEGIN { printf "%.4f", n / 1e9 }')")
    rss+=("$(cat "$work/time")")
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${rss[@]}" | median)"
}

check_pages() {
  local pages
  pages=$(pdfinfo "$1" | awk '/^Pages:/ { print $2 }')
  [ "$pages" = "$2" ] || { echo "pdf_book: $1 has $pages pages, not $2" >&2; exit 1; }
}

# The start-up: an empty book (ours writes one blank page, ReportLab a file without pages).
: >"$work/empty.txt"
read -r ours ours_rss < <(measure "$pdfbook" "$work/empty.txt" "$work/ours0.pdf")
read -r anchor anchor_rss < <(measure /usr/bin/python3 "$root/bench/pdf_book_reportlab.py" "$work/empty.txt" "$work/anchor0.pdf")
check_pages "$work/ours0.pdf" 1
[ -s "$work/anchor0.pdf" ] || { echo "pdf_book: ReportLab wrote no file for the empty book" >&2; exit 1; }
ratio=$(awk -v a="$anchor" -v o="$ours" 'BEGIN { printf "%.1f", (o > 0 ? a / o : 0) }')
echo "empty book: ours ${ours} s ${ours_rss} kB, ReportLab ${anchor} s ${anchor_rss} kB, ratio $ratio"

bound=6
missed=0
declare -A size peak
for times in 1 10; do
  book="$work/book$times.txt"
  python3 "$root/bench/make_book.py" "$book" "$times"
  pages=$((232 * times))
  read -r ours ours_rss < <(measure "$pdfbook" "$book" "$work/ours$times.pdf")
  read -r anchor anchor_rss < <(measure /usr/bin/python3 "$root/bench/pdf_book_reportlab.py" "$book" "$work/anchor$times.pdf")
  check_pages "$work/ours$times.pdf" "$pages"
  check_pages "$work/anchor$times.pdf" "$pages"
  # Our text comes out line for line, in order.
  pdftotext -nopgbrk "$work/ours$times.pdf" - | grep -v '^$' >"$work/text"
  if ! cmp -s <(grep -v '^$' "$book") "$work/text"; then
    echo "pdf_book: the text of ours$times.pdf differs from the book" >&2
    exit 1
  fi
  size[$times]=$(stat -c %s "$work/ours$times.pdf")
  peak[$times]=$ours_rss
  ratio=$(awk -v a="$anchor" -v o="$ours" 'BEGIN { printf "%.1f", (o > 0 ? a / o : 0) }')
  echo "book x$times ($pages pages): ours ${ours} s ${ours_rss} kB, ReportLab ${anchor} s ${anchor_rss} kB, ratio $ratio (bound: at least $bound)"
  grep pdfbook: "$work/log" | tail -1
  if ! awk -v a="$anchor" -v o="$ours" -v b="$bound" 'BEGIN { exit (o > 0 && a / o >= b ? 0 : 1) }'; then
    echo "pdf_book: book x$times is less than $bound times as fast as ReportLab" >&2
    missed=1
  fi
done
# Memory: peak RSS grows by at most three times the growth of the PDF's size.
awk -v r1="${peak[1]}" -v r10="${peak[10]}" -v s1="${size[1]}" -v s10="${size[10]}" 'BEGIN {
  grow = (r10 - r1) * 1024; limit = 3 * (s10 - s1)
  printf "memory: peak RSS +%.1f MB for PDF +%.1f MB (limit %.1f MB)\n", grow / 1048576, (s10 - s1) / 1048576, limit / 1048576
  exit (grow <= limit ? 0 : 1) }' || missed=1
exit $missed
