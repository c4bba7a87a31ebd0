#!/usr/bin/env bash
# Whole-scan timing on the test LAN: lumo's sweep benchmark, lumo-scan (CSV, no names, no history)
# and fping, in turn, RUNS times each; each lumo's ratio to fping.
# Usage: bench/sweep_vs_fping.sh BUILD_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bench="$(cd "$1" && pwd)/bench/lumo_sweep_bench"
cli="$(cd "$1" && pwd)/app/lumo-scan"
runs="${2:-7}"

if [ -z "${LUMO_TESTLAN:-}" ]; then
    exec "$here/../tests/lan/testlan.sh" "$0" "$@"
fi

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
now() { date +%s.%N; }

lumo_times=()
cli_times=()
fping_times=()
scratch="$(mktemp -d)"  # lumo-scan's working directory: no remarks, no history
for i in $(seq 1 "$runs"); do
    sleep 3  # let the neighbour entries of the last run expire
    start=$(now); "$bench" "$LUMO_TESTLAN_PREFIX" > /tmp/lumo-sweep-bench.$$; end=$(now)
    lumo_times+=("$(echo "$end - $start" | bc -l)")
    tail -n 1 /tmp/lumo-sweep-bench.$$
    sleep 3
    start=$(now); (cd "$scratch" && "$cli" -f csv --no-names --no-history > /dev/null); end=$(now)
    cli_times+=("$(echo "$end - $start" | bc -l)")
    sleep 3
    start=$(now); fping -a -q -r0 -t1000 -i1 -g "${LUMO_TESTLAN_PREFIX}0/24" > /dev/null 2>&1 || true; end=$(now)
    fping_times+=("$(echo "$end - $start" | bc -l)")
done
rm -f /tmp/lumo-sweep-bench.$$
rm -rf "$scratch"

lumo_median=$(printf '%s\n' "${lumo_times[@]}" | median)
cli_median=$(printf '%s\n' "${cli_times[@]}" | median)
fping_median=$(printf '%s\n' "${fping_times[@]}" | median)
printf 'lumo      median %.3f s  (%s)\n' "$lumo_median" "${lumo_times[*]}"
printf 'lumo-scan median %.3f s  (%s)\n' "$cli_median" "${cli_times[*]}"
printf 'fping     median %.3f s  (%s)\n' "$fping_median" "${fping_times[*]}"
printf 'ratio lumo/fping %.3f\n' "$(echo "$lumo_median / $fping_median" | bc -l)"
printf 'ratio lumo-scan/fping %.3f\n' "$(echo "$cli_median / $fping_median" | bc -l)"
