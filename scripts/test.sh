#!/usr/bin/env bash
# Installs what is missing to test, builds everything and runs every test: once plainly, in the
# quick check's tree build/check with the benchmarks added, then the core tests under
# AddressSanitizer with UndefinedBehaviorSanitizer, and the threaded ones under ThreadSanitizer;
# then each fuzz target for 30 seconds; last, builds the Debian package, its Release tree (-O3) with
# warnings as errors, and runs the package test (ctest -L package): it checks the package and runs
# it installed as an ordinary user would.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" --test
jobs="$(nproc)"

# scripts/check.sh's options, so that its build serves here too.
tree="$root/build/check"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_WERROR=ON \
    -DLUMO_BUILD_GUI=ON -DLUMO_BUILD_TESTS=ON -DLUMO_BUILD_BENCH=ON
cmake --build "$tree" -j "$jobs"
ctest --test-dir "$tree" --output-on-failure -j "$jobs" -LE package

cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_BUILD_GUI=OFF \
    -DLUMO_BUILD_BENCH=OFF -DLUMO_SANITIZE=address,undefined
cmake --build "$root/build/asan" -j "$jobs"
# The spoofer's tests wait out minutes of ARP timing on code that watch_lan_test runs here too.
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -E '^(arpattack|watchattack)_lan_test$'


cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_BUILD_GUI=OFF \
    -DLUMO_BUILD_BENCH=OFF -DLUMO_SANITIZE=thread
cmake --build "$root/build/tsan" -j "$jobs" --target lumo_core_tests discovery_lan_test names_lan_test
# Under ThreadSanitizer threads start so slowly that 254 probes are never under way at once, so the
# shortage the low-limits case needs never comes; the plain and ASan runs keep it.
GTEST_FILTER='-LanTest.UnderLowLimitsEveryHostIsStillFound' \
    ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" \
    -R 'Channel|Sweep|ScanDone|ScanSession|HistoryWorker|AFileReplacedWhileAnotherThreadAsks|Logger|discovery_lan|names_lan'

"$root/scripts/fuzz.sh" 30

deb="$(LUMO_WERROR=ON "$root/scripts/package.sh" | tail -n 1)"
cmake -S "$root" -B "$tree" -DLUMO_PACKAGE_DEB="$deb" >/dev/null
ctest --test-dir "$tree" --verbose -L package --no-tests=error
