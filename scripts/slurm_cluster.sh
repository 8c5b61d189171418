#!/usr/bin/env bash
# A single-node Slurm cluster on this machine with all its state in one folder, for the farm
# tests and for trying the farm mode:
#   scripts/slurm_cluster.sh start DIR   starts munged, slurmctld and slurmd; prints the
#                                        SLURM_CONF line to export for the client tools
#   scripts/slurm_cluster.sh stop DIR    ends the three daemons by the pids recorded in DIR
# Needs root (the daemons run as root) and Debian's slurm-wlm and munge. The controller listens
# on MORVANE_SLURM_PORT (default 16817) and the node on the port after it.
set -euo pipefail

cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
node="$(hostname -s)"

stop() {
    for name in slurmd slurmctld munged; do
        local pid_file="$dir/$name.daemon.pid"
        [ -f "$pid_file" ] || continue
        local pid
        pid="$(cat "$pid_file")"
        # Each daemon leads a session of its own: end the whole group.
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$pid" 2>/dev/null || true
        rm -f "$pid_file"
    done
}

# Starts a daemon in a session of its own and records its pid.
launch() {
    local name="$1"
    shift
    setsid "$@" >"$dir/$name.out" 2>&1 < /dev/null &
    echo $! >"$dir/$name.daemon.pid"
}

wait_for() {
    local what="$1"
    shift
    for _ in $(seq 150); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "slurm_cluster: $what did not come up; see $dir/*.out and $dir/*.log" >&2
    return 1
}

start() {
    mkdir -p "$dir/state" "$dir/spool"
    dir="$(cd "$dir" && pwd)"
    stop
    local cpus port
    cpus="$(nproc)"
    port="${MORVANE_SLURM_PORT:-16817}"
    cat >"$dir/slurm.conf" <<CONF
ClusterName=morvane
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/jobcomp.txt
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MinJobAge=600
SchedulerParameters=batch_sched_delay=0,sched_min_interval=100000
ReturnToService=2
MpiDefault=none
MailProg=/bin/true
# One render licence, for the farm tests of sbatch --licenses.
Licenses=nuke_r:1
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF="$dir/slurm.conf"
    mungekey --create --force --keyfile="$dir/munge.key" >/dev/null
    chmod 0600 "$dir/munge.key"
    launch munged munged -F --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
        --pid-file="$dir/munged.pid" --seed-file="$dir/munge.seed" --log-file="$dir/munged.log"
    wait_for munged test -S "$dir/munge.socket"
    launch slurmctld slurmctld -D -c -f "$dir/slurm.conf"
    wait_for slurmctld sh -c "scontrol ping | grep -q UP"
    launch slurmd slurmd -D -N "$node" -f "$dir/slurm.conf"
    wait_for slurmd sh -c "sinfo -h -n $node -o %t | grep -q idle"
    echo "export SLURM_CONF=$dir/slurm.conf"
}

case "$cmd" in
start) start ;;
stop) stop ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
