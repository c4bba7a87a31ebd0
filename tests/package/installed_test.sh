#!/usr/bin/env bash
# The Debian package as an ordinary user meets it. Checks the package with lintian and the
# desktop-file and AppStream validators, installs it with apt-get, and runs the installed
# /usr/bin/lumo inside the private test LAN (tests/lan/testlan.sh) with Debian's closed
# ping_group_range: as uid 65534 with Debian's non-root PATH, then as root, each in a real window
# under Xvfb driven through the X server. Removes the package afterwards.
# Also runs the installed /usr/bin/lumo-scan once as uid 65534 there.
# Usage: tests/package/installed_test.sh build/package/lumo_VERSION_ARCH.deb   (root)
set -euo pipefail
readonly kSkip=77
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
deb="$(realpath "$1")"

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND…
    if "${@:2}"; then
        passed=$((passed + 1))
        echo "ok: $1"
    else
        failed=$((failed + 1))
        echo "FAILED: $1"
    fi
}

if [ -z "${LUMO_TESTLAN:-}" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: installing a package needs root"
        exit $kSkip
    fi
    for tool in apt-get lintian desktop-file-validate appstreamcli Xvfb xdotool convert setpriv; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit $kSkip; }
    done
    unpacked="$(mktemp -d)"
    trap 'rm -rf "$unpacked"' EXIT
    dpkg-deb -x "$deb" "$unpacked"
    # Errors and warnings fail; lintian's informational tags (pedantic hints) do not.
    lintian_tags="$(lintian --fail-on none "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)"
    check "lintian reports no error or warning${lintian_tags:+: $lintian_tags}" test -z "$lintian_tags"
    check "desktop-file-validate" desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
    check "appstreamcli validate" appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.xml

    if dpkg-query -W -f='${Status}' lumo 2>/dev/null | grep -q 'install ok installed'; then
        echo "SKIP: a lumo package is installed already; not touching it"
        exit $kSkip
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
    trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq lumo >/dev/null; rm -rf "$unpacked"' EXIT
    check "lumo-scan's manual page and bash completion are installed" \
        test -f /usr/share/man/man1/lumo-scan.1.gz -a -f /usr/share/bash-completion/completions/lumo-scan
    check "the watch's user unit is installed, runs lumo-scan --watch, and is not enabled" \
        bash -c 'grep -qx "ExecStart=/usr/bin/lumo-scan --watch" /usr/lib/systemd/user/lumo-watch.service &&
            ! ls /etc/systemd/user/*.wants/lumo-watch.service 2>/dev/null'
    check "the menu entry starts lumo through its launcher" \
        grep -qx 'Exec=/usr/libexec/lumo/start-in-data-dir /usr/bin/lumo' /usr/share/applications/app.lumo.lumo.desktop
    check "the launcher is installed, executable by all" \
        test "$(stat -c %a /usr/libexec/lumo/start-in-data-dir)" = 755
    check "the helper, and only the helper, has cap_net_raw" \
        test "$(getcap /usr/libexec/lumo/lumo-probe | awk '{print $2}')" = "cap_net_raw=ep" -a \
        -z "$(getcap /usr/bin/lumo)"

    tally="$unpacked/tally"
    set +e
    LUMO_PACKAGE_TALLY="$tally" "$here/../lan/testlan.sh" "$0" "$deb"
    status=$?
    set -e
    if [ $status -eq $kSkip ]; then
        echo "SKIP: the test LAN is not available here"
    elif [ -s "$tally" ]; then
        read -r inner_passed inner_failed < "$tally"
        passed=$((passed + inner_passed))
        failed=$((failed + inner_failed))
    else
        check "the run inside the test LAN completes (status $status)" false
    fi
    echo "package: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
fi

# From here on: inside the test LAN's scanner namespace.
sysctl -qw net.ipv4.ping_group_range="1 0"  # Debian's default: no unprivileged ICMP sockets
work="$(mktemp -d)"
chmod 0755 "$work"
display=":$((100 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

mapfile -t hosts < <(printf '%s\n' $LUMO_TESTLAN_MACS | cut -d= -f1 | sort -t. -k4,4n)
expected=""
for ip in "${hosts[@]}"; do
    case " $LUMO_TESTLAN_ECHO " in *" $ip "*) expected+="online " ;; *) expected+="offline " ;; esac
done

# The marks of the status column from top to bottom, read off a picture of the window: ✅ is a
# green square, 🔴 a red disc.
status_marks() {
    convert "$1" -depth 8 txt:- | awk -F'[,:() ]+' '
        NR > 1 && $1 >= 540 && $1 <= 680 {
            r = $3; g = $4; b = $5
            if (g > 140 && r < 130 && b < 130 && g - r > 50) green[$2] = 1
            if (r > 180 && g < 100 && b < 100) red[$2] = 1
        }
        END {
            for (y = 0; y < 2000; y++) {
                mark = (y in green) ? "online" : (y in red) ? "offline" : ""
                if (mark != "" && mark != last) printf "%s ", mark
                last = mark
            }
        }'
}

# The command of the installed menu entry, as a desktop runs it (it has no field codes).
menu_command="$(sed -n 's/^Exec=//p' /usr/share/applications/app.lumo.lumo.desktop)"

# scan_as LABEL SETPRIV_ARGS…: starts lumo in a fresh directory of that user, which is also their
# home, presses the scan button with the X server's pointer, and checks what the user sees and what
# the process holds. With menu=yes it starts lumo as the menu entry does: in ~/.local/share/lumo.
scan_as() {
    local label="$1"
    shift
    local dir="$work/$label"
    mkdir "$dir"
    chown "${owner}" "$dir"
    local command=/usr/bin/lumo
    if [ "${menu:-}" = yes ]; then
        command="$menu_command"
    fi
    # shellcheck disable=SC2086  # the menu's command is words, split as a desktop splits them
    (cd "$dir" && exec setpriv "$@" env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
        HOME="$dir" DISPLAY="$DISPLAY" $command >/dev/null 2>&1) &
    local pid=$!
    if [ "${menu:-}" = yes ]; then
        dir="$dir/.local/share/lumo"
    fi
    local window
    window="$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" --name . | head -n 1)" || true
    if [ -z "$window" ]; then
        check "$label: the window opens" false
        kill "$pid" 2>/dev/null || true
        return
    fi
    sleep 0.5
    local started
    started=$(date +%s%N)
    # No window manager: the first click gives the window the pointer's focus, the second presses.
    xdotool mousemove --window "$window" 400 52 click 1 || true  # a failure shows in the checks below
    local done=""
    for _ in $(seq 1000); do
        if grep -q 'msg="扫描完成' "$dir/lumo.log" 2>/dev/null; then done=yes; break; fi
        sleep 0.01
    done
    local took=$(( ($(date +%s%N) - started) / 1000000 ))
    check "$label: the scan ends (after $took ms)" test -n "$done"
    sleep 0.5
    check "$label: the log counts every host of the LAN" \
        grep -q "共找到 ${#hosts[@]} 个设备" "$dir/lumo.log"
    check "$label: no warning that no probe can be sent" \
        bash -c "! grep -q 'no probe can be sent' '$dir/lumo.log'"
    [ "$label" = root ] || check "$label: the window process holds no capability" \
        bash -c "grep -qE '^CapPrm:\s+0+$' /proc/$pid/status && grep -qE '^CapEff:\s+0+$' /proc/$pid/status"
    import -window "$window" "$dir/window.png" || true
    local seen
    seen="$(status_marks "$dir/window.png")" || seen="no picture"
    check "$label: the window shows [$expected] and shows [$seen]" test "$seen" = "$expected"
    kill "$pid" 2>/dev/null || true  # it may have ended by itself: the checks above say how it did
    wait "$pid" 2>/dev/null || true
    echo "$label: whole scan ${took} ms"
}

owner=65534:65534 scan_as nobody --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all
owner=0:0 scan_as root --reuid=0
owner=65534:65534 menu=yes scan_as menu --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all
check "menu: lumo kept its files in ~/.local/share/lumo, made 0700 for the user, none in ~" \
    test "$(stat -c '%a %U' "$work/menu/.local/share/lumo")" = "700 nobody" -a \
    -f "$work/menu/.local/share/lumo/lumo.log" -a ! -e "$work/menu/lumo.log"

# The command line from the package, as an ordinary user, with the probes through the helper.
cli="$work/cli"
mkdir "$cli"
chown 65534:65534 "$cli"
set +e
(cd "$cli" && exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 /usr/bin/lumo-scan --no-names --history -f csv \
    >"$cli/out" 2>"$cli/err")
cli_status=$?
set -e
check "lumo-scan as uid 65534: status $cli_status, $(cat "$cli/err")" test "$cli_status" -eq 0
check "lumo-scan as uid 65534: a header and ${#hosts[@]} devices, the history its own" \
    test "$(wc -l < "$cli/out")" -eq $(( ${#hosts[@]} + 1 )) -a "$(stat -c %U "$cli/lumo-history.sqlite3")" = nobody
echo "$passed $failed" > "$LUMO_PACKAGE_TALLY"
