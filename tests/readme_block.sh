#!/bin/sh
# Prints the code block of README that follows the line
# "<!-- tests/SCRIPT runs the block below -->", without its indent, so that
# a test runs a recipe exactly as the README shows it.
# Usage: readme_block.sh README SCRIPT
set -eu
awk -v marker="<!-- tests/$2 runs the block below -->" '
  $0 == marker { on = 1; next }
  on && /^    / { print substr($0, 5); next }
  on { exit }' "$1"
