#!/usr/bin/env bash
# Makes docs/screenshot.png, the real program in a live generation under
# Xvfb with one fish clicked so that its brain panel shows, and
# docs/chart.png, the evolution chart after half a minute of fast evolution.
set -euo pipefail
cd "$(dirname "$0")/.."
shooter=build/neurotank-screenshot
[ -x "$shooter" ] || { echo "screenshot: build $shooter first (make screenshot)" >&2; exit 1; }
ppm=$(mktemp --suffix=.ppm)
trap 'rm -f "$ppm"' EXIT
mkdir -p docs
xvfb-run -a -s '-screen 0 1024x768x24' "$shooter" build/neurotank "$ppm"
pnmtopng -compression 9 "$ppm" > docs/screenshot.png.tmp
mv docs/screenshot.png.tmp docs/screenshot.png
echo "wrote docs/screenshot.png"
xvfb-run -a -s '-screen 0 1024x768x24' "$shooter" build/neurotank "$ppm" --chart --seed 1
pnmtopng -compression 9 "$ppm" > docs/chart.png.tmp
mv docs/chart.png.tmp docs/chart.png
echo "wrote docs/chart.png"
