#!/usr/bin/env bash
# Films of runs (neurotank-headless --video): their frames and size as
# ffprobe reads them; a decoded frame against the very pixels the runner
# drew (caught by a stand-in ffmpeg that keeps its input); the same command
# twice, frame for frame; a killed film that still plays, a stopped one
# finished; ffmpeg dying mid-run; and bad targets and a missing ffmpeg
# refused before the run.
set -euo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits while the runner PID lives and CONDITION (a command) fails, for a
# minute at most; fails the test if the condition never holds.
waitfor() {  # PID WHAT CONDITION...
  local pid=$1 what=$2 until=$((SECONDS + 60)); shift 2
  until "$@"; do
    kill -0 "$pid" 2> /dev/null || fail "the runner ended before $what"
    [ "$SECONDS" -lt "$until" ] || fail "no $what within a minute"
    sleep 0.05
  done
}
grown() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; }
probe() {  # FILE: width,height,frames
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$1"
}

echo "frames and size"
"$runner" --seed 1 --steps 120 --video-every 2 --video "$work/a.mp4" > "$work/a.log"
[ "$(probe "$work/a.mp4")" = "800,600,60" ] || fail "120 steps, one frame in two: $(probe "$work/a.mp4")"
[ ! -e "$work/a.mp4.part" ] || fail "the .part file stayed"
"$runner" --seed 1 --steps 120 > "$work/plain.log"
cmp -s "$work/a.log" "$work/plain.log" || fail "filming changed the log"
# A tank larger than 1920 x 1080 is scaled to fit; an odd size is padded.
"$runner" --seed 2 --steps 10 --set width=4000 --set height=3000 --video "$work/big.mp4" > /dev/null
[ "$(probe "$work/big.mp4")" = "1440,1080,10" ] || fail "4000 x 3000: $(probe "$work/big.mp4")"
"$runner" --seed 2 --steps 10 --set width=801 --set height=333 --video "$work/odd.mp4" > /dev/null
[ "$(probe "$work/odd.mp4")" = "802,334,10" ] || fail "801 x 333: $(probe "$work/odd.mp4")"
# From generation 1 of seed 3: no frame of generation 0.
"$runner" --seed 3 --generations 2 --video-from 1 --video-every 100 --video "$work/from.mp4" > "$work/from.log"
second=$(awk '/^1  length: / { print $3 }' "$work/from.log")
[ "$(probe "$work/from.mp4" | cut -d, -f3)" = $(( (second + 99) / 100 )) ] || fail "--video-from 1: $(probe "$work/from.mp4")"

echo "a decoded frame against the pixels drawn"
mkdir "$work/bin"
# It keeps its input, and makes the file it was asked for (its last word).
printf '#!/bin/sh\nfor a; do last=$a; done\ncat > "%s/raw.rgba"\n: > "$last"\n' "$work" > "$work/bin/ffmpeg"
chmod +x "$work/bin/ffmpeg"
PATH="$work/bin:$PATH" "$runner" --seed 1 --steps 40 --video "$work/caught.mp4" > /dev/null
[ "$(stat -c %s "$work/raw.rgba")" = $(( 40 * 800 * 600 * 4 )) ] || fail "the frames handed to ffmpeg"
"$runner" --seed 1 --steps 40 --video "$work/b.mp4" > /dev/null
ffmpeg -v error -i "$work/b.mp4" -f rawvideo -pix_fmt rgba "$work/decoded.rgba"
/usr/bin/python3 - "$work/raw.rgba" "$work/decoded.rgba" <<'PY' || fail "a decoded frame is not the drawn one"
import sys
import numpy as np
size = 600 * 800 * 4
raw = np.fromfile(sys.argv[1], np.uint8).reshape(-1, 600, 800, 4)[..., :3].astype(int)
dec = np.fromfile(sys.argv[2], np.uint8).reshape(-1, 600, 800, 4)[..., :3].astype(int)
assert raw.shape == dec.shape, (raw.shape, dec.shape)
for k in (0, 20, 39):
    diff = np.abs(raw[k] - dec[k])
    # H.264 in yuv420p loses a little everywhere and more at sharp edges.
    assert diff.mean() < 3, (k, diff.mean())
    assert (diff.max(axis=-1) < 48).mean() > 0.97, (k, (diff.max(axis=-1) < 48).mean())
# Another step's frame is far from it: the comparison can tell.
assert np.abs(raw[0] - dec[39]).mean() > 2 * np.abs(raw[39] - dec[39]).mean()
PY

echo "the same command twice"
"$runner" --seed 1 --steps 40 --video "$work/c.mp4" > /dev/null
ffmpeg -v error -i "$work/b.mp4" -f framemd5 "$work/b.md5"
ffmpeg -v error -i "$work/c.mp4" -f framemd5 "$work/c.md5"
cmp -s "$work/b.md5" "$work/c.md5" || fail "two films of one run differ"
cmp -s "$work/b.mp4" "$work/c.mp4" || fail "two films of one run differ in their bytes"

echo "the other kinds"
"$runner" --seed 1 --steps 8 --video "$work/d.webm" > /dev/null
[ "$(probe "$work/d.webm")" = "800,600,8" ] || fail "webm: $(probe "$work/d.webm")"
"$runner" --seed 1 --steps 6 --set width=200 --set height=150 --video "$work/e.gif" > /dev/null
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/e.gif")" = gif ] || fail "gif"

echo "stopped, killed, and ffmpeg gone"
"$runner" --seed 4 --generations 1000 --video "$work/stop.mp4" > /dev/null &
pid=$!
waitfor "$pid" "a film being written" grown "$work/stop.mp4.part" 1
sleep 0.5
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
[ "$status" = 143 ] || fail "a stopped film's run ended with $status"
frames=$(probe "$work/stop.mp4" | cut -d, -f3)
[ "$frames" -gt 0 ] || fail "the stopped film does not play"
"$runner" --seed 4 --generations 1000 --video "$work/kill.mp4" > /dev/null &
pid=$!
waitfor "$pid" "200 kB of film" grown "$work/kill.mp4.part" 200000
kill -KILL "$pid"
wait "$pid" || true
sleep 1  # ffmpeg ends its file once its input closes
frames=$(probe "$work/kill.mp4.part" | cut -d, -f3)
[ "$frames" -gt 0 ] || fail "a killed film does not play up to its last fragment"
# A stopped ffmpeg (SIGSTOP) holds a stop up no longer than the frame and
# five seconds: the film stays as its .part, the status is the signal's.
# (Before, the write to its pipe waited for ever.)
"$runner" --seed 4 --generations 1000 --video "$work/held.mp4" --save "$work/held.tank" > /dev/null 2> "$work/held.err" &
pid=$!
waitfor "$pid" "a film being written" grown "$work/held.mp4.part" 1
ffpid=$(pgrep -P "$pid" ffmpeg)
kill -STOP "$ffpid"
kill -TERM "$pid"
until=$((SECONDS + 60))
while kill -0 "$pid" 2> /dev/null; do
  [ "$SECONDS" -lt "$until" ] || { kill -KILL "$pid" "$ffpid"; fail "a stopped ffmpeg held up the stop for a minute"; }
  sleep 0.05
done
status=0; wait "$pid" || status=$?
[ "$status" = 143 ] || { cat "$work/held.err"; fail "the stop with ffmpeg stopped ended with $status"; }
[ -e "$work/held.mp4.part" ] && [ ! -e "$work/held.mp4" ] || fail "the stopped ffmpeg's film is not kept as its .part"
[ -s "$work/held.tank" ] || fail "the stop with ffmpeg stopped saved no tank"
kill -0 "$ffpid" 2> /dev/null && fail "ffmpeg was left behind"
printf '#!/bin/sh\nhead -c 5000000 > /dev/null\nexit 1\n' > "$work/bin/ffmpeg"
status=0
PATH="$work/bin:$PATH" "$runner" --seed 1 --steps 200 --video "$work/f.mp4" --data "$work/f.csv" \
  --save "$work/f.tank" > "$work/f.log" 2> "$work/f.err" || status=$?
[ "$status" = 1 ] || fail "ffmpeg dying: status $status"
grep -q "ffmpeg stopped taking the film's frames" "$work/f.err" || { cat "$work/f.err"; fail "ffmpeg dying is not said"; }
[ -s "$work/f.tank" ] && [ -s "$work/f.csv" ] || fail "ffmpeg dying lost the other outputs"

echo "refused before the run"
for row in "--video $work/no/such/folder/a.mp4|cannot write" "--video $work/a.avi|must end in .mp4" \
           "--video $work/g.mp4 --checkpoint $work/g.cp|--video and --checkpoint" \
           "--video-every 2|go with --video" "--video $work/g.mp4 --video-size 801x600|--video-size takes" \
           "--video $work/g.mp4 --log $work/g.mp4|name the same file" \
           "--video $work/g.mp4 --phylogeny $work/g.mp4.part|name the same file" \
           "--video $work/g.mp4 --log $work/g.mp4.part|name the same file" \
           "--video $work/g.gif --video-from 10|so no frame would be filmed" \
           "--video $work/g.gif --generations 3 --video-from 3|so no frame would be filmed"; do
  args=${row%%|*} says=${row#*|}
  status=0
  # shellcheck disable=SC2086 # the options, word by word
  "$runner" --seed 1 --steps 10 $args > "$work/r.out" 2> "$work/r.err" || status=$?
  [ "$status" = 2 ] || fail "'$args' ended with $status, not 2"
  grep -q -- "$says" "$work/r.err" || { cat "$work/r.err"; fail "'$args' did not say '$says'"; }
done
status=0
PATH=/nonexistent "$runner" --seed 1 --steps 10 --video "$work/h.mp4" 2> "$work/r.err" || status=$?
[ "$status" = 2 ] && grep -q "needs ffmpeg" "$work/r.err" || fail "a missing ffmpeg is not refused ($status)"
[ ! -e "$work/h.mp4.part" ] || fail "a refused film left a file"
[ ! -e "$work/g.mp4" ] && [ ! -e "$work/g.gif" ] || fail "a refused film left a file"

echo "a film of no frame, a link, and the name's case"
for kind in gif mp4 webm webp; do
  status=0
  "$runner" --seed 1 --steps 30 --generations 1000 --video-from 999 --video "$work/none.$kind" > /dev/null \
    2> "$work/r.err" || status=$?
  [ "$status" = 1 ] || fail "a $kind of no frame ended with $status"
  grep -q "no frame was filmed" "$work/r.err" || { cat "$work/r.err"; fail "a $kind of no frame is not said"; }
  [ ! -e "$work/none.$kind" ] && [ ! -e "$work/none.$kind.part" ] || fail "a $kind of no frame left a file"
done
# Through a symbolic link, as --save goes: the link stays, the film is its
# target, and the .part lay beside the target (a .part beside the link
# would make --phylogeny there no clash).
mkdir "$work/films"
ln -s films/real.mp4 "$work/link.mp4"
"$runner" --seed 1 --steps 10 --video "$work/link.mp4" --phylogeny "$work/link.mp4.part" > /dev/null
[ -L "$work/link.mp4" ] || fail "the film replaced its link"
[ "$(probe "$work/films/real.mp4")" = "800,600,10" ] || fail "the link's target is not the film"
status=0
"$runner" --seed 1 --steps 10 --video "$work/link.mp4" --data "$work/films/real.mp4.part" 2> "$work/r.err" || status=$?
[ "$status" = 2 ] && grep -q "name the same file" "$work/r.err" || fail "the target's .part is not kept apart ($status)"
"$runner" --seed 1 --steps 10 --video "$work/upper.MP4" > /dev/null
[ "$(probe "$work/upper.MP4")" = "800,600,10" ] || fail ".MP4 is not filmed as .mp4"
echo "films agree"
