#!/usr/bin/env bash
# A private test LAN in network namespaces, torn down when the command ends (also on failure):
#
#   scanner  eth0 198.51.100.1/24 ──┐
#   host1    eth0 198.51.100.11     ├── bridge br0 in its own "switch" namespace
#   …                               │
#   host6    eth0 198.51.100.16     │   (answers ARP but ignores echo)
#   host7    eth0 198.51.100.254 ───┘   (the last address a sweep probes; the scanner's default
#                                            route's gateway, which forwards nothing)
#
# Usage: testlan.sh COMMAND [ARGS…]  runs COMMAND inside the scanner namespace, whose only interface
# besides loopback is its veth to the bridge. The command learns the LAN from the environment:
#   LUMO_TESTLAN=1  LUMO_TESTLAN_PREFIX=198.51.100.
#   LUMO_TESTLAN_ECHO="ip ip …"  (hosts that answer echo)   LUMO_TESTLAN_SILENT="ip"
#   LUMO_TESTLAN_MACS="ip=mac ip=mac …"
#   LUMO_TESTLAN_NETNS="ip=namespace …"  (the host's namespace, for a socket opened there)
#   LUMO_TESTLAN_GATEWAY=ip  (the next hop of the scanner's default route on eth0)
# The scanner's name server is always on the LAN, never the machine's. With
# LUMO_TESTLAN_DEAD_RESOLVER=1 in its environment it is an address where no host answers
# (LUMO_TESTLAN_DEAD_RESOLVER then names it): every lookup hangs.
# With LUMO_TESTLAN_NAMES=1, hosts run real name servers, and the command learns what they answer:
#   LUMO_TESTLAN_DNS="ip=name …"  from dnsmasq on host1, the scanner's name server (unless dead)
#   LUMO_TESTLAN_MDNS="ip=name …"  from avahi-daemon on host2 and host3
#   LUMO_TESTLAN_NETBIOS="ip=name …"  from nmbd on host3 and host4
# so that host3 has a name from each source.
# With LUMO_TESTLAN_SECOND=1 the scanner also has eth1 192.0.2.1/24 on a second bridge, with one
# host there whose entry is already in the scanner's neighbour table, as a second interface's
# would be (Wi-Fi beside Ethernet):
#   LUMO_TESTLAN_SECOND_PREFIX=192.0.2.  LUMO_TESTLAN_SECOND_HOST="ip=mac=namespace"
# Exits 77 (skipped) when not root or when network namespaces are not available.
# Nothing here touches the machine's own interfaces: every link is created inside our namespaces.
set -euo pipefail

readonly kSkip=77
readonly prefix="198.51.100."
readonly hostCount=7
readonly silentHost=6

if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the test LAN needs root (network namespaces)" >&2
    exit $kSkip
fi
if ! command -v ip >/dev/null; then
    echo "SKIP: 'ip' (iproute2) is not installed" >&2
    exit $kSkip
fi

id="lumo$$r$RANDOM"
scanner="$id-scan"
switch="$id-sw"
namespaces=()

cleanup() {
    [ -z "${resolverDir:-}" ] || rm -rf "$resolverDir"
    [ -z "${serverDir:-}" ] || rm -rf "$serverDir"
    for ns in "${namespaces[@]}"; do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

newNamespace() {
    ip netns add "$1"
    namespaces+=("$1")
    ip -n "$1" link set lo up
}

if ! ip netns add "$id-probe" 2>/dev/null; then
    echo "SKIP: network namespaces are not available here" >&2
    exit $kSkip
fi
if ! ip netns exec "$id-probe" true 2>/dev/null; then
    ip netns del "$id-probe"
    echo "SKIP: 'ip netns exec' does not work here (a chroot without its own mount?)" >&2
    exit $kSkip
fi
ip netns del "$id-probe"

newNamespace "$switch"
ip -n "$switch" link add br0 type bridge
ip -n "$switch" link set br0 up

# plug NAMESPACE PORT MAC ADDRESS: a veth from NAMESPACE's eth0 to the bridge.
plug() {
    ip link add eth0 netns "$1" address "$3" type veth peer name "$2" netns "$switch"
    ip -n "$switch" link set "$2" master br0 up
    ip -n "$1" addr add "$4/24" brd + dev eth0  # with its broadcast address, as on a desktop
    ip -n "$1" link set eth0 up
}

newNamespace "$scanner"
plug "$scanner" p0 02:00:00:00:00:01 "${prefix}1"
# Unprivileged ICMP echo sockets, for every group, inside this namespace only.
ip netns exec "$scanner" sysctl -qw net.ipv4.ping_group_range="0 2147483647"

resolverDir=""
# useResolver ADDRESS: ip netns exec mounts this over /etc/resolv.conf for the command.
useResolver() {
    resolverDir="/etc/netns/$scanner"
    mkdir -p "$resolverDir"
    echo "nameserver $1" > "$resolverDir/resolv.conf"
    : > "$resolverDir/hosts"  # and an /etc/hosts of its own: names come from the LAN's servers alone
}
# Never the machine's own: a name lookup of the command's stays on the LAN.
if [ "${LUMO_TESTLAN_DEAD_RESOLVER:-}" = 1 ]; then
    useResolver "${prefix}250"  # nobody is at .250
    export LUMO_TESTLAN_DEAD_RESOLVER="${prefix}250"
elif [ "${LUMO_TESTLAN_NAMES:-}" = 1 ]; then
    useResolver "${prefix}11"
else
    useResolver "${prefix}250"
fi

echo_hosts=()
macs=()
host_namespaces=()
silent=""
for n in $(seq 1 $hostCount); do
    ns="$id-h$n"
    ip="${prefix}$((n == hostCount ? 254 : 10 + n))"
    mac="$(printf '02:00:00:00:01:%02x' "$n")"
    newNamespace "$ns"
    plug "$ns" "p$n" "$mac" "$ip"
    macs+=("$ip=$mac")
    host_namespaces+=("$ip=$ns")
    if [ "$n" -eq $silentHost ]; then
        ip netns exec "$ns" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
        silent="$ip"
    else
        echo_hosts+=("$ip")
    fi
done

# A default route, as a desktop has one: through host7, whose namespace routes nowhere.
gateway="${prefix}254"
ip -n "$scanner" route add default via "$gateway" dev eth0

secondPrefix="" secondHost=""
if [ "${LUMO_TESTLAN_SECOND:-}" = 1 ]; then
    secondPrefix="192.0.2."
    newNamespace "$id-sw2"
    ip -n "$id-sw2" link add br1 type bridge
    ip -n "$id-sw2" link set br1 up
    ip link add eth1 netns "$scanner" address 02:00:00:00:00:02 type veth peer name q0 netns "$id-sw2"
    ip -n "$id-sw2" link set q0 master br1 up
    ip -n "$scanner" addr add "${secondPrefix}1/24" brd + dev eth1
    ip -n "$scanner" link set eth1 up
    ns="$id-o1"
    newNamespace "$ns"
    ip link add eth0 netns "$ns" address 02:00:00:00:02:07 type veth peer name q1 netns "$id-sw2"
    ip -n "$id-sw2" link set q1 master br1 up
    ip -n "$ns" addr add "${secondPrefix}7/24" brd + dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$scanner" neigh replace "${secondPrefix}7" lladdr 02:00:00:00:02:07 dev eth1 nud stale
    secondHost="${secondPrefix}7=02:00:00:00:02:07=$ns"
fi

dns=() mdns=() netbios=()
if [ "${LUMO_TESTLAN_NAMES:-}" = 1 ]; then
    # shellcheck source=tests/lan/nameservers.sh
    . "$(dirname "${BASH_SOURCE[0]}")/nameservers.sh"
    startNameServers
fi

set +e
ip netns exec "$scanner" env \
    LUMO_TESTLAN_DNS="${dns[*]}" \
    LUMO_TESTLAN_MDNS="${mdns[*]}" \
    LUMO_TESTLAN_NETBIOS="${netbios[*]}" \
    LUMO_TESTLAN=1 \
    LUMO_TESTLAN_PREFIX="$prefix" \
    LUMO_TESTLAN_ECHO="${echo_hosts[*]}" \
    LUMO_TESTLAN_SILENT="$silent" \
    LUMO_TESTLAN_MACS="${macs[*]}" \
    LUMO_TESTLAN_NETNS="${host_namespaces[*]}" \
    LUMO_TESTLAN_GATEWAY="$gateway" \
    LUMO_TESTLAN_SECOND_PREFIX="$secondPrefix" \
    LUMO_TESTLAN_SECOND_HOST="$secondHost" \
    "$@"
status=$?
set -e
exit $status
