#!/usr/bin/env bash
# Takes docs/screenshot.png (or, at a scale factor other than 1, docs/screenshot-scaleN.png): lumo in
# a real window under Xvfb, after a scan of the private test LAN.
# Usage: tools/screenshot.sh [BUILD_DIR] [SCALE]   (root: the test LAN needs network namespaces)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/release}")"
scale="${2:-1}"

if [ -z "${LUMO_TESTLAN:-}" ]; then
    "$root/scripts/install-deps.sh" --test  # xdotool, imagemagick and Xvfb among the test tools
    [ -x "$build/app/lumo" ] || { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" --target lumo; }
    exec "$root/tests/lan/testlan.sh" "$0" "$build" "$scale"
fi

out="$root/docs/screenshot.png"
[ "$scale" = 1 ] || out="$root/docs/screenshot-scale$scale.png"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
# A remark, so the picture shows one.
printf '{\n  "devices": [\n    {\n      "ip": "",\n      "mac": "02:00:00:00:01:01",\n      "remark": "打印机 / printer",\n      "Online": false\n    }\n  ]\n}' > device_remarks.json

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 "$((800 * scale))x$((600 * scale))x24" -nolisten tcp >/dev/null 2>&1 &
sleep 1
DISPLAY="$display" QT_SCALE_FACTOR="$scale" "$build/app/lumo" &
sleep 1.5
DISPLAY="$display" xdotool mousemove $((400 * scale)) $((50 * scale)) click 1   # the scan button
sleep 2.5
DISPLAY="$display" xdotool mousemove $((700 * scale)) $((500 * scale))
DISPLAY="$display" import -window root "$out"
echo "wrote $out"
