#!/usr/bin/env bash
# Installs what is missing to build and run lumo (nothing of the test tools), builds lumo, its probe
# helper and lumo-scan, and starts lumo in the current directory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF
targets=(lumo lumo-scan)
[ "$(uname -s)" = Linux ] && targets+=(lumo-probe)
cmake --build "$root/build/release" --target "${targets[@]}"

# True when one of this user's groups may open unprivileged ICMP sockets.
ping_group_range_admits_me() {
    local low high group
    read -r low high < /proc/sys/net/ipv4/ping_group_range || return 1
    for group in $(id -G); do
        [ "$group" -ge "$low" ] && [ "$group" -le "$high" ] && return 0
    done
    return 1
}

helper="$root/build/release/app/lumo-probe"
if [ -x "$helper" ] && [ "$(id -u)" -ne 0 ] && ! ping_group_range_admits_me; then
    getcap="$(command -v getcap || echo /usr/sbin/getcap)"
    if ! "$getcap" "$helper" 2>/dev/null | grep -q 'cap_net_raw=ep'; then
        echo "run.sh: sudo setcap cap_net_raw+ep on lumo-probe, the small helper that sends the probes:" \
             "your groups are outside net.ipv4.ping_group_range, and the window itself gets no privilege"
        sudo setcap cap_net_raw+ep "$helper" ||
            echo "run.sh: setcap failed; scans will list devices but cannot tell which answer"
    fi
fi
exec "$root/build/release/app/lumo"
