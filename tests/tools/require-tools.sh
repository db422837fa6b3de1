# Sourced by the checks that drive real programs. `require_tools NAME...` exits 77 (skipped) when one
# of them is missing, unless CI is set: there a missing program is a failure.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      if [ -n "${CI:-}" ]; then
        echo "$tool is missing; it is required when CI is set"
        exit 1
      fi
      echo "skipped: $tool is missing"
      exit 77
    fi
  done
}
