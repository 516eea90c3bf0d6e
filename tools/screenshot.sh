#!/usr/bin/env bash
# Makes docs/screenshot.png: the real program in a live generation under
# Xvfb, one fish clicked so that its brain panel shows.
set -euo pipefail
cd "$(dirname "$0")/.."
shooter=build/neurotank-screenshot
[ -x "$shooter" ] || { echo "screenshot: build $shooter first (make screenshot)" >&2; exit 1; }
ppm=$(mktemp --suffix=.ppm)
trap 'rm -f "$ppm"' EXIT
xvfb-run -a -s '-screen 0 1024x768x24' "$shooter" build/neurotank "$ppm"
mkdir -p docs
pnmtopng -compression 9 "$ppm" > docs/screenshot.png.tmp
mv docs/screenshot.png.tmp docs/screenshot.png
echo "wrote docs/screenshot.png"
