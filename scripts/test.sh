#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once plainly, then the core tests
# under AddressSanitizer with UndefinedBehaviorSanitizer, and the threaded ones under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"

cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"

cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_BUILD_GUI=OFF \
    -DLUMO_BUILD_BENCH=OFF -DLUMO_SANITIZE=address,undefined
cmake --build "$root/build/asan" -j "$jobs"
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_BUILD_GUI=OFF \
    -DLUMO_BUILD_BENCH=OFF -DLUMO_SANITIZE=thread
cmake --build "$root/build/tsan" -j "$jobs" --target lumo_core_tests discovery_lan_test
ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -R 'Channel|Sweep|ScanDone|Logger|discovery_lan'
