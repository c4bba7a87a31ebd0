#!/usr/bin/env bash
# Installs what lumo needs to build, run and test on Debian 12, skipping what is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-translations-l10n libgl-dev
    nlohmann-json3-dev libicu-dev libcap-dev libc-ares-dev libsqlite3-dev libgtest-dev libbenchmark-dev bc
    net-tools iproute2 fping libcap2-bin ieee-data
    dpkg-dev lintian desktop-file-utils appstream xdotool imagemagick
    clang libclang-rt-14-dev
    xvfb xauth libx11-dev fonts-noto-cjk fonts-noto-color-emoji
    dnsmasq-base avahi-daemon samba
    python3  # an independent JSON parser for the command line's test
)
# The test LAN's name servers. Their packages would start the daemons on this machine's own
# network: they are masked, and a policy that refuses every start stands while apt-get runs.
daemons=(nmbd smbd samba-ad-dc avahi-daemon avahi-daemon.socket)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if [ -d /run/systemd/system ]; then
        $sudo systemctl mask "${daemons[@]}" >/dev/null 2>&1 || true
    fi
    policy=/usr/sbin/policy-rc.d
    ownPolicy=""
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\n# lumo: no service starts while its test tools are installed\nexit 101\n' |
            $sudo tee "$policy" >/dev/null
        $sudo chmod 755 "$policy"
        ownPolicy=1
    fi
    status=0
    $sudo apt-get update -qq || status=$?
    [ "$status" -ne 0 ] ||
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
        status=$?
    [ -z "$ownPolicy" ] || $sudo rm -f "$policy"
    exit "$status"
fi
