#!/usr/bin/env bash
# The spell-check hook with a real checker: runs the SpellHunspell tests of the editor's test
# binary, whose add-on keeps "hunspell -a -d en_US" open. Exit 77 (skipped) when hunspell or its
# English dictionary is missing, unless CI is set: there that is a failure.
set -u
binary=$1
here=$(dirname "$0")

. "$here/../../tools/require-tools.sh"
require_tools hunspell
if ! hunspell -D 2>&1 </dev/null | grep -q "en_US$"; then
  if [ -n "${CI:-}" ]; then
    echo "the hunspell dictionary en_US is missing; it is required when CI is set"
    exit 1
  fi
  echo "skipped: the hunspell dictionary en_US is missing"
  exit 77
fi
AMPWISE_SPELL_HUNSPELL=1 exec "$binary" --gtest_filter='SpellHunspell.*'
