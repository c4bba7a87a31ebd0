#!/usr/bin/env bash
# Takes docs/screenshot-failed-save.png (the message after a remark that the file refused) and
# docs/screenshot-history-1024x768.png (the history window on a 1024 × 768 screen): lumo in a real
# window under Xvfb, after scans of the private test LAN. There is no window manager: xdotool
# clicks where the windows are.
# Usage: tools/screenshot-notices.sh [BUILD_DIR]   (root: the test LAN needs network namespaces)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/release}")"

if [ -z "${LUMO_TESTLAN:-}" ]; then
    "$root/scripts/install-deps.sh" --test  # xdotool, imagemagick and Xvfb among the test tools
    [ -x "$build/app/lumo" ] || { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" --target lumo; }
    LUMO_TESTLAN_NAMES=1 exec "$root/tests/lan/testlan.sh" "$0" "$build"  # with its name servers
fi

work="$(mktemp -d -t lumo-XXXXXX)"  # 0700: the history is kept here
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
# A remark, and a file made read-only, which lumo never replaces.
printf '{\n  "devices": [\n    {\n      "ip": "",\n      "mac": "02:00:00:00:01:01",\n      "remark": "打印机 / printer",\n      "Online": false\n    }\n  ]\n}' > device_remarks.json
chmod 0444 device_remarks.json

# Starts Xvfb at $1 (WIDTHxHEIGHT) and lumo on it; sets display and the pids to end.
startLumo() {
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY="$display" "$build/app/lumo" &
    lumo=$!
    sleep 1.5
}
stopLumo() {
    kill "$lumo" "$xvfb"
    wait "$lumo" "$xvfb" 2>/dev/null || true
}
click() { DISPLAY="$display" xdotool mousemove "$1" "$2" click 1; }
scan() {
    click 400 50  # the scan button
    sleep 2.5
}

startLumo 800x600
scan
click 669 147  # the edit button of 198.51.100.12
sleep 1
DISPLAY="$display" xdotool type --delay 30 "router in the hall"
click 518 274  # Save/保存
sleep 1
DISPLAY="$display" xdotool mousemove 760 560
DISPLAY="$display" import -window root "$root/docs/screenshot-failed-save.png"
echo "wrote $root/docs/screenshot-failed-save.png"
stopLumo

startLumo 1024x768
for _ in 1 2 3 4; do
    scan
done
click 400 500  # below the rows: the window takes the keys
DISPLAY="$display" xdotool key ctrl+h
sleep 1.5
DISPLAY="$display" xdotool mousemove 160 136  # rests on a presence strip: its legend shows
sleep 1.5
DISPLAY="$display" import -window root "$root/docs/screenshot-history-1024x768.png"
echo "wrote $root/docs/screenshot-history-1024x768.png"
stopLumo
