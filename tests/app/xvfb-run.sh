#!/usr/bin/env bash
# Runs a session script against the real program on a virtual X server without a window manager.
# The session runs in a fresh folder `cwd` (where the program starts) with its own settings folder,
# and is called as SESSION PROGRAM LOG.
# Usage: xvfb-run.sh PROGRAM SESSION. Exit 77 (skipped) when a tool is missing, unless CI is set.
set -u
program=$(realpath "$1")
session=$(realpath "$2")

. "$(dirname "$0")/../tools/require-tools.sh"
require_tools xvfb-run xdotool timeout ss

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/config"
XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x1024x24" "$session" "$program" "$work/program.log"
