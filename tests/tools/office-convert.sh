#!/usr/bin/env bash
# Runs a real reader over exported files, for the tests that check what the program writes.
#
#   office-convert.sh CONVERTER FORMAT OUTDIR FILE...
#
# CONVERTER soffice: LibreOffice headless converts every FILE to FORMAT ("pdf", "txt", ...) into
#   OUTDIR, named after the file with the format's extension.
# CONVERTER chromium: Chromium headless loads every FILE; FORMAT "dom" writes the document as the
#   browser holds it after its scripts ran to OUTDIR/<name>.dom.html, FORMAT "pdf" prints it to
#   OUTDIR/<name>.pdf.
#
# Every call gets a fresh profile in a temporary folder (removed afterwards), so parallel tests
# share none, and runs under `timeout $OFFICE_CONVERT_LIMIT` (default 300 s: a LibreOffice start
# takes 45-50 s on a machine at load 20, a profile copied from an earlier start saves only a few of
# them, and a call may convert several files). Exit status: 0 when every file was converted, 77 when
# the program is missing and CI is unset (the caller skips), 2 for a usage error, else 1.
set -uo pipefail
limit=${OFFICE_CONVERT_LIMIT:-300}

usage() {
  echo "usage: office-convert.sh soffice|chromium FORMAT OUTDIR FILE..." >&2
  exit 2
}

[ $# -ge 4 ] || usage
converter=$1
format=$2
outdir=$3
shift 3

missing() {
  if [ -z "${CI:-}" ]; then
    echo "office-convert: $1 is not installed; skipped" >&2
    exit 77
  fi
  echo "office-convert: $1 is not installed (CI set: the check must run)" >&2
  exit 1
}

mkdir -p "$outdir" || exit 1
outdir=$(cd "$outdir" && pwd)
profile=$(mktemp -d "${TMPDIR:-/tmp}/office-convert.XXXXXX") || exit 1
trap 'rm -rf "$profile"' EXIT

status=0
case "$converter" in
  soffice)
    program=$(command -v soffice || command -v libreoffice) || missing soffice
    files=()
    for f in "$@"; do files+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); done
    HOME="$profile" timeout "$limit" "$program" --headless --norestore --nolockcheck \
      "-env:UserInstallation=file://$profile/user" --convert-to "$format" --outdir "$outdir" \
      "${files[@]}" >"$profile/log" 2>&1 || status=1
    for f in "$@"; do
      name=$(basename "$f")
      [ -s "$outdir/${name%.*}.${format%%:*}" ] || { status=1; echo "office-convert: no output for $f" >&2; }
    done
    [ $status -eq 0 ] || cat "$profile/log" >&2
    ;;
  chromium)
    program=$(command -v chromium || command -v chromium-browser) || missing chromium
    for f in "$@"; do
      name=$(basename "$f")
      url="file://$(cd "$(dirname "$f")" && pwd)/$name"
      common=(--headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check
              "--user-data-dir=$profile/user")
      case "$format" in
        dom)
          HOME="$profile" timeout "$limit" "$program" "${common[@]}" --dump-dom "$url" \
            >"$outdir/${name%.*}.dom.html" 2>>"$profile/log" || status=1
          ;;
        pdf)
          HOME="$profile" timeout "$limit" "$program" "${common[@]}" --no-pdf-header-footer \
            "--print-to-pdf=$outdir/${name%.*}.pdf" "$url" >>"$profile/log" 2>&1 || status=1
          ;;
        *) usage ;;
      esac
    done
    [ $status -eq 0 ] || tail -20 "$profile/log" >&2
    ;;
  *) usage ;;
esac
exit $status
