#!/usr/bin/env bash
# RTF in the shapes other programs write it (tests/data/richtext/foreign), read by rtftext and by
# LibreOffice:
#   foreign_rtf_check.sh text RTFTEXT        rtftext's text of every fixture equals the NAME.txt
#                                            beside it, with the exit status and message the
#                                            fixture calls for (no RTF, cut short)
#   foreign_rtf_check.sh libreoffice RTFTEXT LibreOffice's text of every fixture holds the same
#                                            words as ours, apart from the differences
#                                            foreign_rtf_compare.py lists
# The LibreOffice half exits 77 when soffice is missing and CI is unset (skipped); in CI it fails.
set -uo pipefail
mode=$1
rtftext=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
data=$root/tests/data/richtext/foreign
work=$(mktemp -d "${TMPDIR:-/tmp}/foreign-rtf.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "foreign_rtf_check: $*" >&2; exit 1; }

# The exit status and the word of the message each fixture calls for.
expected_status() {
  case "$1" in
    not_rtf) echo "1 no RTF" ;;
    truncated) echo "3 truncated" ;;
    *) echo "0 -" ;;
  esac
}

count=0
for rtf in "$data"/*.rtf; do
  name=$(basename "$rtf" .rtf)
  read -r status word < <(expected_status "$name")
  timeout 60 "$rtftext" "$rtf" "$work/$name.txt" 2>"$work/$name.err"
  got=$?
  [ "$got" = "$status" ] || fail "$name: exit status $got, expected $status ($(cat "$work/$name.err"))"
  if [ "$word" != - ]; then
    grep -q "$word" "$work/$name.err" || fail "$name: the message does not say \"$word\": $(cat "$work/$name.err")"
  fi
  if [ "$mode" = text ]; then
    if [ -f "$data/$name.txt" ]; then
      cmp -s "$work/$name.txt" "$data/$name.txt" || {
        od -c "$work/$name.txt" | head -20 >&2
        fail "$name: rtftext's text differs from $name.txt"
      }
    elif [ -s "$work/$name.txt" ]; then
      fail "$name: rtftext wrote text where none is expected"
    fi
  fi
  count=$((count + 1))
done
[ "$count" -ge 10 ] || fail "only $count fixtures found in $data"
[ "$mode" = text ] && { echo "foreign_rtf_check: rtftext read $count fixtures as expected"; exit 0; }

mapfile -t compared < <(python3 "$here/foreign_rtf_compare.py" --compared "$data")
"$root/tests/tools/office-convert.sh" soffice txt:Text "$work/lo" "${compared[@]}"
status=$?
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || fail "LibreOffice could not convert the fixtures"
python3 "$here/foreign_rtf_compare.py" "$work" "$work/lo" || fail "LibreOffice's text and ours differ"
echo "foreign_rtf_check: LibreOffice's text agrees with ours for every fixture"
