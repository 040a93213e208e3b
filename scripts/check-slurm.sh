#!/usr/bin/env bash
# The Slurm array of examples/slurm on a real one-node cluster: starts munged,
# slurmctld and slurmd on this machine (Debian's slurm-wlm and munge, installed
# when missing), each with its files in a scratch directory and on ports of
# its own, submits examples/slurm/submit.sh on a small set of data files (one
# that cannot be read, one with a blank in its name) in fewer tasks than
# files, waits for the merge job, and checks that the merged JSON lines are
# byte for byte those of one `talven fit` over all the files. Before that,
# submit.sh must refuse options talven refuses and a file it cannot read,
# submitting nothing (the file that cannot be read is made so once the jobs
# are submitted, held); after it, one task run again on its own must write
# its own part and touch no other. The daemons are stopped on every way
# out, the jobs first.
#
#   scripts/check-slurm.sh [BUILD_DIR]      # BUILD_DIR/talven, default build
#
# It needs root (slurmd runs the jobs as their user) and the packages; when
# either is missing it says so in one line and exits 0, or 1 with
# REQUIRE_SLURM=1. KEEP=1 keeps the scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# The daemons are in /usr/sbin, which not every PATH has.
export PATH=$PATH:/usr/sbin:/sbin
talven=$root/${1:-build}/talven
fit_options=(-c 1-3 --starts 2 --bootstrap 10 --seed 7)
tasks=11
deadline_seconds=60

skip() {
    echo "check-slurm: skipped: $1"
    [ "${REQUIRE_SLURM:-0}" = 1 ] && exit 1
    exit 0
}
fail() {
    echo "check-slurm: FAILED: $1" >&2
    exit 1
}

[ -x "$talven" ] || fail "no program at $talven (build it first)"
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root to start the jobs"
if ! command -v slurmctld > /dev/null || ! command -v munged > /dev/null; then
    scripts/install-packages.sh slurm || skip "slurm-wlm and munge could not be installed"
fi
for command in slurmctld slurmd sbatch munged; do
    command -v $command > /dev/null || skip "no $command after installing slurm-wlm and munge"
done

# munged wants every directory above its socket searchable by all.
scratch=$(mktemp -d /tmp/talven-slurm-XXXXXX)
chmod 755 "$scratch"
pids=()
# Every Slurm command of the script, the clean-up's included, talks to this
# cluster alone.
export SLURM_CONF=$scratch/slurm.conf

# Asks a daemon to stop (TERM), then kills it after 10 s.
stop() {
    local pid=$1
    kill "$pid" 2> /dev/null || return 0
    for _ in $(seq 100); do
        kill -0 "$pid" 2> /dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null || true
}
cleanup() {
    status=$?
    if [ ${#pids[@]} -gt 0 ]; then
        # The jobs first, while slurmd can still end them.
        scancel --quiet --user=root 2> /dev/null || true
        for _ in $(seq 50); do
            [ -z "$(squeue -h 2> /dev/null)" ] && break
            sleep 0.1
        done
        for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
            stop "${pids[i]}"
        done
    fi
    if [ $status -ne 0 ]; then
        for log in "$scratch"/log/*; do
            [ -f "$log" ] && { echo "--- $log (end)"; tail -n 15 "$log"; } >&2
        done
    fi
    if [ "${KEEP:-0}" = 1 ]; then
        echo "check-slurm: scratch kept in $scratch"
    else
        rm -rf "$scratch"
    fi
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Two free ports at random above 20000; a port that answers is in use.
port_in_use() { (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }
pick_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 40000))
        if ! port_in_use "$port" && ! port_in_use "$((port + 1))"; then
            echo "$port"
            return
        fi
    done
    fail "no two free ports found"
}
port=$(pick_port)

mkdir -p "$scratch"/{munge,state,spool,log,work/data}
chmod 755 "$scratch/munge"
mungekey --create --keyfile="$scratch/munge/munge.key" 2> "$scratch/log/mungekey" ||
    dd if=/dev/urandom of="$scratch/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$scratch/munge/munge.key"
munged --foreground --key-file="$scratch/munge/munge.key" --socket="$scratch/munge/socket" \
    --pid-file="$scratch/munge/pid" --seed-file="$scratch/munge/seed" \
    --log-file="$scratch/log/munged" > "$scratch/log/munged.out" 2>&1 &
pids+=($!)

host=$(hostname -s)
# The node has 16 CPUs whatever the machine has (config_overrides), so that
# every task starts at once: a task is a short run, and each wave of tasks
# on a small machine would wait some seconds for the scheduler.
cat > "$SLURM_CONF" << EOF
ClusterName=talvencheck
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$scratch/munge/socket
CredType=cred/munge
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/log/slurmctld
SlurmdLogFile=$scratch/log/slurmd
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
InactiveLimit=0
KillWait=5
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=16 State=UNKNOWN
PartitionName=check Nodes=$host Default=YES MaxTime=5 State=UP
EOF

wait_for() {
    local what=$1 seconds=$2
    shift 2
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what after $seconds s"
}
wait_for "munged has not made its socket" 10 test -S "$scratch/munge/socket"
slurmctld -D -i -f "$SLURM_CONF" > "$scratch/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" > "$scratch/log/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -n "$host" -o %T 2> /dev/null)" = idle ]; }
wait_for "the node is not idle" 30 node_idle
echo "check-slurm: a one-node cluster on ports $port and $((port + 1))"

# The data: the bundled examples, small tables, a file that cannot be read
# and one with a blank in its name; 13 files in 11 tasks of one or two, so
# that part-10 comes after part-9 (and not after part-1, as names sort).
cd "$scratch/work"
cp "$root"/examples/{example,rugged,twelve_items}.dat data/
printf 'Three raters\n12 30 41 17\n' > data/a-three.dat
printf 'Five items, a blank in the name\n4 9 17 25 20 11\n' > "data/b five.dat"
printf 'Not a table\n3 4 x 5\n' > data/c-bad.dat
printf 'Six trials\n40 31 20 12 9 14 24\n' > data/d-six.dat
for i in 1 2 3 4 5 6; do
    printf 'Four trials, sample %d\n%d %d 15 %d %d\n' $i $((10 + i)) $((30 - 2 * i)) $((5 + 3 * i)) \
        $((20 - i)) > "data/e-four-$i.dat"
done

# No setting of an outer job or of the caller's sbatch defaults reaches the
# jobs; a job that runs away ends at its time limit.
for variable in $(compgen -v | grep -E '^(SLURM_|SBATCH_)' | grep -v '^SLURM_CONF$' || true); do
    unset "$variable"
done
export SBATCH_TIMELIMIT=2 TALVEN=$talven

# Refused before any job: options talven refuses, a file it cannot read.
refused() {
    local expected=$1 what=$2
    shift 2
    local status=0
    "$root/examples/slurm/submit.sh" "$@" > refused.out 2> refused.err || status=$?
    [ "$status" -eq "$expected" ] || fail "submit.sh with $what: status $status, not $expected"
    [ -z "$(squeue -h 2> /dev/null)" ] || fail "submit.sh with $what submitted jobs"
}
refused 2 "bad options" --tasks $tasks data out -c 0
refused 1 "a file talven cannot read" --tasks $tasks data out "${fit_options[@]}"
grep -q 'c-bad.dat:2: Not a number' refused.err ||
    fail "submit.sh did not say which file: $(cat refused.err)"

# Held until the file is made unreadable, so that its line's "error" goes
# through the parts to the merge.
printf 'Not a table yet\n3 4 2 5\n' > data/c-bad.dat
merge=$(SBATCH_HOLD=1 "$root/examples/slurm/submit.sh" --tasks $tasks data out "${fit_options[@]}")
merge=${merge%%;*}
printf 'Not a table\n3 4 x 5\n' > data/c-bad.dat
for job in $(squeue -h -o %F | sort -u); do
    scontrol release "$job"
done

merge_state() { scontrol show job "$merge" 2> /dev/null | grep -oE 'JobState=[A-Z_]+' | cut -d= -f2; }
merge_ended() { [[ $(merge_state) =~ ^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY)$ ]]; }
wait_for "the jobs have not ended" $deadline_seconds merge_ended
[ "$(merge_state)" = COMPLETED ] ||
    fail "the merge job ended $(merge_state): $(cat out/logs/merge.out 2> /dev/null)"

# One task per share, each its own part, and the merge by Slurm.
parts=$(find out/parts -name 'part-*.jsonl' | wc -l)
[ "$parts" -eq $tasks ] || fail "$parts parts, not one for each of the $tasks tasks"
mapfile -t files < out/files.txt
"$talven" fit "${files[@]}" "${fit_options[@]}" -f jsonl > one.jsonl 2> /dev/null || true
[ "$(wc -l < one.jsonl)" -eq ${#files[@]} ] || fail "one talven fit gave no line for each file"
if ! cmp -s out/fits.jsonl one.jsonl; then
    echo "merged (<) and one talven fit (>) differ:" >&2
    diff out/fits.jsonl one.jsonl | cut -c 1-200 >&2 || true
    fail "the merged JSON lines differ from one talven fit's"
fi

# Task 3 again on its own: its own part, the others untouched.
mkdir saved
cp -p out/parts/part-*.jsonl saved/
rm out/parts/part-3.jsonl
sbatch --wait --quiet --array=3 --output=out/logs/again-%a.out \
    "$root/examples/slurm/fit-array.sh" out "${fit_options[@]}" ||
    fail "task 3 run again: $(cat out/logs/again-3.out 2> /dev/null)"
for saved in saved/part-*.jsonl; do
    part=out/parts/${saved#saved/}
    cmp -s "$saved" "$part" || fail "$part differs after task 3 ran again"
    if [ "$part" != out/parts/part-3.jsonl ] && [ "$part" -nt "$saved" ]; then
        fail "$part was written again by task 3"
    fi
done
echo "check-slurm: ${#files[@]} files in $tasks array tasks, merged: the JSON lines of one talven fit, byte for byte; task 3 run again wrote its own part alone"
