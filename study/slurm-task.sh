#!/bin/bash
# One Slurm task of a neurotank sweep, submitted by neurotank-sweep as
#   sbatch --array=0-N ... slurm-task.sh LIST SWEEP FOLDER THREADS
# It runs the job named on line TASK + 1 of LIST as
# `SWEEP job --threads THREADS FOLDER NAME`.
# Every value comes as an argument, never as text of this script.
#
# SIGTERM with the job still RUNNING (the warning before the time limit,
# scancel --signal=TERM, a preemption's grace time) is a pause: the runner
# saves its checkpoint, and the task goes back in the queue to go on from
# there. A plain scancel marks the job CANCELLED before it signals: the
# runner saves its checkpoint all the same, and the task ends cancelled.
set -u
list=$1 sweep=$2 folder=$3 threads=${4:-1}
name=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" "$list")
"$sweep" job --threads "$threads" "$folder" "$name" &
child=$!
stopped=
trap 'stopped=1; kill -TERM "$child" 2>/dev/null' TERM INT HUP
wait "$child"
status=$?
# A trapped signal ends the first wait early; the job is waited for again.
while kill -0 "$child" 2>/dev/null; do
  wait "$child"
  status=$?
done
if [ -n "$stopped" ] && [ "$status" -ne 0 ]; then
  state=$(scontrol show job "$SLURM_JOB_ID" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | head -n 1)
  if [ "$state" = RUNNING ]; then
    echo "neurotank-sweep: $name stopped (status $status); requeued to go on from its checkpoint"
    scontrol requeue "$SLURM_JOB_ID"
  else
    echo "neurotank-sweep: $name stopped (status $status) with the job ${state:-gone}: not requeued; its checkpoint is kept"
  fi
fi
exit "$status"
