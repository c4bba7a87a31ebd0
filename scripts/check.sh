#!/usr/bin/env bash
# The quick check before a commit, as an ordinary user and without installing anything: the
# formatting of every tracked source file, the layer rule (scripts/layers.py), the house's limits
# (scripts/limits.py), a build with warnings as errors in build/check, clang-tidy on the product
# files changed since the branch left origin/main (all of them without such a base), and the core
# and widget tests. It runs every step, says which failed, and how long it took. scripts/test.sh
# runs everything else and reuses build/check.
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
tidy=""
for candidate in clang-tidy-14 clang-tidy; do
    if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
        tidy="$candidate"
        break
    fi
done
[ -n "$tidy" ] || missing+=("clang-tidy 14")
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

echo "== limits"
python3 "$root/scripts/limits.py" "$root" || failed+=(limits)

echo "== build, warnings as errors ($tree)"
if ! configured="$(cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMO_WERROR=ON -DLUMO_BUILD_GUI=ON -DLUMO_BUILD_TESTS=ON -DLUMO_BUILD_BENCH=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON 2>&1)"; then
    echo "$configured"
    failed+=(build)
elif ! cmake --build "$tree" -j "$jobs" -- --quiet; then
    failed+=(build)
else
    # The tree's .clang-tidy on what this branch changed; the build made compile_commands.json.
    base="$(git -C "$root" merge-base HEAD origin/main 2>/dev/null || true)"
    if [ -n "$base" ]; then
        mapfile -t changed < <(git -C "$root" diff --name-only --diff-filter=d "$base" -- '*.cpp')
    else
        mapfile -t changed < <(git -C "$root" ls-files -- '*.cpp')
    fi
    tidied=()
    for file in "${changed[@]}"; do
        case "$file" in tests/* | bench/* | fuzz/* | tools/*) ;; *) tidied+=("$file") ;; esac
    done
    since="since ${base:0:12}"
    [ -n "$base" ] || since="no base: all of them"
    echo "== clang-tidy ($tidy, the tree's .clang-tidy: ${#tidied[@]} product files changed, $since)"
    if ((${#tidied[@]})); then
        notes="$(cd "$root" && printf '%s\n' "${tidied[@]}" |
            xargs -P "$jobs" -n 4 "$tidy" -p "$tree" --quiet --warnings-as-errors='*' 2>/dev/null |
            grep -E '(warning|error):' | sort -u)"
        if [ -n "$notes" ]; then
            echo "$notes"
            failed+=(clang-tidy)
        fi
    fi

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
