#!/usr/bin/env bash
# The Slurm task script (study/slurm-task.sh) without a cluster: a fake
# scontrol on the PATH that says the job's state and records what it is
# asked, and a fake sweep program for the job. A stop while the job is
# RUNNING (the time limit's warning, scancel --signal=TERM) requeues the
# task; a stop of a CANCELLED job (a plain scancel) does not; a job that
# ends by itself is never requeued; its status is the task's.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
script=$here/study/slurm-task.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/neurotank-slurm-task.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir -p "$work/bin"
# scontrol: "show job ID" answers with $FAKE_STATE; every call is recorded.
cat > "$work/bin/scontrol" <<'X'
#!/bin/bash
echo "$*" >> "$FAKE_CALLS"
[ "$1" = show ] && echo "JobId=$3 JobName=neurotank-sweep JobState=$FAKE_STATE Reason=None"
exit 0
X
# The sweep program: "job FOLDER NAME", recorded; runs until it ends by
# itself (FAKE_END) or is stopped, which it answers as the runner does.
cat > "$work/sweep" <<'X'
#!/bin/bash
echo "$*" > "$FAKE_ARGS"
trap 'exit 143' TERM
touch "$FAKE_STARTED"
if [ -n "${FAKE_END:-}" ]; then exit "$FAKE_END"; fi
while :; do sleep 0.05; done
X
chmod +x "$work/bin/scontrol" "$work/sweep"
printf 'pellets-21_seed-1\npellets-21_seed-2\n' > "$work/list"

# STATE END STOP: runs the task of the list's second line; stops it with
# SIGTERM when STOP is "stop". Leaves its exit status in $status and its
# output in $work/out.
task() {
  local state=$1 end=$2 stop=$3
  rm -f "$work/calls" "$work/args" "$work/started"
  FAKE_STATE=$state FAKE_END=$end FAKE_CALLS=$work/calls FAKE_ARGS=$work/args FAKE_STARTED=$work/started \
    SLURM_ARRAY_TASK_ID=1 SLURM_JOB_ID=77 PATH="$work/bin:$PATH" \
    bash "$script" "$work/list" "$work/sweep" "$work/a folder'\$(x)" > "$work/out" 2>&1 &
  local pid=$!
  for _ in $(seq 600); do [ -e "$work/started" ] && break; sleep 0.05; done
  [ -e "$work/started" ] || fail "the job did not start"
  [ "$stop" = stop ] && kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
}

while IFS='|' read -r state end stop want requeued; do
  task "$state" "$end" "$stop"
  [ "$(cat "$work/args")" = "job --threads 1 $work/a folder'\$(x) pellets-21_seed-2" ] || fail "the job's arguments: $(cat "$work/args")"
  [ "$status" = "$want" ] || { cat "$work/out"; fail "$state/$end/$stop: status $status, not $want"; }
  if [ "$requeued" = yes ]; then
    grep -qx "requeue 77" "$work/calls" || { cat "$work/out"; fail "$state/$stop: not requeued"; }
    grep -q "requeued to go on from its checkpoint" "$work/out" || fail "$state/$stop: the requeue not said"
  else
    ! grep -q requeue "$work/calls" 2>/dev/null || { cat "$work/out"; fail "$state/$end/$stop: requeued"; }
    [ "$stop" != stop ] || grep -q "with the job $state: not requeued" "$work/out" || fail "$state: the cancel not said"
  fi
  echo "ok: job $state, $stop, ended $want, requeued: $requeued"
done <<'ROWS'
RUNNING||stop|143|yes
CANCELLED||stop|143|no
COMPLETING||stop|143|no
RUNNING|0|none|0|no
RUNNING|1|none|1|no
ROWS
