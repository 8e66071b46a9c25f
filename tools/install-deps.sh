#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need, when they are missing.
# Non-interactive and idempotent; uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    xvfb xauth xdotool x11-utils xterm imagemagick xclip openbox
    fonts-dejavu-core clang-format
    libx11-dev libxtst-dev libxcb1-dev
    libssl-dev openssl ca-certificates
    desktop-file-utils appstream dpkg-dev file man-db libxml2-utils strace librsvg2-bin
    dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 orca speech-dispatcher
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
