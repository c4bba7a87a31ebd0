#!/usr/bin/env bash
# Whole scans with names on the test LAN and its name servers: lumo-scan (JSON, names, no history)
# and nmap -sn -R --system-dns over the same /24, in turn, RUNS times each after one of each that is
# not counted. Prints each run's time, the medians, their ratio and each pair's, and whether both
# found the same DNS names in every run (nmap asks DNS only; lumo-scan's mDNS and NetBIOS names are
# listed once, apart). Exits 1 when the names differ.
# Usage: bench/names_vs_nmap.sh BUILD_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="$(cd "$1" && pwd)/app/lumo-scan"
runs="${2:-7}"

if [ -z "${LUMO_TESTLAN:-}" ]; then
    LUMO_TESTLAN_NAMES=1 exec "$here/../tests/lan/testlan.sh" "$0" "$@"
fi
# nmap sends to whatever it is given: only ever from inside the test LAN, to the test LAN.
outside="$(ip -4 -o addr show scope global | awk '{print $4}' | grep -v "^${LUMO_TESTLAN_PREFIX//./\\.}" || true)"
if [ "${LUMO_TESTLAN:-}" != 1 ] || [ -z "${LUMO_TESTLAN_NAMES:-}" ] || [ -n "$outside" ] ||
    [ -n "$(ip -4 route show default)" ]; then
    echo "names_vs_nmap: refusing to scan outside the test LAN and its name servers" >&2
    exit 2
fi
if ! command -v nmap >/dev/null; then
    echo "names_vs_nmap: nmap is not installed (scripts/install-deps.sh --test installs it)" >&2
    exit 1
fi
network="${LUMO_TESTLAN_PREFIX}0/24"

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
now() { date +%s.%N; }

scratch="$(mktemp -d /tmp/lumo-names-vs-nmap-XXXXXX)"  # lumo-scan's working directory: no remarks, no history
trap 'rm -rf "$scratch"' EXIT

# Each prints the DNS names found, one "ip=name" a line, sorted.
lumoScan() {
    (cd "$scratch" && "$cli" -f json --no-history) > "$scratch/lumo.json"
}
lumoDnsNames() {
    python3 -c 'import json, sys
for d in json.load(open(sys.argv[1]))["devices"]:
    if d["names"]["dns"]: print(d["ip"] + "=" + d["names"]["dns"])' "$scratch/lumo.json" | sort
}
nmapScan() {
    nmap -sn -R --system-dns -oG "$scratch/nmap.txt" "$network" > /dev/null
}
nmapDnsNames() {
    sed -n 's/^Host: \([0-9.]*\) (\([^)]\+\)).*/\1=\2/p' "$scratch/nmap.txt" | sort
}

lumoScan  # not counted: the mDNS responders' first answers, caches
nmapScan
lumo_times=()
nmap_times=()
ratios=()
differing=0
for i in $(seq 1 "$runs"); do
    sleep 2
    start=$(now); lumoScan; end=$(now)
    lumo_times+=("$(echo "$end - $start" | bc -l)")
    sleep 2
    start=$(now); nmapScan; end=$(now)
    nmap_times+=("$(echo "$end - $start" | bc -l)")
    ratios+=("$(printf '%.3f' "$(echo "${lumo_times[-1]} / ${nmap_times[-1]}" | bc -l)")")
    if [ "$(lumoDnsNames)" != "$(nmapDnsNames)" ]; then
        differing=$((differing + 1))
        echo "run $i: lumo-scan found $(lumoDnsNames | tr '\n' ' '), nmap $(nmapDnsNames | tr '\n' ' ')"
    fi
done

lumo_median=$(printf '%s\n' "${lumo_times[@]}" | median)
nmap_median=$(printf '%s\n' "${nmap_times[@]}" | median)
printf 'lumo-scan median %.3f s  (%s)\n' "$lumo_median" "${lumo_times[*]}"
printf 'nmap      median %.3f s  (%s)\n' "$nmap_median" "${nmap_times[*]}"
printf 'ratio lumo-scan/nmap %.3f  (each pair: %s)\n' "$(echo "$lumo_median / $nmap_median" | bc -l)" "${ratios[*]}"
echo "DNS names, both: $(nmapDnsNames | tr '\n' ' ')"
python3 -c 'import json, sys
for d in json.load(open(sys.argv[1]))["devices"]:
    for source in ("mdns", "netbios"):
        if d["names"][source]: print("lumo-scan also:", d["ip"], source, d["names"][source])' "$scratch/lumo.json"
if [ "$differing" -ne 0 ]; then
    echo "the DNS names differed in $differing of $runs runs" >&2
    exit 1
fi
echo "the same DNS names in all $runs runs"
