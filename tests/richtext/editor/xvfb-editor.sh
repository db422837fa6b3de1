#!/usr/bin/env bash
# The edit control against the desktop's clipboard on a virtual X server (the test binary's
# --xvfb-editor mode, with a second process of it as the peer). Exit 77 (skipped) when a tool is
# missing, unless CI is set: there that is a failure.
set -u
binary=$1

. "$(dirname "$0")/../../tools/require-tools.sh"
require_tools xvfb-run xdotool xclip soffice timeout

# The X keyboard library hands strndup a counted buffer without a terminating NUL, which ASan's
# strict string checks report as an overflow inside that library; they stay on for our own code.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
QT_QPA_PLATFORM=xcb timeout 280 xvfb-run -a -s "-screen 0 1024x768x24" "$binary" --xvfb-editor
