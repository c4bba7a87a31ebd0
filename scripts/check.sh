#!/usr/bin/env bash
# The quick check before a commit, as an ordinary user and without installing anything: the
# formatting of every tracked source file, the layer rule (scripts/layers.py), a build with warnings
# as errors in build/check, and the core and widget tests. It runs every step, says which failed,
# and how long it took. scripts/test.sh runs everything else and reuses build/check.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$root/build/check"
jobs="$(nproc)"
started=$SECONDS

missing=()
for tool in git python3 cmake ctest ninja c++; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
format=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
        format="$candidate"
        break
    fi
done
[ -n "$format" ] || missing+=("clang-format 14")
if ((${#missing[@]})); then
    echo "check.sh: missing: ${missing[*]} (scripts/install-deps.sh --test installs them)" >&2
    exit 1
fi

failed=()

echo "== format ($format, the tree's .clang-format)"
mapfile -t sources < <(git -C "$root" ls-files -- '*.cpp' '*.h')
output="$(cd "$root" && "$format" --dry-run --Werror "${sources[@]}" 2>&1)"
if [ $? -ne 0 ]; then
    drifted="$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*\[-Wclang-format-violations\]$/\1/p' <<<"$output" |
        sort -u)"
    if [ -n "$drifted" ]; then
        sed 's/^/not formatted: /' <<<"$drifted"
        echo "(format them with: $format -i FILE…)"
    else
        echo "$output"
    fi
    failed+=(format)
fi

echo "== layers"
python3 "$root/scripts/layers.py" "$root" || failed+=(layers)

echo "== build, warnings as errors ($tree)"
if ! configured="$(cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMO_WERROR=ON -DLUMO_BUILD_GUI=ON -DLUMO_BUILD_TESTS=ON -DLUMO_BUILD_BENCH=OFF 2>&1)"; then
    echo "$configured"
    failed+=(build)
elif ! cmake --build "$tree" -j "$jobs" -- --quiet; then
    failed+=(build)
else
    echo "== core and widget tests"
    ctest --test-dir "$tree" -L '^(core|ui)$' -j "$jobs" --output-on-failure --no-tests=error || failed+=(tests)
fi

took="$((SECONDS - started))"
took="$((took / 60))m$(printf '%02d' $((took % 60)))s"
if ((${#failed[@]})); then
    echo "check.sh: FAILED: ${failed[*]} (took $took)"
    exit 1
fi
echo "check.sh: passed (took $took)"
