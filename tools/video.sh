#!/usr/bin/env bash
# The README's moving picture: seed 1 evolved for 30 generations without a
# picture, then 1,200 steps of its generation 30 filmed at one frame in six,
# half size, as an animated GIF (docs/evolution.gif, well under 2 MB).
#   tools/video.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/neurotank-headless" --seed 1 --generations 30 --save "$work/evolved.tank" > /dev/null
"$build/neurotank-headless" --load "$work/evolved.tank" --generations 1000 --steps 1200 --video-every 6 \
  --video-size 400x300 --video docs/evolution.gif > /dev/null
echo "wrote docs/evolution.gif ($(stat -c %s docs/evolution.gif) bytes)"
