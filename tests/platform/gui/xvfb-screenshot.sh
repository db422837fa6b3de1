#!/usr/bin/env bash
# Shows a real window on a virtual X server (the test binary's --screenshot mode) and checks that the
# PNG taken of it has the window's size, 320 x 200. Exit 77 (skipped) when xvfb-run is missing, unless
# CI is set: there that is a failure.
set -u
binary=$1
out=$2

if ! command -v xvfb-run >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "xvfb-run is missing (package xvfb); it is required when CI is set"
    exit 1
  fi
  echo "skipped: xvfb-run is missing (package xvfb)"
  exit 77
fi

rm -f "$out"
# The X keyboard library hands strndup a counted buffer without a terminating NUL, which ASan's
# strict string checks report as an overflow inside that library; they stay on for our own code.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
if ! QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$binary" --screenshot "$out"; then
  echo "the window program failed"
  exit 1
fi

python3 - "$out" <<'PY'
import struct
import sys

path = sys.argv[1]
try:
    data = open(path, "rb").read()
except OSError as error:
    sys.exit("no screenshot: %s" % error)
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    sys.exit("%s is not a PNG file" % path)
width, height = struct.unpack(">II", data[16:24])
if (width, height) != (320, 200):
    sys.exit("screenshot is %dx%d, expected 320x200" % (width, height))
print("screenshot %s: %dx%d" % (path, width, height))
PY
