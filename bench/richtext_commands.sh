#!/usr/bin/env bash
# The rich-text commands benchmark: every figure of the richtext_commands program in a process of
# its own, so that no figure runs on memory another one left. Prints one line per figure; exits 1
# when a bound is missed. Run by scripts/bench from the repository root after the build, or with
# the build folder as its first argument.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
program=$build/bench/richtext_commands
[ -x "$program" ] || { echo "richtext_commands: $program is not built" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
failed=0
for figure in $("$program" --list); do
  timeout 600 "$program" "$figure" || failed=1
done
exit "$failed"
