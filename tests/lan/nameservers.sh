# Real name servers on the test LAN's hosts, sourced by testlan.sh (which has made the hosts):
# dnsmasq on host1, avahi-daemon on host2 and host3, nmbd on host3 and host4. Each listens on its
# host's eth0 only, inside that host's namespace; testlan.sh's clean-up kills them with the rest.

serverDir=""

# waitForUdp NAMESPACE ADDRESS PORT [SECONDS]: until something listens there, 10 s at most unless told.
waitForUdp() {
    for _ in $(seq 1 $((${4:-10} * 10))); do
        if ip netns exec "$1" ss -Hlun "src $2:$3" 2>/dev/null | grep -q .; then
            return 0
        fi
        sleep 0.1
    done
    echo "testlan: no server on $2:$3 in $1" >&2
    return 1
}

startDnsmasq() {  # NAMESPACE ADDRESS RECORD…  (RECORD: name,address)
    local ns="$1" address="$2"
    shift 2
    local records=()
    for record in "$@"; do
        records+=("--host-record=$record")
    done
    ip netns exec "$ns" dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts \
        --bind-interfaces --listen-address="$address" --user=root --pid-file= "${records[@]}" \
        > "$serverDir/dnsmasq.log" 2>&1 &
    disown
    waitForUdp "$ns" "$address" 53
}

startAvahi() {  # NAMESPACE ADDRESS HOST-NAME
    local conf="$serverDir/avahi-$3.conf"
    cat > "$conf" <<CONF
[server]
host-name=$3
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=eth0
enable-dbus=no
[publish]
publish-addresses=yes
publish-workstation=no
publish-hinfo=no
CONF
    # A private /run/avahi-daemon each, so that two daemons do not share a pid file.
    ip netns exec "$1" unshare --mount sh -c \
        "mount -t tmpfs tmpfs /run/avahi-daemon && exec avahi-daemon --no-chroot --no-drop-root --no-rlimits -f '$conf'" \
        > "$serverDir/avahi-$3.log" 2>&1 &
    disown
    waitForUdp "$1" "0.0.0.0" 5353
}

startNmbd() {  # NAMESPACE NETBIOS-NAME ADDRESS
    local dir="$serverDir/nmbd-$2"
    mkdir -p "$dir"/{lock,state,cache,pid,private}
    cat > "$dir/smb.conf" <<CONF
[global]
netbios name = $2
workgroup = LUMOTEST
interfaces = eth0
bind interfaces only = yes
lock directory = $dir/lock
state directory = $dir/state
cache directory = $dir/cache
pid directory = $dir/pid
private dir = $dir/private
log file = $dir/log
CONF
    # Once seen slow to bind on a loaded machine: it gets 20 s, and a second start after that.
    for attempt in 1 2; do
        ip netns exec "$1" nmbd -F --debug-stdout --no-process-group -s "$dir/smb.conf" > "$dir/out" 2>&1 &
        local pid=$!
        disown
        if waitForUdp "$1" "$3" 137 20; then
            return 0
        fi
        echo "testlan: nmbd $2 did not listen (start $attempt); it said:" >&2
        tail -n 20 "$dir/out" >&2
        kill -9 "$pid" 2>/dev/null || true
    done
    return 1
}

startNameServers() {
    for tool in dnsmasq avahi-daemon nmbd; do
        if ! command -v "$tool" >/dev/null && [ ! -x "/usr/sbin/$tool" ]; then
            echo "SKIP: $tool is not installed (scripts/test.sh installs it)" >&2
            exit $kSkip
        fi
    done
    PATH="$PATH:/usr/sbin:/sbin"
    serverDir="$(mktemp -d /tmp/lumo-testlan-servers-XXXXXX)"
    mkdir -p /run/avahi-daemon

    startDnsmasq "$id-h1" "${prefix}11" "nas.example.test,${prefix}11" "office.example.test,${prefix}13"
    dns=("${prefix}11=nas.example.test" "${prefix}13=office.example.test")
    startAvahi "$id-h2" "${prefix}12" printer
    startAvahi "$id-h3" "${prefix}13" office
    mdns=("${prefix}12=printer.local" "${prefix}13=office.local")
    startNmbd "$id-h3" OFFICE "${prefix}13"
    startNmbd "$id-h4" WINBOX "${prefix}14"
    netbios=("${prefix}13=OFFICE" "${prefix}14=WINBOX")
}
