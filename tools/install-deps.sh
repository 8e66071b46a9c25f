#!/usr/bin/env bash
# Installs the Debian packages that are missing. Non-interactive and idempotent; uses sudo when not
# run as root.
#
#   tools/install-deps.sh --run     what building and running the programs and the demo need
#                                   (make run)
#   tools/install-deps.sh [--test]  that and every tool the tests, benchmarks, fuzzing and packaging
#                                   use (make build, make test, ...)
#   tools/install-deps.sh --list [--run|--test]
#                                   prints the packages, one a line, and installs nothing
#
# Every program a test, a benchmark or a tool script starts belongs in one of the lists: a clean
# Debian 12 machine has nothing else.
set -euo pipefail

# Building and running: the compiler and build tools, Qt, the X headers the window links, OpenSSL
# (TLS sessions and the demo host's certificate), the system's certificates and a fixed-pitch font.
run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libx11-dev libxcb1-dev
    libssl-dev ca-certificates
    fonts-dejavu-core
)

# Testing, benchmarks, fuzzing, formatting and packaging. Beside each tool, what uses it.
test_packages=(
    libbenchmark-dev                # bench/
    clang-14 libclang-rt-14-dev     # make fuzz
    clang-format                    # make format
    libxtst-dev                     # bench/e2e: key presses through XTEST
    xvfb xauth                      # tests/e2e: the X server
    xdotool x11-utils xclip openbox # tests/e2e: keys, xprop/xwininfo/xdpyinfo, clipboard, window manager
    imagemagick                     # tests/e2e: screenshots (import, convert, identify)
    xxd iproute2                    # tests/e2e/stall_test.sh: the paste's bytes, the socket's queue (ss)
    openssl gnutls-bin              # tests/integration: openssl s_server and gnutls-serv as TLS peers
    xterm time python3              # bench/e2e: the terminal beside Corvane, GNU time, stream generator
    desktop-file-utils appstream libxml2-utils librsvg2-bin man-db # tests/programs: the validators
    dpkg-dev file                   # make package: dpkg-shlibdeps, and CPack reads the binaries with file
    strace                          # tests/programs/command_line_test.sh: no file touched
    git                             # make format: the files of the checkout
    dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 # tests/e2e/accessibility: the AT-SPI bus and its client
    orca speech-dispatcher          # bench/e2e/orca.sh: the screen reader and its speech server
)

mode=test
list=false
for arg in "$@"; do
    case "$arg" in
    --run) mode=run ;;
    --test) mode=test ;;
    --list) list=true ;;
    *)
        echo "usage: tools/install-deps.sh [--list] [--run|--test]" >&2
        exit 64
        ;;
    esac
done

packages=("${run_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")

if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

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
