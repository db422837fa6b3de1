#!/usr/bin/env bash
# Runs a session script against the real program on a virtual X server without a window manager.
# The session runs in a fresh folder `cwd` (where the program starts) with its own settings folder,
# and is called as SESSION PROGRAM LOG.
# Usage: xvfb-run.sh PROGRAM SESSION. Exit 77 (skipped) when a tool is missing, unless CI is set.
set -u
program=$(realpath "$1")
session=$(realpath "$2")

for tool in xvfb-run xdotool timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then echo "$tool is missing; it is required when CI is set"; exit 1; fi
    echo "skipped: $tool is missing"; exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/config"
XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x1024x24" "$session" "$program" "$work/program.log"
