#!/usr/bin/env bash
# Installs what lumo needs to build, run and test on Debian 12, skipping what is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-translations-l10n libgl-dev
    nlohmann-json3-dev libicu-dev libcap-dev libgtest-dev libbenchmark-dev bc
    net-tools iproute2 fping libcap2-bin ieee-data
    dpkg-dev lintian desktop-file-utils appstream xdotool imagemagick
    clang libclang-rt-14-dev
    xvfb xauth libx11-dev fonts-noto-cjk fonts-noto-color-emoji
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
