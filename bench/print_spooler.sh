#!/usr/bin/env bash
# Print with a printer: the Print command of a 499-line sheet, from the click to page 1 in the
# preview, through the spooler's printer back-end as the program prints, once with no spooler
# reachable and once with a private spooler (scripts/private-cupsd) that has one PDF printer. Prints
# both medians and their ratio beside its bound (with the spooler at most 1.5 times the time
# without) and exits non-zero above it. Run by scripts/bench from the repository root after the
# build, or with the benchmark program as its first argument. The private spooler needs root: as
# another user the comparison is skipped with a note.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build-bench/bench/bench_print_command}
[ -x "$program" ] || { echo "print_spooler: $program is not built" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "print_spooler: skipped, the private spooler needs root"
  exit 0
fi
work=$(mktemp -d)
trap '"$root/scripts/private-cupsd" stop "$work/cupsd" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
socket=$("$root/scripts/private-cupsd" start "$work/cupsd")
export QT_QPA_PLATFORM=offscreen

# The median milliseconds of five Prints with CUPS_SERVER=$1.
median_ms() {
  CUPS_SERVER=$1 "$program" --benchmark_filter='ThroughTheSpooler/499' --benchmark_repetitions=5 \
    2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | awk '/_median / && $3 == "ms" { print $2 }'
}
without=$(median_ms "$work/none.sock")
with=$(median_ms "$socket")
[ -n "$without" ] && [ -n "$with" ] || { echo "print_spooler: no figure (a Print failed)" >&2; exit 1; }
ratio=$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.2f", a / b }')
echo "Print of 499 lines to page 1: ${without} ms without a spooler, ${with} ms with one: ${ratio}x (bound 1.5x)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "print_spooler: over the bound" >&2; exit 1; }
