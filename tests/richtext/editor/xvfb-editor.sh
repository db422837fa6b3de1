#!/usr/bin/env bash
# The edit control against the desktop's clipboard on a virtual X server (the test binary's
# --xvfb-editor mode, with a second process of it as the peer). Exit 77 (skipped) when a tool is
# missing, unless CI is set: there that is a failure.
set -u
binary=$1

for tool in xvfb-run xdotool xclip soffice timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then
      echo "$tool is missing; it is required when CI is set"
      exit 1
    fi
    echo "skipped: $tool is missing"
    exit 77
  fi
done

# The X keyboard library hands strndup a counted buffer without a terminating NUL, which ASan's
# strict string checks report as an overflow inside that library; they stay on for our own code.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
QT_QPA_PLATFORM=xcb timeout 280 xvfb-run -a -s "-screen 0 1024x768x24" "$binary" --xvfb-editor
