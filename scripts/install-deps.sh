#!/usr/bin/env bash
# Installs on Debian 12 what is missing of what lumo needs: to build and run lumo, lumo-probe and
# lumo-scan (scripts/run.sh), or with --test also to check and test them (scripts/test.sh, .ci/run).
# Usage: scripts/install-deps.sh [--test]
set -euo pipefail

build_and_run=(
    build-essential cmake ninja-build pkg-config dpkg-dev  # dpkg-dev: scripts/package.sh
    qt6-base-dev qt6-base-dev-tools libgl-dev
    nlohmann-json3-dev libicu-dev libcap-dev libc-ares-dev libsqlite3-dev
    net-tools libcap2-bin ieee-data qt6-translations-l10n fonts-noto-cjk fonts-noto-color-emoji
)
test_only=(
    qt6-base-private-dev libgtest-dev libbenchmark-dev bc
    clang-format clang-tidy python3  # scripts/check.sh; python3 is also the command line test's JSON parser
    python3-prometheus-client  # the parser that reads lumo-scan -f prometheus in the tests
    iproute2 fping nmap  # nmap: bench/names_vs_nmap.sh, inside the test LAN only
    lintian desktop-file-utils appstream xdotool imagemagick
    clang libclang-rt-14-dev
    xvfb xauth libx11-dev
    dunst dbus-daemon  # a real notification server on a private session bus
    dnsmasq-base avahi-daemon samba
)
# Units of the test LAN's name servers, which the tests run in the LAN's namespaces only. Their
# packages would start them on this machine's own network and at every boot.
daemon_units=(nmbd.service smbd.service samba-ad-dc.service avahi-daemon.service avahi-daemon.socket)

packages=("${build_and_run[@]}")
case "${1:-}" in
    "") ;;
    --test) packages+=("${test_only[@]}") ;;
    *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

installed_packages() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 2>/dev/null | awk '$1 == "ii" { print $2 }' | sort -u
}

# Disables the daemon units whose package is among those named on standard input; a package that
# was installed before this script ran keeps its units as they were.
disable_daemons_of() {
    local -A fresh=()
    local package unit owners units=()
    while read -r package; do fresh[$package]=1; done
    for unit in "${daemon_units[@]}"; do
        owners="$(dpkg-query -S "systemd/system/$unit" 2>/dev/null | sed 's/: .*//; s/, /\n/g')" || continue
        for package in $owners; do
            if [ -n "${fresh[$package]:-}" ]; then
                units+=("$unit")
                break
            fi
        done
    done
    ((${#units[@]})) || return 0
    if $sudo systemctl disable --quiet "${units[@]}"; then
        echo "install-deps: disabled ${units[*]}, installed only for the test LAN" \
             "(sudo systemctl enable --now ${units[*]} undoes it)"
    else
        echo "install-deps: could not disable ${units[*]}: run sudo systemctl disable ${units[*]}" >&2
        return 1
    fi
}

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
((${#missing[@]})) || exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
before="$(installed_packages)"
# No service starts while apt-get runs (invoke-rc.d and deb-systemd-invoke ask this policy).
policy=/usr/sbin/policy-rc.d
ownPolicy=""
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# lumo: no service starts while its dependencies are installed\nexit 101\n' |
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
if [ -d /run/systemd/system ]; then
    comm -13 <(printf '%s\n' "$before") <(installed_packages) | disable_daemons_of || status=1
fi
exit "$status"
