#!/usr/bin/env bash
# What lumo-scan --watch costs between its scans: a watch of the test LAN with an hour's interval,
# measured over IDLE seconds after its first scan has been recorded. CPU time from the scheduler's
# per-thread run time (nanoseconds) and from utime+stime, both per idle minute (goal: at most
# 10 ms), and the threads' wake-ups (context switches) in that time.
# Usage: bench/watch_idle_cpu.sh BUILD_DIR [IDLE_SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="$(cd "$1" && pwd)/app/lumo-scan"
idle="${2:-120}"

if [ -z "${LUMO_TESTLAN:-}" ]; then
    exec "$here/../tests/lan/testlan.sh" "$0" "$@"
fi

scratch="$(mktemp -d)"  # the watch's working directory: its history and its log
pid=""
cleanup() {
    [ -z "$pid" ] || kill -TERM "$pid" 2>/dev/null || true
    [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

(cd "$scratch" && exec "$cli" --watch=1h --no-names -f json --log watch.log > events.jsonl 2> errors.txt) &
pid=$!
for _ in $(seq 1 300); do  # the first scan: sweep, arp, recorded
    grep -q 'msg=history' "$scratch/watch.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { echo "the watch ended: $(cat "$scratch/errors.txt")" >&2; exit 1; }
    sleep 0.1
done
grep -q 'msg=history' "$scratch/watch.log" || { echo "no scan recorded in 30 s" >&2; exit 1; }
sleep 3  # the scan's last steps and threads wind down

# Run time in ns of the threads alive now, utime+stime in ticks of the whole process, and the
# threads' context switches.
sample() {
    local runtime=0 switches=0 task
    for task in /proc/"$pid"/task/*; do
        runtime=$((runtime + $(cut -d' ' -f1 "$task/schedstat")))
        switches=$((switches + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")))
    done
    echo "$runtime $(awk '{print $14 + $15}' /proc/"$pid"/stat) $switches $(ls /proc/"$pid"/task | wc -l)"
}
read -r run0 ticks0 switches0 threads0 < <(sample)
sleep "$idle"
read -r run1 ticks1 switches1 threads1 < <(sample)
kill -0 "$pid" || { echo "the watch ended while idle" >&2; exit 1; }

ticks_per_second="$(getconf CLK_TCK)"
per_minute() { printf '%.3f' "$(echo "scale=9; ($1) * 60 / $idle / ${2:-1}" | bc -l)"; }  # VALUE [UNIT]
printf 'the first scan: %s ms utime+stime (the scans themselves)\n' "$((ticks0 * 1000 / ticks_per_second))"
printf 'idle %s s, threads %s then %s\n' "$idle" "$threads0" "$threads1"
printf 'run time   %s ms per idle minute (goal: at most 10)\n' "$(per_minute "$run1 - $run0" 1000000)"
printf 'utime+stime %s ms per idle minute (%s ms ticks)\n' \
    "$(per_minute "($ticks1 - $ticks0) * 1000" "$ticks_per_second")" "$((1000 / ticks_per_second))"
printf 'wake-ups   %s per idle minute\n' "$(per_minute "$switches1 - $switches0")"
