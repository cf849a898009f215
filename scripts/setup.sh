#!/usr/bin/env bash
# Installs the Debian packages that the builds and the tests need.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=(cmake ninja-build g++ libgtest-dev libunicorn-dev)
for list in dos-packages.txt fuzz-packages.txt; do
    [ -f "$here/$list" ] || continue
    while read -r package; do
        [ -n "$package" ] && packages+=("$package")
    done <"$here/$list"
done
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
