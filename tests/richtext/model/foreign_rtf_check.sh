#!/usr/bin/env bash
# RTF in the shapes other programs write it (tests/data/richtext/foreign), read by rtftext and by
# LibreOffice:
#   foreign_rtf_check.sh text RTFTEXT        rtftext's text of every fixture equals the NAME.txt
#                                            beside it, with the exit status and message the
#                                            fixture calls for (no RTF, cut short)
#   foreign_rtf_check.sh libreoffice RTFTEXT LibreOffice's text of every fixture holds the same
#                                            words as ours, apart from the differences
#                                            foreign_rtf_compare.py lists
#   foreign_rtf_check.sh print RTFPRINT      rtfprint prints every fixture with the exit status and
#                                            message it calls for, and pdftotext finds the words of
#                                            NAME.txt (those of three or more ASCII letters and
#                                            digits) in the PDF; a cut file prints what it has;
#                                            NAME.pages lists per printed page (from 1) a text
#                                            the page shows, or after "!" one it does not show;
#                                            the libreoffice half holds LibreOffice's print of
#                                            the fixture to the same list
# The LibreOffice half exits 77 when soffice is missing and CI is unset (skipped), the print half
# likewise without pdftotext; in CI they fail.
set -uo pipefail
mode=$1
tool=$2  # rtftext, or rtfprint in print mode
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
data=$root/tests/data/richtext/foreign
work=$(mktemp -d "${TMPDIR:-/tmp}/foreign-rtf.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "foreign_rtf_check: $*" >&2; exit 1; }
if [ "$mode" = print ] && ! command -v pdftotext >/dev/null; then
  [ -n "${CI:-}" ] && fail "pdftotext is missing (scripts/install-deps installs it)"
  echo "foreign_rtf_check: pdftotext is not installed" >&2
  exit 77
fi

# The exit status and the word of the message each fixture calls for.
expected_status() {
  case "$1" in
    not_rtf) echo "1 no RTF" ;;
    # rtftext fails on a cut file; rtfprint prints what it has and only warns.
    truncated) if [ "$mode" = print ]; then echo "0 truncated"; else echo "3 truncated"; fi ;;
    *) echo "0 -" ;;
  esac
}

# The texts NAME.pages asks of each page of a printed PDF (from 1): "N text" must show, "N !text"
# must not.
check_pages() {
  local name=$1 pdf=$2 who=$3 page want
  while read -r page want; do
    pdftotext -f "$page" -l "$page" "$pdf" "$work/$name.page" ||
      fail "$name: pdftotext cannot read page $page of $who's PDF"
    if [ "${want#!}" != "$want" ]; then
      grep -q -F -- "${want#!}" "$work/$name.page" &&
        fail "$name: page $page of $who's PDF shows \"${want#!}\": $(cat "$work/$name.page")"
    else
      grep -q -F -- "$want" "$work/$name.page" ||
        fail "$name: page $page of $who's PDF does not show \"$want\": $(cat "$work/$name.page")"
    fi
  done <"$data/$name.pages"
}

count=0
for rtf in "$data"/*.rtf; do
  name=$(basename "$rtf" .rtf)
  read -r status word < <(expected_status "$name")
  if [ "$mode" = print ]; then
    timeout 120 "$tool" "$rtf" "$work/$name.pdf" 2>"$work/$name.err"
  else
    timeout 60 "$tool" "$rtf" "$work/$name.txt" 2>"$work/$name.err"
  fi
  got=$?
  [ "$got" = "$status" ] || fail "$name: exit status $got, expected $status ($(cat "$work/$name.err"))"
  if [ "$word" != - ]; then
    grep -q "$word" "$work/$name.err" || fail "$name: the message does not say \"$word\": $(cat "$work/$name.err")"
  fi
  if [ "$mode" = print ] && [ -f "$data/$name.txt" ]; then
    pdftotext "$work/$name.pdf" "$work/$name.printed" || fail "$name: pdftotext cannot read the printed PDF"
    for word in $(grep -o -E '[A-Za-z0-9]{3,}' "$data/$name.txt"); do
      grep -q -F -- "$word" "$work/$name.printed" || fail "$name: \"$word\" is not printed: $(cat "$work/$name.printed")"
    done
  fi
  if [ "$mode" = print ] && [ -f "$data/$name.pages" ]; then
    check_pages "$name" "$work/$name.pdf" rtfprint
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
[ "$mode" = print ] && { echo "foreign_rtf_check: rtfprint printed $count fixtures as expected"; exit 0; }

mapfile -t compared < <(python3 "$here/foreign_rtf_compare.py" --compared "$data")
"$root/tests/tools/office-convert.sh" soffice txt:Text "$work/lo" "${compared[@]}"
status=$?
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || fail "LibreOffice could not convert the fixtures"
python3 "$here/foreign_rtf_compare.py" "$work" "$work/lo" || fail "LibreOffice's text and ours differ"
# The pages LibreOffice prints show what NAME.pages asks of ours.
if command -v pdftotext >/dev/null; then
  for pages in "$data"/*.pages; do
    name=$(basename "$pages" .pages)
    "$root/tests/tools/office-convert.sh" soffice pdf "$work/lo" "$data/$name.rtf" ||
      fail "LibreOffice could not print $name.rtf"
    check_pages "$name" "$work/lo/$name.pdf" LibreOffice
  done
else
  [ -n "${CI:-}" ] && fail "pdftotext is missing (scripts/install-deps installs it)"
  echo "foreign_rtf_check: pdftotext is not installed; LibreOffice's pages not checked" >&2
fi
echo "foreign_rtf_check: LibreOffice's text agrees with ours for every fixture"
