#!/usr/bin/env bash
# Installs everything that the build and every test use, as root: Debian's
# packages (with the i386 architecture that 32-bit Wine needs) and the npm
# packages of tools/windows-cmake/ and web/. Does nothing that is done already.
set -euo pipefail
cd "$(dirname "$0")/.."

# chromium brings x11-utils, whose luit replaces the luit package (the two
# cannot both be installed); with xfonts-encodings that luit converts Big5.
packages=(cmake make g++ libgtest-dev g++-mingw-w64-i686 wine wine32 wine64 valgrind
    xfonts-encodings strace clang lld ninja-build libc++-dev libc++abi-dev clang-tidy cppcheck time git
    iproute2
    binaryen chromium)
command -v npm >/dev/null || packages+=(nodejs npm)
# Installed for real: dpkg -s also answers for a package removed with its
# configuration left behind.
installed() {
    for p in "$@"; do
        [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || return 1
    done
}
if ! dpkg --print-foreign-architectures | grep -qx i386 || ! installed "${packages[@]}"; then
    export DEBIAN_FRONTEND=noninteractive
    dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq "${packages[@]}"
fi

# Windows' own CMake, for the test that lists what a Windows host sees (npm
# refuses a Windows package on Linux unless forced); xterm.js and
# puppeteer-core for the web page and its browser tests.
(cd tools/windows-cmake && npm ci --force --no-audit --no-fund --loglevel=error)
(cd web && npm ci --no-audit --no-fund --loglevel=error)
