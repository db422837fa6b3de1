# Sourced by the benchmarks that time whole programs (ours built by the project, LibreOffice and other
# converters installed); the caller has `set -euo pipefail`, and before it calls office_warmed or
# best_of_three, `root` (the repository) and `work` (a scratch folder).

# Messages name the benchmark that sourced this file.
bench_name=$(basename "$0" .sh)

# Exits 1 unless every file named is an executable that the build made.
require_built() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "$bench_name: $program is not built" >&2; exit 1; }
  done
}

# Exits 1 unless every program named is installed.
require_installed() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$bench_name: $tool is not installed (scripts/install-deps)" >&2; exit 1; }
  done
}

# `office_warmed FORMAT GENERATOR-ARGS...` sets the array `office` to a LibreOffice command that
# converts to FORMAT into $work/lo with a private profile under $work, and warms that profile with a
# first conversion of a small generated document (tests/tools/rtf_generate.py with GENERATOR-ARGS),
# so that no timed run pays for creating it. Exits 1 when soffice does not start.
office_warmed() {
  local format=$1
  shift
  office=(soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to "$format" --outdir "$work/lo")
  python3 "$root/tests/tools/rtf_generate.py" "$work/warm.rtf" "$@"
  timeout 300 "${office[@]}" "$work/warm.rtf" >/dev/null 2>&1 ||
    { echo "$bench_name: soffice does not start" >&2; exit 1; }
}

# Runs "$@" three times (each at most 600 s); prints "best-seconds peak-kB-of-that-run". A failed run
# is reported with the end of its error output and ends the benchmark's subshell with status 1.
best_of_three() {
  local best="" best_rss="" t m
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time" timeout 600 "$@" >/dev/null 2>>"$work/log" ||
      { echo "$bench_name: $1 failed:" >&2; tail -5 "$work/log" >&2; exit 1; }
    read -r t m <"$work/time"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$t
      best_rss=$m
    fi
  done
  echo "$best $best_rss"
}
