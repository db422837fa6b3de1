#!/usr/bin/env bash
# The RTF import benchmark: a generated standard-RTF document of 10 MB converted to plain text by
# three whole processes, best of three each: ours (tools/rtftext: the RTF reader in, the ANSI writer
# out), pandoc (-f rtf -t plain) and LibreOffice (--convert-to txt:Text with a warmed private
# profile). Prints MB/s of each and our ratio to the faster peer (at least 20), our peak RSS against
# twice the model's bytes plus 40 MB, and the rate of writing the model back as RTF into memory (at
# least 50 MB/s) and, for information, the rate at which the library reads the file in process.
# Exits 1 when a bound is missed or a converter's text lacks the document's last
# paragraph. Run by scripts/bench from the repository root after the build, or with the build
# folder as its first argument.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rtftext=$build/tools/rtftext/rtftext
model=$build/bench/rtf_import_model
. "$root/bench/whole-programs.sh"
require_built "$rtftext" "$model"
require_installed pandoc soffice
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/tests/tools/rtf_generate.py" "$work/doc.rtf" --mb 10
size=$(stat -c %s "$work/doc.rtf")
last=$(grep -o 'P[0-9]*\. ' "$work/doc.rtf" | tail -1)
office_warmed txt:Text --mb 0.01

check_text() {
  grep -q "$last" "$2" || { echo "rtf_import: the text of $1 lacks the last paragraph ($last)" >&2; exit 1; }
}

read -r ours ours_rss < <(best_of_three "$rtftext" "$work/doc.rtf" "$work/ours.txt")
check_text ours "$work/ours.txt"
read -r pandoc _ < <(best_of_three pandoc -f rtf -t plain "$work/doc.rtf" -o "$work/pandoc.txt")
check_text pandoc "$work/pandoc.txt"
read -r office_s _ < <(best_of_three "${office[@]}" "$work/doc.rtf")
check_text LibreOffice "$work/lo/doc.txt"

"$model" "$work/doc.rtf" >"$work/model"
model_bytes=$(awk '$1 == "model-bytes" { print $2 }' "$work/model")
write_rate=$(awk '$1 == "write-mb-per-s" { print $2 }' "$work/model")
read_rate=$(awk '$1 == "read-mb-per-s" { print $2 }' "$work/model")

awk -v size="$size" -v ours="$ours" -v pandoc="$pandoc" -v office="$office_s" -v rss="$ours_rss" \
    -v model="$model_bytes" -v write="$write_rate" -v read="$read_rate" 'BEGIN {
  mb = size / 1048576
  rate_ours = mb / ours; rate_pandoc = mb / pandoc; rate_office = mb / office
  peer = rate_pandoc > rate_office ? rate_pandoc : rate_office
  ratio = rate_ours / peer
  printf "RTF %.1f MB to text, best of 3: ours %.2f s (%.1f MB/s), pandoc %.2f s (%.2f MB/s), LibreOffice %.2f s (%.2f MB/s); ratio to the faster peer %.1f (at least 20)\n", mb, ours, rate_ours, pandoc, rate_pandoc, office, rate_office, ratio
  limit = 2 * model / 1024 + 40 * 1024
  printf "memory: ours peak RSS %.1f MB, model %.1f MB (limit %.1f MB)\n", rss / 1024, model / 1048576, limit / 1024
  printf "writing the model as RTF into memory: %.1f MB/s (at least 50)\n", write
  printf "reading the RTF into the model in process: %.1f MB/s\n", read
  failed = 0
  if (ratio < 20) { print "rtf_import: ratio below 20" > "/dev/stderr"; failed = 1 }
  if (rss > limit) { print "rtf_import: peak RSS above the limit" > "/dev/stderr"; failed = 1 }
  if (write < 50) { print "rtf_import: RTF writing below 50 MB/s" > "/dev/stderr"; failed = 1 }
  exit failed }'
