#!/usr/bin/env bash
# neurotank-sweep as its users run it, on the real engines:
#   sweep_test.sh parallel BUILD   GNU parallel: a sweep killed with SIGKILL
#       halfway and run again ends with every job's files equal to the
#       runner's own single runs; a job whose folder cannot be written is
#       reported; the report's medians are the data's.
#   sweep_test.sh slurm BUILD      a single-node Slurm cluster of its own: the
#       same experiment gives the same files; a task sent SIGTERM part way
#       is requeued and ends as if never stopped; a plain scancel is not.
#   sweep_test.sh pair BUILD       two jobs on GNU parallel and their report
#       (the quick tier's).
#   sweep_test.sh ssh BUILD        GNU parallel over ssh to a loopback sshd of
#       its own: a sweep stopped part way keeps its remote jobs' checkpoints.
# Exit 77 (skipped) for Slurm when not root, for ssh without sshd.
set -euo pipefail

mode=${1:?parallel or slurm}
build=$(realpath "${2:?the build folder}")
# Under the sanitizers a run is about eight times slower: the jobs run a
# quarter of the generations there, which keeps them long enough to be
# stopped part way (a second or so) and shows the same faults, since what is
# tested is how a job stops, goes on and ends, not how far it gets.
shorter=${3:-1}
gens() { echo $(($1 / shorter)); }
here=$(cd "$(dirname "$0")/.." && pwd)
sweep=$build/neurotank-sweep
runner=$build/neurotank-headless
work=$(mktemp -d "${TMPDIR:-/tmp}/neurotank-sweep-test.XXXXXX")
cluster=""
holder=""
mounted=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted"
  [ -n "$cluster" ] && bash "$here/tools/slurm-cluster.sh" stop "$cluster"
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
# Waits up to a minute (ten under the sanitizers) for a condition.
waitfor() {
  local what=$1; shift
  for _ in $(seq 6000); do "$@" && return 0; sleep 0.1; done
  fail "waited in vain for $what"
}

# The runner's own single run of a job: its lines, data file, phylogeny and
# tank.
single() {  # FOLDER SEED GENERATIONS SETTINGS...
  local out=$1 seed=$2 gens=$3; shift 3
  local sets=()
  for s in "$@"; do sets+=(--set "$s"); done
  mkdir -p "$out"
  "$runner" --seed "$seed" --generations "$gens" "${sets[@]}" --data "$out/data.csv" \
    --phylogeny "$out/phylogeny.csv" --save "$out/tank.txt" > "$out/log.txt"
}

# Every job of the experiment equal, file by file, to its single run.
sameasingle() {  # SWEEPDIR GENERATIONS SETTING-LISTS...: each "name=a,b"
  local dir=$1 gens=$2 seeds=$3; shift 3
  local combos=("")
  for list in "$@"; do
    local name=${list%%=*} values=${list#*=} next=()
    for c in "${combos[@]}"; do
      IFS=, read -ra vs <<< "$values"
      for v in "${vs[@]}"; do next+=("${c:+$c }$name=$v"); done
    done
    combos=("${next[@]}")
  done
  local checked=0 jobs=() pids=()
  # The single runs not made yet, side by side.
  for c in "${combos[@]}"; do
    for seed in $seeds; do
      local job="" sets=()
      for s in $c; do job+="${s%%=*}-${s#*=}_"; sets+=("$s"); done
      job+="seed-$seed"
      jobs+=("$job")
      if [ ! -d "$work/single/$job" ]; then
        single "$work/single/$job" "$seed" "$gens" "${sets[@]}" &
        pids+=($!)
      fi
    done
  done
  # Only these: a daemon of the test's own runs in the background too.
  for p in "${pids[@]}"; do wait "$p"; done
  for job in "${jobs[@]}"; do
    for f in log.txt data.csv phylogeny.csv tank.txt; do
      cmp -s "$work/single/$job/$f" "$dir/runs/$job/$f" || fail "$dir/runs/$job/$f differs from the single run's"
    done
    checked=$((checked + 1))
  done
  echo "  $checked jobs equal to their single runs"
}

finishedjobs() { ls "$1"/runs/*/tank.txt 2>/dev/null | wc -l; }
# Halfway through the sweep in $dir: a job has finished and another has a
# checkpoint from its first half, so that it is still running when a kill
# lands (jobs of a few tenths of a second; a checkpoint every 0.05 s).
halfway() {
  [ "$(finishedjobs "$dir")" -ge 1 ] || return 1
  for j in "$dir"/runs/*; do
    [ ! -f "$j/tank.txt" ] && [ "$(awk '$1 == "generation" { print $2; exit }' "$j/checkpoint.txt" 2>/dev/null)" -le $((small / 2)) ] 2>/dev/null && return 0
  done
  return 1
}

# Runs a command, its output kept in FILE; fails unless it exits with STATUS.
expectstatus() {  # STATUS FILE COMMAND...
  local want=$1 out=$2; shift 2
  local got=0
  "$@" > "$out" 2>&1 || got=$?
  [ "$got" = "$want" ] || { cat "$out"; fail "'$*' exited with $got, not $want"; }
}
# No runner of ours left running in FOLDER (its working folder is there).
norunnerin() {
  local p
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/cwd" 2>/dev/null)" in "$1"/*) return 1 ;; esac
  done
  return 0
}

small=$(gens 40)
cat > "$work/small.experiment" <<X
# two pellet counts, three seeds
pellets = 21, 30
seeds = 1-3
generations = $small
every = 0.05
X

# The quick tier's sweep: two jobs on GNU parallel, each equal to its
# single run, and their report.
if [ "$mode" = pair ]; then
  echo "a sweep of two jobs"
  printf 'seeds = 1-2\ngenerations = 5\n' > "$work/pair.experiment"
  expectstatus 0 "$work/pair.out" "$sweep" run "$work/pair.experiment" --out "$work/pair"
  grep -q "2 of 2 jobs run finished" "$work/pair.out" || { cat "$work/pair.out"; fail "the sweep's end"; }
  sameasingle "$work/pair" 5 "1 2"
  expectstatus 0 "$work/pair.out" "$sweep" report "$work/pair"
  [ "$(wc -l < "$work/pair/summary.csv")" = 6 ] || fail "summary.csv should have a header and 5 rows"
  # On two threads a job: the same folders, the same files.
  expectstatus 0 "$work/pair.out" "$sweep" run "$work/pair.experiment" --out "$work/pair2" --threads 2
  for s in 1 2; do
    cmp -s "$work/pair/runs/seed-$s/data.csv" "$work/pair2/runs/seed-$s/data.csv" ||
      fail "seed $s's data on two threads a job"
  done
  echo "ok"
  exit 0
fi

if [ "$mode" = parallel ]; then
  echo "a sweep killed with SIGKILL halfway, then run again"
  dir=$work/killed
  setsid "$sweep" run "$work/small.experiment" --out "$dir" --jobs 2 > "$work/first.out" 2>&1 &
  pid=$!
  waitfor "a finished job and a stopped one" halfway
  # The whole sweep at once (GNU parallel gives its jobs process groups of
  # their own; the session holds them all), as a machine that goes down.
  pkill -KILL -s "$pid" || true
  wait "$pid" 2>/dev/null || true
  # SIGKILL lands when the kernel gets to it, and a job GNU parallel forked
  # while pkill read the process list escapes it: kill again until nothing
  # of the session runs (its zombies hold no locks).
  sessiongone() { pkill -KILL -s "$pid" 2>/dev/null; ! ps -o stat= -s "$pid" | grep -qv '^Z'; }
  waitfor "the killed sweep's processes to end" sessiongone
  allfree() { for l in "$dir"/sweep/locks/*.lock; do flock -n "$l" true || return 1; done; }
  waitfor "every job's lock to be free" allfree
  done1=$(finishedjobs "$dir")
  [ "$done1" -lt 6 ] || fail "every job had finished before the kill"
  "$sweep" run "$work/small.experiment" --out "$dir" --jobs 2 > "$work/again.out" 2>&1 || { cat "$work/again.out"; fail "the sweep run again failed"; }
  cat "$work/again.out"
  grep -q "6 jobs: $done1 finished (skipped), [1-9][0-9]* interrupted (continued from their checkpoints), [0-9]* missing (run)" "$work/again.out" ||
    fail "the second run's counts"
  grep -q "$((6 - done1)) of $((6 - done1)) jobs run finished" "$work/again.out" || fail "the second run's end"
  sameasingle "$dir" "$small" "1 2 3" "pellets=21,30"

  echo "the sweep alone killed with SIGKILL: its jobs stop and save, and run again they go on"
  dir=$work/orphaned
  "$sweep" run "$work/small.experiment" --out "$dir" --jobs 2 > "$work/first.out" 2>&1 &
  pid=$!
  waitfor "a finished job and a stopped one" halfway
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  # Every job's lock is free once GNU parallel and its jobs have stopped.
  waitfor "the jobs of the killed sweep to stop" allfree
  [ "$(finishedjobs "$dir")" -lt 6 ] || fail "every job had finished before the kill"
  "$sweep" run "$work/small.experiment" --out "$dir" --jobs 2 > "$work/again.out" 2>&1 || { cat "$work/again.out"; fail "the sweep run again failed"; }
  cat "$work/again.out"
  grep -q "running elsewhere" "$work/again.out" && fail "jobs of the killed sweep were still running"
  grep -q "[1-9][0-9]* interrupted" "$work/again.out" || fail "no job was stopped part way with its checkpoint"
  sameasingle "$dir" "$small" "1 2 3" "pellets=21,30"

  echo "the sweep's process group killed (as a lost session or the OOM killer): its jobs stop and save, and a rerun at once waits for them"
  dir=$work/group
  setsid "$sweep" run "$work/small.experiment" --out "$dir" --jobs 2 > "$work/first.out" 2>&1 &
  pid=$!
  waitfor "a finished job and a stopped one" halfway
  kill -KILL -- "-$pid"   # the sweep and GNU parallel; the jobs have groups of their own
  wait "$pid" 2>/dev/null || true
  expectstatus 0 "$work/again.out" "$sweep" run "$work/small.experiment" --out "$dir" --jobs 2
  cat "$work/again.out"
  grep -q "running elsewhere" "$work/again.out" && fail "jobs were left to the killed sweep's runners"
  grep -q "6 of 6 jobs\|[1-9] of [1-9] jobs run finished; neurotank-sweep report" "$work/again.out" || fail "the rerun's end"
  norunnerin "$dir" || fail "a runner of the killed sweep is still running"
  sameasingle "$dir" "$small" "1 2 3" "pellets=21,30"

  echo "SIGHUP (a closed terminal) stops the sweep as SIGTERM does: its jobs save, and run again they go on"
  dir=$work/hangup
  "$sweep" run "$work/small.experiment" --out "$dir" --jobs 2 > "$work/first.out" 2>&1 &
  pid=$!
  waitfor "a finished job and a stopped one" halfway
  kill -HUP "$pid"
  status=0; wait "$pid" || status=$?
  [ "$status" = 1 ] || { cat "$work/first.out"; fail "the sweep stopped by SIGHUP exited with $status, not 1"; }
  grep -q "stopped by signal 15; checkpoint.txt holds" "$dir"/sweep/errors/*.txt || fail "no job saved its checkpoint on SIGHUP"
  norunnerin "$dir" || fail "jobs ran on after SIGHUP"
  expectstatus 0 "$work/again.out" "$sweep" run "$work/small.experiment" --out "$dir" --jobs 2
  grep -q "[1-9][0-9]* interrupted" "$work/again.out" || fail "no job was stopped part way with its checkpoint"
  sameasingle "$dir" "$small" "1 2 3" "pellets=21,30"

  echo "run a third time: nothing to do"
  "$sweep" run "$work/small.experiment" --out "$dir" > "$work/third.out"
  grep -q "6 jobs: 6 finished (skipped), 0 interrupted (continued from their checkpoints), 0 missing (run)" "$work/third.out" || fail "the third run's counts"
  grep -q "all 6 jobs have finished: nothing to run" "$work/third.out" || fail "the third run does not say all is done"
  # The second run, read through a file: progress lines counting the jobs
  # run between its first line and its last, the last of them all done.
  progress=$(sed -n '2,$p' "$work/again.out" | grep "^neurotank-sweep: progress: " || true)
  [ -n "$progress" ] || { cat "$work/again.out"; fail "no progress while the sweep ran"; }
  echo "$progress" | tail -1 | grep -Eq "progress: ([0-9]+) of \1 jobs finished, 0 running, 0 left" ||
    { cat "$work/again.out"; fail "the last progress line is not all done"; }
  tail -1 "$work/again.out" | grep -q "jobs run finished" || fail "progress after the sweep's last line"

  echo "the report"
  "$sweep" report "$dir" > "$work/report.out" || fail "report"
  cat "$work/report.out"
  [ "$(head -c 8 "$dir/report.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "report.png is not a PNG"
  grep -q "<svg" "$dir/report.svg" || fail "report.svg is not an SVG picture"
  # Generation 4 of pellets=30: the median of the three seeds' lengths.
  want=$(for s in 1 2 3; do awk -F, '$1 == 4 { print $2 }' "$dir/runs/pellets-30_seed-$s/data.csv"; done | sort -n | sed -n 2p)
  got=$(awk -F, '$1 == "pellets-30" && $3 == 4 { print $4 "," $5 }' "$dir/summary.csv")
  [ "$got" = "3,$want" ] || fail "summary.csv has '$got' for pellets-30's generation 4, the data '3,$want'"
  [ "$(wc -l < "$dir/summary.csv")" = $((1 + 2 * small)) ] || fail "summary.csv should have a header and 2 x $small rows"
  grep -q "^pellets 30 *3 *[0-9]" "$work/report.out" || fail "the report's table"
  grep -q "^  pellets 21 vs 30: median .* (3 seeds), p = " "$work/report.out" || fail "the report's comparison"

  echo "a job whose folder cannot be written"
  dir=$work/blocked
  mkdir -p "$dir/runs"
  printf 'pellets = 21\nseeds = 1-2\ngenerations = 2\n' > "$work/blocked.experiment"
  touch "$dir/runs/pellets-21_seed-2"   # a file where its folder goes
  if "$sweep" run "$work/blocked.experiment" --out "$dir" > "$work/blocked.out" 2>&1; then
    cat "$work/blocked.out"; fail "the sweep said it succeeded"
  else
    status=$?
  fi
  cat "$work/blocked.out"
  [ "$status" = 1 ] || fail "exit status $status, not 1"
  grep -q "job $dir/runs/pellets-21_seed-2 did not finish: .*pellets-21_seed-2 is not a folder" "$work/blocked.out" ||
    fail "the failed job and its reason are not reported"
  grep -q "1 of 2 jobs run finished; 1 did not" "$work/blocked.out" || fail "the count of failures"
  [ -f "$dir/runs/pellets-21_seed-1/tank.txt" ] || fail "the other job did not finish"

  echo "a log that cannot be written (a folder in its place)"
  rm "$dir/runs/pellets-21_seed-2"
  mkdir -p "$dir/runs/pellets-21_seed-2/log.txt"
  "$sweep" run "$work/blocked.experiment" --out "$dir" > "$work/blocked2.out" 2>&1 && fail "the sweep said it succeeded"
  grep -q "did not finish: .*log.txt is a folder, not a file of the sweep's own" "$work/blocked2.out" || { cat "$work/blocked2.out"; fail "the reason"; }

  echo "--sshloginfile reaches GNU parallel (this machine, as ':')"
  printf '2/:\n' > "$work/hosts"
  printf 'seeds = 4-5\ngenerations = 2\n' > "$work/hosts.experiment"
  "$sweep" run "$work/hosts.experiment" --out "$work/hosts-sweep" --sshloginfile "$work/hosts" > "$work/hosts.out" 2>&1 ||
    { cat "$work/hosts.out"; fail "the sweep with --sshloginfile"; }
  grep -q "2 of 2 jobs run finished" "$work/hosts.out" || fail "the sweep with --sshloginfile did not finish"
  sameasingle "$work/hosts-sweep" 2 "4 5"
  printf 'nosuchhost.invalid\n' > "$work/badhosts"
  "$sweep" run "$work/hosts.experiment" --out "$work/hosts-bad" --sshloginfile "$work/badhosts" > "$work/hosts.out" 2>&1 &&
    fail "a sweep on a machine that cannot be reached succeeded"
  grep -q "did not finish" "$work/hosts.out" || { cat "$work/hosts.out"; fail "the unreached jobs are not reported"; }

  echo "a job locked by another process is waited for, then taken up"
  mkdir -p "$work/held/sweep/locks"
  # One process holds it, and lets go when killed (nothing left behind on ctest's pipe).
  (exec 9> "$work/held/sweep/locks/seed-4.lock"; flock 9; exec sleep 600) > /dev/null 2>&1 &
  holder=$!
  held() { ! flock -n "$work/held/sweep/locks/seed-4.lock" true; }
  waitfor "the lock to be held" held
  "$sweep" run "$work/hosts.experiment" --out "$work/held" > "$work/held.out" 2>&1 &
  pid=$!
  waiting() { grep -q "waiting for 1 job that another process holds" "$work/held.out"; }
  waitfor "the sweep to wait for the held job" waiting
  [ ! -e "$work/held/runs/seed-4" ] || fail "the held job was run while held"
  kill "$holder"; wait "$holder" 2>/dev/null || true; holder=""
  status=0; wait "$pid" || status=$?
  cat "$work/held.out"
  [ "$status" = 0 ] || fail "the sweep beside a held job exited with $status"
  grep -q "2 jobs: 0 finished (skipped), 0 interrupted (continued from their checkpoints), 2 missing (run)" "$work/held.out" ||
    fail "the counts after the wait"
  sameasingle "$work/held" 2 "4 5"

  echo "wrong command lines and files: status 2, one line, no folder made"
  printf 'seeds = 1\n' > "$work/nogens.experiment"
  printf 'seeds = 1\ngenerations = 2\npellets = 5, x\n' > "$work/badvalue.experiment"
  while IFS='|' read -r args said; do
    # shellcheck disable=SC2086
    if "$sweep" $args > "$work/wrong.out" 2> "$work/wrong.err"; then fail "'$args' succeeded"; else status=$?; fi
    [ "$status" = 2 ] || fail "'$args' ended with $status, not 2"
    [ "$(wc -l < "$work/wrong.err")" = 1 ] || { cat "$work/wrong.err"; fail "'$args' said more than one line"; }
    grep -qF -e "$said" "$work/wrong.err" || { cat "$work/wrong.err"; fail "'$args' did not say '$said'"; }
    for made in "$work"/never*; do [ ! -e "$made" ] || fail "'$args' made its folder $made"; done
  done <<ROWS
run|run needs an experiment file
run $work/small.experiment|run needs --out DIR
run $work/small.experiment --out $work/never --engine pbs|--engine is parallel or slurm, not 'pbs'
run $work/small.experiment --out=$work/never --engine=pbs|--engine is parallel or slurm, not 'pbs'
run $work/small.experiment --out $work/never --frob|unknown option '--frob'
report $work/never --out $work/x|report takes no options
run $work/small.experiment --out $work/never --jobs 0|--jobs takes a whole number from 1 to 100000, not '0'
run $work/small.experiment --out $work/never --wait|--wait is Slurm's
run $work/small.experiment --out $work/never --engine slurm --jobs 2|--jobs and --sshloginfile are GNU parallel's
run $work/missing.experiment --out $work/never|cannot read the experiment $work/missing.experiment: No such file
run $work --out $work/never|cannot read the experiment $work: 
run $work/nogens.experiment --out $work/never|nogens.experiment: the experiment names no number of generations
run $work/badvalue.experiment --out $work/never|badvalue.experiment:3: setting pellets: 'x' is not a number from 0 to 10000
run $work/small.experiment --out $work/never%j --engine slurm|Slurm cannot carry '%' in the folder's path
run $work/small.experiment --out $work/never\x --engine slurm|Slurm cannot carry '\' in the folder's path
report|report takes one folder
report $work/never|cannot read the experiment $work/never/experiment.txt
frob|unknown command 'frob'
ROWS

  echo "another experiment in the same folder is refused"
  printf 'pellets = 21\nseeds = 1-2\ngenerations = 3\n' > "$work/other.experiment"
  "$sweep" run "$work/other.experiment" --out "$dir" > "$work/other.out" 2>&1 && fail "accepted"
  [ $? = 2 ] || true
  grep -q "holds the jobs of another experiment" "$work/other.out" || fail "the message"

  echo "values are compared by what they mean and named written shortest; a folder may grow but not shrink"
  printf 'pellets = 21\nseeds = 1\ngenerations = 2\n' > "$work/shrunk.experiment"
  expectstatus 2 "$work/shrunk.out" "$sweep" run "$work/shrunk.experiment" --out "$dir"
  grep -q "holds jobs that this experiment leaves out (seed 2)" "$work/shrunk.out" || { cat "$work/shrunk.out"; fail "the shrinking experiment's message"; }
  while IFS='|' read -r list said; do
    printf 'seeds = 1\ngenerations = 2\n%s\n' "$list" > "$work/twice.experiment"
    expectstatus 2 "$work/twice.out" "$sweep" run "$work/twice.experiment" --out "$work/never"
    grep -qF "$said" "$work/twice.out" || { cat "$work/twice.out"; fail "'$list' was not refused with '$said'"; }
  done <<'ROWS'
pellets = 21, 021|setting pellets: 21 is listed twice
hungerrate = 0.001, 1e-3|setting hungerrate: 0.001 is listed twice
pelletvalue = 0, -0|setting pelletvalue: 0 is listed twice
ROWS
  long=0.001$(printf '0%.0s' $(seq 300))1
  printf 'seeds = 1\ngenerations = 2\nhungerrate = %s, 2e-3\npellets = -0, 021\n' "$long" > "$work/spelled.experiment"
  expectstatus 0 "$work/spelled.out" "$sweep" run "$work/spelled.experiment" --out "$work/spelled"
  [ "$(cd "$work/spelled/runs" && echo *)" = "hungerrate-0.001_pellets-0_seed-1 hungerrate-0.001_pellets-21_seed-1 hungerrate-0.002_pellets-0_seed-1 hungerrate-0.002_pellets-21_seed-1" ] ||
    { ls "$work/spelled/runs"; fail "the folders are not named by the values written shortest"; }
  # A folder of an older version, which named jobs by the values as written:
  # its finished job goes on under today's name.
  mkdir -p "$work/older/runs"
  printf 'seeds = 1\ngenerations = 2\npellets = 021\n' > "$work/older/experiment.txt"
  cp -r "$work/spelled/runs/hungerrate-0.001_pellets-21_seed-1" "$work/older/runs/pellets-021_seed-1"
  rm -f "$work/older/runs/pellets-021_seed-1/tank.txt"  # stopped at its last checkpoint
  printf 'seeds = 1\ngenerations = 2\npellets = 21, 25\n' > "$work/older.experiment"
  expectstatus 0 "$work/older.out" "$sweep" run "$work/older.experiment" --out "$work/older"
  grep -q "2 jobs: 0 finished (skipped), 1 interrupted (continued from their checkpoints), 1 missing (run)" "$work/older.out" ||
    { cat "$work/older.out"; fail "the older folder's job was not taken up"; }
  [ ! -e "$work/older/runs/pellets-021_seed-1" ] && [ -f "$work/older/runs/pellets-21_seed-1/tank.txt" ] || fail "the older folder was not renamed"

  echo "names that GNU parallel or a shell would read as code reach them as data"
  printf 'seeds = 1\ngenerations = 2\n' > "$work/names.experiment"
  export PWNED=$work/PWNED
  mkdir -p "$work/cwd"
  n=0
  while IFS= read -r name; do
    n=$((n + 1))
    out=$work/names-$n/$name
    (cd "$work/cwd" && "$sweep" run "$work/names.experiment" --out "$out" --jobs 1) > "$work/names.out" 2>&1 ||
      { cat "$work/names.out"; fail "the sweep into '$name' failed"; }
    [ -f "$out/runs/seed-1/tank.txt" ] || fail "'$name': the job did not run in its folder"
    [ -z "$(find "$work" -name 'PWNED*' -print -quit)" ] || fail "'$name' ran as code"
    sameasingle "$out" 2 "1"
  done <<'ROWS'
res{=system("touch $ENV{PWNED}")=}
{} {#} {/} {//} {.} {%}
$(touch PWNED) `touch PWNED2`
;touch PWNED3; |touch PWNED4
a'b"c\d %j *
ROWS
  out=$work/names-nl/$'line\nbreak'
  expectstatus 0 "$work/names.out" "$sweep" run "$work/names.experiment" --out "$out"
  [ -f "$out/runs/seed-1/tank.txt" ] || fail "a line break in the name: the job did not run in its folder"

  echo "the sweep's files as links, FIFOs or folders are refused, and what a link points at is left alone"
  printf 'seeds = 1-2\ngenerations = 2\n' > "$work/plant.experiment"
  echo precious > "$work/target.txt"
  while IFS='|' read -r file kind; do
    dir=$work/plant-${file//\//-}-$kind
    expectstatus 0 "$work/plant.out" "$sweep" run "$work/plant.experiment" --out "$dir"
    rm -rf "${dir:?}/$file"
    case $kind in
      link) ln -s "$work/target.txt" "$dir/$file" ;;
      fifo) mkfifo "$dir/$file" ;;
      folder) mkdir "$dir/$file" ;;
    esac
    # The job unfinished, so that it runs again.
    [ "$file" = runs/seed-1/tank.txt ] || rm -f "$dir/runs/seed-1/tank.txt"
    status=0
    timeout 120 "$sweep" run "$work/plant.experiment" --out "$dir" > "$work/plant.out" 2>&1 || status=$?
    # The sweep's own files are a folder fault, refused before any job runs
    # (status 2, as the report's are); a job's own are found by the job,
    # which then does not finish (status 1).
    case $file in
      runs/*) [ "$status" = 1 ] || [ "$status" = 2 ] ;;
      *) [ "$status" = 2 ] ;;
    esac || { cat "$work/plant.out"; fail "$file as a $kind: exit status $status"; }
    grep -q "$file is .* of the sweep's own" "$work/plant.out" || { cat "$work/plant.out"; fail "$file as a $kind: not named"; }
    [ "$(cat "$work/target.txt")" = precious ] || fail "$file as a $kind: written through"
    [ "$kind" != link ] || [ -L "$dir/$file" ] || fail "$file as a $kind: replaced"
  done <<'ROWS'
runs/seed-1/log.txt|link
runs/seed-1/data.csv|fifo
runs/seed-1/tank.txt|folder
runs/seed-1/checkpoint.txt|link
runs/seed-1|link
sweep/todo.txt|link
sweep/joblog.txt|link
sweep/errors/seed-1.txt|link
experiment.txt|link
ROWS

  echo "a damaged final tank is no finished job: run again, the job ends whole"
  dir=$work/damaged
  expectstatus 0 "$work/damaged.out" "$sweep" run "$work/plant.experiment" --out "$dir"
  truncate -s 100 "$dir/runs/seed-2/tank.txt"
  expectstatus 0 "$work/damaged.out" "$sweep" run "$work/plant.experiment" --out "$dir"
  grep -q "2 jobs: 1 finished (skipped), 1 interrupted" "$work/damaged.out" || { cat "$work/damaged.out"; fail "the damaged tank counted as finished"; }
  sameasingle "$dir" 2 "1 2"

  echo "the report names and leaves out what has not finished or cannot be read"
  rm "$dir/runs/seed-1/tank.txt"
  expectstatus 0 "$work/report.out" "$sweep" report "$dir"
  grep -q "1 job has not finished and is left out: seed-1 (stopped part way; its checkpoint is kept)" "$work/report.out" ||
    { cat "$work/report.out"; fail "the unfinished job is not named"; }
  grep -q "^(the default settings) *1 " "$work/report.out" || { cat "$work/report.out"; fail "the unfinished job was counted"; }
  expectstatus 0 "$work/damaged.out" "$sweep" run "$work/plant.experiment" --out "$dir"
  sed -i '12s/^0,/x,/' "$dir/runs/seed-2/data.csv"
  expectstatus 1 "$work/report.out" "$sweep" report "$dir"
  grep -q "left out, unreadable: $dir/runs/seed-2/data.csv:12" "$work/report.out" || { cat "$work/report.out"; fail "the unreadable data is not named"; }
  mkdir -p "$work/empty"
  cp "$work/plant.experiment" "$work/empty/experiment.txt"
  expectstatus 1 "$work/report.out" "$sweep" report "$work/empty"
  grep -q "no job of $work/empty has finished yet: nothing to summarize" "$work/report.out" || { cat "$work/report.out"; fail "the empty report"; }
  grep -qi gnuplot "$work/report.out" && fail "gnuplot was asked to draw nothing"

  echo "a measure no seed has a value of yet is said, and a report that fails changes none of its files"
  dir=$work/young
  printf 'seeds = 1-2\ngenerations = 4\n' > "$work/young.experiment"
  expectstatus 0 "$work/young.out" "$sweep" run "$work/young.experiment" --out "$dir"
  expectstatus 0 "$work/young.out" "$sweep" report "$dir"
  # No line has parted from another in four generations of seeds 1 and 2.
  expectstatus 0 "$work/young.out" "$sweep" report "$dir" --measure mrca_generation
  grep -q "no finished seed has a value of mrca_generation yet" "$work/young.out" ||
    { cat "$work/young.out"; fail "a measure without values is not said"; }
  # An unknown measure is refused, naming those there are.
  expectstatus 2 "$work/young.out" "$sweep" report "$dir" --measure lenght
  grep -q "takes a column of the data file (length, .*mean_life, .* or eaten_per_1000), not 'lenght'" "$work/young.out" ||
    { cat "$work/young.out"; fail "an unknown measure"; }
  files() { md5sum "$dir/summary.csv" "$dir/comparisons.csv" "$dir/report.png" "$dir/report.svg"; }
  files > "$work/young.before"
  mkdir -p "$work/badplot"
  printf '#!/bin/sh\nexit 1\n' > "$work/badplot/gnuplot"
  chmod +x "$work/badplot/gnuplot"
  PATH="$work/badplot:$PATH" expectstatus 1 "$work/young.out" "$sweep" report "$dir" --measure eaten
  grep -q "the report's files are as they were" "$work/young.out" || { cat "$work/young.out"; fail "the failed drawing"; }
  files | cmp -s - "$work/young.before" || fail "a report whose picture failed changed its files"

  if [ "$(id -u)" = 0 ]; then
    echo "a job whose files fill their disk: unfinished, no tank; with room again, run again, exact"
    dir=$work/fulldisk
    full=$dir/runs/seed-42
    mkdir -p "$full"
    mount -t tmpfs -o size=16k tmpfs "$full"
    mounted=$full
    printf 'seeds = 42, 43\ngenerations = %s\nevery = 0.05\n' "$(gens 80)" > "$work/full.experiment"
    expectstatus 1 "$work/full.out" "$sweep" run "$work/full.experiment" --out "$dir"
    grep -q "job $full did not finish" "$work/full.out" || { cat "$work/full.out"; fail "the full job is not reported"; }
    grep -q "No space left on device" "$work/full.out" || { cat "$work/full.out"; fail "the full disk's reason is lost"; }
    [ ! -e "$full/tank.txt" ] || fail "the job on a full disk left a final tank"
    mount -o remount,size=4m "$full"
    expectstatus 0 "$work/full.out" "$sweep" run "$work/full.experiment" --out "$dir"
    sameasingle "$dir" "$(gens 80)" "42 43"
    umount "$full"; mounted=""
  else
    echo "skipped: a job on a full disk (mounting a small tmpfs needs root)"
  fi
  echo "ok"
  exit 0
fi

if [ "$mode" = ssh ]; then
  [ -x /usr/sbin/sshd ] && command -v ssh > /dev/null || { echo "skipped: no sshd or ssh here (openssh-server)"; exit 77; }
  # A loopback sshd of the test's own, on a port of its own, taking this
  # user with a key made for it.
  keys=$work/ssh
  mkdir -p "$keys"
  chmod 700 "$keys"
  ssh-keygen -q -t ed25519 -N '' -f "$keys/host" -C host
  ssh-keygen -q -t ed25519 -N '' -f "$keys/user" -C user
  cp "$keys/user.pub" "$keys/authorized_keys"
  port=$((20000 + ($$ * 11) % 30000))
  cat > "$keys/sshd_config" <<X
ListenAddress 127.0.0.1
Port $port
HostKey $keys/host
AuthorizedKeysFile $keys/authorized_keys
PidFile $keys/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
X
  [ "$(id -u)" = 0 ] && mkdir -p /run/sshd
  /usr/sbin/sshd -D -e -f "$keys/sshd_config" 2> "$keys/sshd.log" &
  sshdpid=$!
  holder=$sshdpid   # stopped with the test
  login="ssh -p $port -i $keys/user -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR $(id -un)@127.0.0.1"
  # shellcheck disable=SC2086
  reached() { $login true 2> /dev/null; }
  waitfor "the loopback sshd" reached
  printf '2/%s\n' "$login" > "$work/hosts"

  echo "a sweep over ssh stopped with SIGTERM: the remote jobs save their checkpoints, and run again they go on"
  dir=$work/overssh
  "$sweep" run "$work/small.experiment" --out "$dir" --sshloginfile "$work/hosts" > "$work/first.out" 2>&1 &
  pid=$!
  waitfor "a finished job and a stopped one" halfway
  kill -TERM "$pid"
  status=0; wait "$pid" || status=$?
  cat "$work/first.out"
  [ "$status" = 1 ] || fail "the stopped sweep exited with $status, not 1"
  waitfor "the remote jobs to end" norunnerin "$dir"
  grep -q "stopped by signal 15; checkpoint.txt holds" "$dir"/sweep/errors/*.txt || fail "no remote job saved its checkpoint"
  leftover=$(find "$dir/runs" -name '.neurotank-*')
  [ -z "$leftover" ] || fail "a save was cut short: $leftover"
  while IFS= read -r line; do
    job=$(sed 's/.*job \(.*\) did not finish.*/\1/' <<< "$line")
    [ ! -e "$job/checkpoint.txt" ] || fail "said '$line' of a job with a checkpoint"
  done < <(grep "before its first checkpoint" "$work/first.out" || true)
  expectstatus 0 "$work/again.out" "$sweep" run "$work/small.experiment" --out "$dir" --sshloginfile "$work/hosts"
  cat "$work/again.out"
  grep -q "[1-9][0-9]* interrupted" "$work/again.out" || fail "no job was stopped part way with its checkpoint"
  sameasingle "$dir" "$small" "1 2 3" "pellets=21,30"
  echo "ok"
  exit 0
fi

[ "$mode" = slurm ] || fail "parallel, slurm or ssh, not $mode"
[ "$(id -u)" -eq 0 ] || { echo "skipped: the test's Slurm cluster runs as root"; exit 77; }

# Ports of this test's own, away from another run's.
port=$((20000 + ($$ * 7) % 30000))
cluster=$work/cluster
# Arrays of at most four tasks: the six jobs go in two.
eval "$(bash "$here/tools/slurm-cluster.sh" start "$cluster" "$port" 4)"

echo "the small experiment on Slurm, in two arrays"
"$sweep" run "$work/small.experiment" --out "$work/slurm" --engine slurm --wait > "$work/slurm.out" 2>&1 ||
  { cat "$work/slurm.out"; fail "the Slurm sweep failed"; }
cat "$work/slurm.out"
grep -q "6 of 6 jobs run finished" "$work/slurm.out" || fail "not every job finished"
grep -q "submitted 6 tasks as Slurm job [0-9]*:[0-9]*;" "$work/slurm.out" || fail "not two arrays"
sameasingle "$work/slurm" "$small" "1 2 3" "pellets=21,30"

echo "a task sent SIGTERM part way is requeued and ends as never stopped"
cat > "$work/long.experiment" <<X
pellets = 25
seeds = 11, 12
generations = $(gens 100)
X
dir=$work/requeued
"$sweep" run "$work/long.experiment" --out "$dir" --engine slurm --wait > "$work/long.out" 2>&1 &
pid=$!
task0() { squeue -h -t RUNNING -o "%i %K" | awk '$2 == 0 { print $1 }'; }
started() { [ -n "$(task0)" ] && [ -s "$dir/runs/pellets-25_seed-11/log.txt" ]; }
waitfor "task 0 running" started
id=$(task0)
scancel --full --signal=TERM "$id"
# Slurm holds a requeued job back a while before it may start again.
requeued() { squeue -h -t PENDING -o "%i %K" | awk '$2 == 0' | grep -q .; }
over() { ! kill -0 "$pid" 2>/dev/null; }
waitfor "task 0 requeued, or the sweep's end" eval 'requeued || over'
requeued || { cat "$work/long.out" "$dir"/sweep/slurm/*; fail "task 0 was not requeued"; }
# Let it start at once rather than after Slurm's two minutes of holding it
# back: once the stopped run is done on the node, and the clock has passed
# the second it ended in (the node refuses a job's credential issued in the
# second its run was killed: "already killed, do not launch").
raw=$(squeue -h -o "%A %K" | awk '$2 == 0 { print $1 }')
rundone() { grep -q "\[$raw.batch\] done with job" "$cluster/slurmd.log"; }
waitfor "the stopped run's end on the node" rundone
ended=$(date -d "$(grep "\[$raw.batch\] done with job" "$cluster/slurmd.log" | tail -1 | sed 's/^\[\([^].]*\).*/\1/')" +%s)
secondpassed() { [ "$(date +%s)" -gt $((ended + 1)) ]; }
waitfor "the second after the stopped run's end" secondpassed
scontrol update JobId="$id" StartTime=now
wait "$pid" || {
  cat "$work/long.out" "$dir"/sweep/slurm/* "$dir"/sweep/errors/*
  grep -E "JobId=$id|_0" "$cluster/slurmctld.log" | tail -20; tail -40 "$cluster/slurmd.log"
  fail "the sweep failed"
}
cat "$work/long.out"
grep -q "stopped by signal 15" "$dir/sweep/errors/pellets-25_seed-11.txt" || fail "the task was not stopped part way"
grep -q "requeued to go on from its checkpoint" "$dir"/sweep/slurm/*_0.out || fail "the task was not requeued"
sameasingle "$dir" "$(gens 100)" "11 12" "pellets=25"

echo "a plain scancel stays a cancel: the task saves its checkpoint and ends CANCELLED, not requeued"
dir=$work/cancelled
"$sweep" run "$work/long.experiment" --out "$dir" --engine slurm --wait > "$work/cancel.out" 2>&1 &
pid=$!
started() { [ -n "$(task0)" ] && [ -s "$dir/runs/pellets-25_seed-11/log.txt" ]; }
waitfor "task 0 running" started
id=$(task0)
scancel "$id"
status=0; wait "$pid" || status=$?
cat "$work/cancel.out"
[ "$status" = 1 ] || fail "the sweep with a cancelled task exited with $status, not 1"
scontrol show job "$id" | grep -q "JobState=CANCELLED" || { scontrol show job "$id"; fail "the task is not CANCELLED"; }
grep -q "stopped by signal 15; checkpoint.txt holds" "$dir/sweep/errors/pellets-25_seed-11.txt" || fail "the cancelled task did not save"
grep -q "not requeued; its checkpoint is kept" "$dir"/sweep/slurm/*_0.out || { cat "$dir"/sweep/slurm/*; fail "the script did not tell the cancel"; }
grep -q "requeued to go on" "$dir"/sweep/slurm/*_0.out && fail "the cancelled task was requeued"
grep -q "job $dir/runs/pellets-25_seed-11 did not finish: neurotank-headless: stopped by signal 15" "$work/cancel.out" || fail "the cancelled job is not reported"

echo "names Slurm can carry reach it as data; those it cannot are refused before anything is made"
printf 'seeds = 1\ngenerations = 2\n' > "$work/names.experiment"
export PWNED=$work/PWNED
out=$work/names/"a b'c\"d{}\$(touch \$PWNED);e"
expectstatus 0 "$work/names.out" "$sweep" run "$work/names.experiment" --out "$out" --engine slurm --wait
[ -f "$out/runs/seed-1/tank.txt" ] || { cat "$work/names.out"; fail "the job did not run in its folder"; }
[ -z "$(find "$work" -name 'PWNED*' -print -quit)" ] || fail "the name ran as code"
ls "$out"/sweep/slurm/*.out > /dev/null || fail "the task's output is not beside the sweep's files"
for bad in "$work/x%j" "$work/x\\y" "$work/x"$'\n'"touch $work/PWNED"; do
  expectstatus 2 "$work/names.out" "$sweep" run "$work/names.experiment" --out "$bad" --engine slurm --wait
  grep -q "Slurm cannot carry" "$work/names.out" || fail "no reason for '$bad'"
  [ ! -e "$bad" ] || fail "'$bad' was made"
done
[ -z "$(find "$work" -name 'PWNED*' -print -quit)" ] || fail "a name ran as code"
echo "ok"
