#!/usr/bin/env bash
# Makes docs/screenshot.png: the real program in a live generation under
# Xvfb, one fish clicked so that its brain panel shows.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=build/tests/neurotank-window-tests
[ -x "$tests" ] || { echo "screenshot: build the tests first (make test)" >&2; exit 1; }
ppm=$(mktemp --suffix=.ppm)
trap 'rm -f "$ppm"' EXIT
NEUROTANK_SCREENSHOT="$ppm" xvfb-run -a -s '-screen 0 1024x768x24' \
  "$tests" --gtest_filter='livewindow.ReadmeScreenshot' --gtest_brief=1
mkdir -p docs
pnmtopng -compression 9 "$ppm" > docs/screenshot.png
echo "wrote docs/screenshot.png"
