#!/usr/bin/env bash
# Installs what is missing, builds lumo and starts it in the current directory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF
cmake --build "$root/build/release" --target lumo
exec "$root/build/release/app/lumo"
