#!/usr/bin/env bash
# The edit control against the desktop's clipboard on a virtual X server (the test binary's
# --xvfb-editor mode, with a second process of it as the peer). Exit 77 (skipped) when a tool is
# missing, unless CI is set: there that is a failure.
set -u
binary=$1

. "$(dirname "$0")/../../tools/require-tools.sh"
require_tools xvfb-run xdotool xclip soffice timeout

. "$(dirname "$0")/xvfb-session.sh"
xvfb_asan_options
QT_QPA_PLATFORM=xcb timeout 840 xvfb-run -a -s "-screen 0 1024x768x24" "$binary" --xvfb-editor
