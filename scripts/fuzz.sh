#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for SECONDS (default 30) from its committed seed corpus. New inputs go to build/fuzz/corpus,
# crashes to build/fuzz/crashes; the committed seeds are only read.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
"$root/scripts/install-deps.sh" --test  # clang, and libclang-rt-14-dev for the fuzzer runtime

tree="$root/build/fuzz"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DLUMO_FUZZ=ON -DLUMO_BUILD_GUI=OFF -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF \
    -DLUMO_SANITIZE=address,undefined >/dev/null
cmake --build "$tree" -j "$(nproc)"

mkdir -p "$tree/crashes"
for target in arp_parser_fuzz remark_json_fuzz log_record_fuzz mdns_answer_fuzz netbios_status_fuzz import_file_fuzz; do
    seeds="$root/fuzz/corpus/${target%_fuzz}"
    work="$tree/corpus/${target%_fuzz}"
    mkdir -p "$work"
    log="$tree/$target.log"
    status=0
    "$tree/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$tree/crashes/$target-" "$work" "$seeds" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log"
        echo "$target found a fault; the input is in $tree/crashes"
        exit 1
    fi
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs in $seconds s," \
        "$(ls "$work" | wc -l) inputs in its corpus"
done
