#!/usr/bin/env bash
# A single-node Slurm cluster in a folder of its own, for the sweep's tests:
#   slurm-cluster.sh start DIR PORT [MAXARRAYSIZE]
#                                     munged, slurmctld and slurmd, ready when
#                                     this returns; prints what to export
#   slurm-cluster.sh stop DIR         stops all three
# Nothing of the machine's own configuration changes. Runs as root (the
# daemons run their tasks as root); PORT and PORT + 1 must be free.
set -euo pipefail

cmd=${1:?start or stop}
dir=$(realpath -m "${2:?a folder}")

stopall() {
  for f in slurmd.pid slurmctld.pid munged.pid; do
    [ -s "$dir/$f" ] && kill "$(cat "$dir/$f")" 2>/dev/null || true
  done
  # Gone once their pid files' processes are.
  for _ in $(seq 100); do
    alive=0
    for f in slurmd.pid slurmctld.pid munged.pid; do
      [ -s "$dir/$f" ] && kill -0 "$(cat "$dir/$f")" 2>/dev/null && alive=1
    done
    [ $alive = 0 ] && return 0
    sleep 0.1
  done
}

case $cmd in
  stop) stopall; exit 0 ;;
  start) ;;
  *) echo "slurm-cluster: start or stop, not $cmd" >&2; exit 2 ;;
esac

port=${3:?a port}
maxarray=${4:-1001}
[ "$(id -u)" -eq 0 ] || { echo "slurm-cluster: runs as root" >&2; exit 1; }
mkdir -p "$dir/state" "$dir/spool"
host=$(hostname -s)

head -c 1024 /dev/urandom > "$dir/munge.key"
chmod 400 "$dir/munge.key"
munged --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
  --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munged.seed"

cat > "$dir/slurm.conf" <<CONF
ClusterName=neurotanktest
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
MpiDefault=none
ReturnToService=2
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
SchedulerType=sched/backfill
SchedulerParameters=sched_interval=1
MinJobAge=600
MaxArraySize=$maxarray
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=tests Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

export SLURM_CONF=$dir/slurm.conf
slurmctld -c
slurmd
for _ in $(seq 300); do
  state=$(sinfo -h -o %t 2>/dev/null || true)
  [ "$state" = idle ] && { echo "export SLURM_CONF=$dir/slurm.conf"; exit 0; }
  sleep 0.1
done
echo "slurm-cluster: the node did not become idle (sinfo says '${state:-nothing}'); see $dir/*.log" >&2
stopall
exit 1
